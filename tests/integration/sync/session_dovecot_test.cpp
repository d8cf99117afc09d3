// An account session against Dovecot: first sync order, push, flag changes both ways,
// delayed moves and undo, queued actions across a renumbered inbox, the older-mail
// download, and the reader's body fetch.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "CommandGate.h"
#include "SyncFixture.h"
#include "VirtualClock.h"

using namespace nimbra;
using namespace nimbra::testing;
using namespace std::chrono_literals;

namespace {

using SessionSync = SyncFixture;

bool hasFlag(const IMAPFetched& f, const std::string& flag) {
    return f.flags && std::find(f.flags->begin(), f.flags->end(), flag) != f.flags->end();
}

// A message above the size the sync downloads ahead (4 MB): only the reader fetches it.
std::string largeMessage(const std::string& to, const std::string& subject) {
    std::string message = "From: Alice <alice@example.com>\r\nTo: " + to + "\r\nSubject: " + subject +
                          "\r\nDate: Tue, 1 Jul 2025 10:52:37 +0200\r\nMessage-ID: <" + subject +
                          "@example.com>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    for (int i = 0; i < 100000; ++i) message += "line " + std::to_string(i) + " of a long log, with some words.\r\n";
    message += "The end of " + subject + ".\r\n";
    return message;
}

}  // namespace

TEST_F(SessionSync, FirstSyncTakesTheInboxFirstThenTheFoldersInRoleOrder) {
    server->doveadm("mailbox create -u " + user + " Archive Lists");
    for (const char* folder : {"Trash", "Lists", "Junk", "Archive", "Drafts", "Sent", "INBOX"})
        save(folder, std::string("in-") + folder);

    startSession();
    ASSERT_TRUE(firstCycleDone());
    EXPECT_EQ(session->state(), SyncState::idle());

    // Row ids grow in insertion order: the first row of each folder tells its turn.
    Database database((dir / "nimbra.sqlite").string());
    std::vector<std::string> order;
    database.each("SELECT f.role FROM messages m JOIN folders f ON f.id = m.folder_id GROUP BY f.id ORDER BY MIN(m.id)",
                  {}, [&](const DBRow& row) { order.push_back(row.text(0)); });
    EXPECT_EQ(order, (std::vector<std::string>{"inbox", "sent", "drafts", "archive", "other", "junk", "trash"}));
    EXPECT_TRUE(announcedMail().empty()) << "a first sync announces nothing";
}

TEST_F(SessionSync, PushedMailArrivesAnnouncedAndServerFlagChangesFollow) {
    save("INBOX", "old-news");
    startSession();
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(eventually([&] { return session->pushActive(); }));

    save("INBOX", "fresh");
    ASSERT_TRUE(eventually([&] { return !announcedMail().empty(); })) << "new mail did not arrive through IDLE";
    const auto announced = announcedMail();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced.front().subject, "fresh");

    server->doveadm("flags add -u " + user + " '\\Seen \\Flagged' mailbox INBOX all");
    ASSERT_TRUE(eventually([&] {
        auto messages = inboxMessages();
        return messages.size() == 2 && std::all_of(messages.begin(), messages.end(),
                                                   [](const MessageSummary& m) { return m.seen && m.flagged; });
    })) << "server flag changes did not reach the store";
}

TEST_F(SessionSync, IdleIsRenewedOnItsOwnConnectionAndPushKeepsWorking) {
    // The relay sees what each connection sends: a renewal ends the running IDLE with DONE
    // and begins a new one on the same connection.
    std::mutex mutex;
    std::map<int, int> idles;  // IDLE commands by connection
    std::set<int> idling;      // connections whose last IDLE has not been ended
    int unended = 0;           // IDLEs begun while the connection's last one still ran
    CommandGate gate(server->starttlsPort(), [&](int connection, const std::string& line) {
        std::lock_guard lock(mutex);
        if (line == "DONE") {
            idling.erase(connection);
        } else if (line.substr(line.find(' ') + 1) == "IDLE") {
            if (!idling.insert(connection).second) ++unended;
            ++idles[connection];
        }
    });
    account.server.imapPort = gate.port();
    account.server.imapSecurity = TransportSecurity::none;  // a plain relay on this machine
    store->save(account);
    save("INBOX", "already-there");  // an empty inbox's first message counts as a first sync
    SessionOptions options;
    options.idlePeriod = 1;
    startSession(Clock::system(), options);
    ASSERT_TRUE(firstCycleDone());

    auto renewals = [&] {  // of the IDLE of the connection that renewed most
        std::lock_guard lock(mutex);
        int most = 0;
        for (const auto& [connection, count] : idles) most = std::max(most, count);
        return most - 1;
    };
    ASSERT_TRUE(eventually([&] { return renewals() >= 3; })) << "the IDLE was not renewed on its own connection";
    EXPECT_TRUE(session->pushActive());
    save("INBOX", "after-renewals");
    ASSERT_TRUE(eventually([&] { return !announcedMail().empty(); })) << "push stopped after renewing its IDLE";
    std::lock_guard lock(mutex);
    EXPECT_EQ(unended, 0) << "an IDLE was begun before the one running was ended";
}

// Mail arriving on a healthy account costs no connection, in whichever folder it lands:
// push hears it in the inbox, the loop's own connection fetches its body, and the older-mail
// download, with nothing older to do, opens none; nor does a body the loop's recent bodies
// leave to the download (mail another program files in the archive).
TEST_F(SessionSync, ArrivingMailCostsNoNewConnection) {
    struct Case {
        const char* folder;
        FolderRole role;
    };
    for (const Case& arrival : {Case{"INBOX", FolderRole::inbox}, Case{"Archive", FolderRole::archive}}) {
        SCOPED_TRACE(arrival.folder);
        TearDown();
        SetUp();
        std::mutex mutex;
        std::map<int, std::vector<std::string>> commands;  // by connection, tags left out
        CommandGate gate(server->starttlsPort(), [&](int connection, const std::string& line) {
            std::lock_guard lock(mutex);
            commands[connection].push_back(line.substr(line.find(' ') + 1));
        });
        account.server.imapPort = gate.port();
        account.server.imapSecurity = TransportSecurity::none;  // a plain relay on this machine
        store->save(account);
        server->doveadm("mailbox create -u " + user + " Archive");
        save("INBOX", "already-there");
        save("Archive", "filed-before");
        // Virtual time: the loop wakes only when push or the test kicks it.
        auto clock = std::make_shared<VirtualClock>();
        startSession(clock);
        auto settled = [&] { return session->loopWaiting() && !session->olderMailRunning(); };
        ASSERT_TRUE(firstCycleDone());
        ASSERT_TRUE(eventually([&] { return session->pushActive() && settled() && !session->olderMailPending(); }));
        // The reader's connection is opened ahead of need, and on a busy machine only once
        // push is active and the loop rests: the count starts with it open. Asked here, the
        // warm-up waits for the session's own and opens nothing more (or opens it, and the
        // session's own then finds it open).
        session->warmInteractiveConnection();
        const int before = [&] {
            std::lock_guard lock(mutex);
            return commands.rbegin()->first;  // the last connection made so far
        }();
        for (int i = 0; i < 3; ++i) {
            const std::string subject = "arrival-" + std::to_string(i);
            clock->advance(10);  // push's IDLEs begin at most this often
            save(arrival.folder, subject);
            if (arrival.role != FolderRole::inbox) session->kick();  // push watches the inbox only
            ASSERT_TRUE(eventually([&] {
                const auto messages = messagesIn(arrival.role);
                return std::any_of(messages.begin(), messages.end(), [&](const MessageSummary& m) {
                           return m.subject == subject &&
                                  std::filesystem::exists(store->rawURL(account.id, m.folderID, m.uid));
                       }) && settled();
            })) << subject << " did not arrive with its body";
        }
        session->stop();
        std::lock_guard lock(mutex);
        for (const auto& [connection, sent] : commands) {
            std::string all;
            for (const auto& c : sent) all += c.substr(0, c.find(' ')) + " ";
            SCOPED_TRACE("connection " + std::to_string(connection) + ": " + all);
            EXPECT_LE(connection, before) << "a connection was made for arriving mail";
        }
    }
}

TEST_F(SessionSync, LocalChangesReachTheServerAfterTheirDelayAndNeverAfterUndo) {
    for (const char* s : {"star-me", "archive-me", "keep-me"}) save("INBOX", s);
    // The store and the session keep time on one virtual clock, so the move's delay ends when
    // the test says, however long the flag changes take to reach the server on a busy machine.
    auto clock = std::make_shared<VirtualClock>();
    store = std::make_shared<Store>(dir, clock);
    startSession(clock);
    ASSERT_TRUE(firstCycleDone());
    auto messages = inboxMessages();
    ASSERT_EQ(messages.size(), 3u);
    auto find = [&](const std::string& subject) {
        return *std::find_if(messages.begin(), messages.end(), [&](const MessageSummary& m) { return m.subject == subject; });
    };
    const MessageSummary star = find("star-me"), archive = find("archive-me"), keep = find("keep-me");

    store->setFlagged(true, {star});
    store->setSeen(true, {star});
    const std::string archiveGroup = store->move({archive}, FolderRole::archive, 1.5);
    const std::string undoneGroup = store->move({keep}, FolderRole::archive, 1.5);
    session->kick();
    EXPECT_TRUE(session->undo(undoneGroup));

    auto check = imap();
    ASSERT_TRUE(eventually([&] {
        check->select("INBOX");
        for (const IMAPFetched& f : check->fetchFlagsFromUID(star.uid))
            if (f.uid == star.uid) return hasFlag(f, "\\Flagged") && hasFlag(f, "\\Seen");
        return false;
    })) << "star and read did not reach the server";
    check->select("INBOX");
    EXPECT_EQ(check->search(IMAPSearch::all()).size(), 3u) << "the move ran before its delay";
    clock->advance(1.5);
    session->kick();

    ASSERT_TRUE(eventually([&] { return status("Archive", "messages") == 1; })) << "archive never happened";
    // Settled: nothing is queued and the loop waits; an undone move still queued would have
    // been carried out by then, the clock having passed its delay.
    ASSERT_TRUE(eventually([&] { return !store->nextOpDelay(account.id) && session->loopWaiting(); }));
    EXPECT_EQ(status("INBOX", "messages"), 2) << "the undone move reached the server";
    EXPECT_EQ(status("Archive", "messages"), 1);
    EXPECT_FALSE(session->undo(archiveGroup)) << "an operation already done cannot be undone";
    auto visible = inboxMessages();
    EXPECT_TRUE(std::any_of(visible.begin(), visible.end(), [&](const MessageSummary& m) { return m.id == keep.id; }));
    EXPECT_TRUE(std::none_of(visible.begin(), visible.end(), [&](const MessageSummary& m) { return m.id == archive.id; }));
}

// The inbox is renumbered while actions wait: every message gets a new UID and the
// mailbox a new UIDVALIDITY. The actions follow their messages and are carried out.
TEST_F(SessionSync, QueuedActionsFollowTheirMessagesThroughARenumberedInbox) {
    for (const char* s : {"keep-for-undo", "trash-me", "read-me"}) save("INBOX", s);
    startSession();
    ASSERT_TRUE(firstCycleDone());
    auto messages = inboxMessages();
    ASSERT_EQ(messages.size(), 3u);
    auto find = [&](const std::string& subject) {
        return *std::find_if(messages.begin(), messages.end(), [&](const MessageSummary& m) { return m.subject == subject; });
    };
    session->stop();  // the app is closed; the actions wait in the queue
    const std::string undoable = store->move({find("keep-for-undo")}, FolderRole::trash, 3600);
    store->move({find("trash-me")}, FolderRole::trash, 0);
    store->setSeen(true, {find("read-me")});

    server->doveadm("mailbox create -u " + user + " Elsewhere");
    server->doveadm("move -u " + user + " Elsewhere mailbox INBOX all");
    server->doveadm("move -u " + user + " INBOX mailbox Elsewhere all");
    server->doveadm("mailbox update -u " + user + " --uid-validity 12345 INBOX");
    auto seen = [&](const std::string& subject) {
        auto check = imap();
        check->select("INBOX");
        return !check->search(IMAPSearch::allOf({IMAPSearch::subject(subject), IMAPSearch::seen()})).empty();
    };

    startSession();
    ASSERT_TRUE(eventually([&] { return status("Trash", "messages") == 1 && seen("read-me"); }))
        << "the queued actions were lost with the old UIDs";
    EXPECT_EQ(folder(FolderRole::inbox)->uidValidity, 12345u);
    auto visible = inboxMessages();
    ASSERT_EQ(visible.size(), 1u) << "a message the user trashed came back";
    EXPECT_EQ(visible[0].subject, "read-me");
    EXPECT_TRUE(visible[0].seen);
    EXPECT_GT(visible[0].uid, 3u);

    EXPECT_TRUE(session->undo(undoable)) << "the waiting trash could not be taken back";
    EXPECT_EQ(inboxMessages().size(), 2u);
    EXPECT_EQ(status("INBOX", "messages"), 2);
}

TEST_F(SessionSync, OlderMailOfALargeFolderArrivesInBatchesWithProgress) {
    fill("INBOX", 10000);
    std::mutex progressMutex;
    std::vector<std::optional<BackfillProgress>> progress;
    ObserverRegistration observer(NotificationCenter::defaultCenter(), std::string(nimbraSyncProgressChanged),
                                  [&](const Notification& n) {
                                      if (n.object != account.id || !session) return;
                                      std::lock_guard lock(progressMutex);
                                      progress.push_back(session->backfill());
                                  });
    startSession();
    ASSERT_TRUE(firstCycleDone());
    // Ten thousand messages take a busy machine minutes.
    ASSERT_TRUE(eventually([&] { return !session->olderMailRunning() && !session->olderMailPending(); },
                           std::chrono::minutes(10)));
    auto inbox = folder(FolderRole::inbox);
    ASSERT_TRUE(inbox);
    EXPECT_EQ(store->knownUIDs(inbox->id, 0).size(), 10000u);
    EXPECT_EQ(inbox->lowestUID, 1u);

    std::lock_guard lock(progressMutex);
    const std::vector<std::optional<BackfillProgress>> expected{BackfillProgress{1000, 10000}, BackfillProgress{5000, 10000},
                                                                BackfillProgress{9000, 10000}, std::nullopt};
    EXPECT_EQ(progress, expected);
}

TEST_F(SessionSync, ReaderFetchesABodyFromDiskOrTheServer) {
    save("INBOX", "readable");
    save("INBOX", "vanishing");
    startSession();
    ASSERT_TRUE(firstCycleDone());
    auto messages = inboxMessages();
    ASSERT_EQ(messages.size(), 2u);
    for (const MessageSummary& m : messages) {
        // The inbox prefetch already stored it; drop the file to force a download.
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(store->rawURL(m.accountID, m.folderID, m.uid)); }));
        std::filesystem::remove(store->rawURL(m.accountID, m.folderID, m.uid));
    }
    const auto readable = *std::find_if(messages.begin(), messages.end(), [](const auto& m) { return m.subject == "readable"; });
    const auto vanishing = *std::find_if(messages.begin(), messages.end(), [](const auto& m) { return m.subject == "vanishing"; });

    EXPECT_NE(session->fetchBody(readable).find("The text of readable."), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(store->rawURL(readable.accountID, readable.folderID, readable.uid)));

    server->doveadm("expunge -u " + user + " mailbox INBOX uid " + std::to_string(vanishing.uid));
    try {
        session->fetchBody(vanishing);
        FAIL() << "a vanished message was served";
    } catch (const MailError& e) {
        EXPECT_EQ(e, MailError::unavailable("This message is no longer on the server."));
    }
    // The next fetch opens a fresh connection and still works.
    std::filesystem::remove(store->rawURL(readable.accountID, readable.folderID, readable.uid));
    EXPECT_NE(session->fetchBody(readable).find("The text of readable."), std::string::npos);
}

// The reader's connection chose the inbox before the message arrived: the server tells a
// connection of new mail only after a command, so the first fetch of it may find nothing.
// It is fetched all the same, not reported gone.
TEST_F(SessionSync, ReaderFetchesMailThatArrivedAfterItsConnectionChoseTheFolder) {
    save("INBOX", "earlier");
    startSession();
    ASSERT_TRUE(firstCycleDone());
    ASSERT_EQ(inboxMessages().size(), 1u);
    std::filesystem::remove(store->rawURL(account.id, inboxMessages()[0].folderID, inboxMessages()[0].uid));
    EXPECT_NE(session->fetchBody(inboxMessages()[0]).find("The text of earlier."), std::string::npos);

    server->doveadm("save -u " + user + " -m INBOX", largeMessage(account.email, "arrived"));
    ASSERT_TRUE(eventually([&] { return inboxMessages().size() == 2; }));
    const auto messages = inboxMessages();
    const auto arrived = *std::find_if(messages.begin(), messages.end(), [](const auto& m) { return m.subject == "arrived"; });
    EXPECT_NE(session->fetchBody(arrived).find("The end of arrived."), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(store->rawURL(arrived.accountID, arrived.folderID, arrived.uid)));
}

// The reader and a reply ask for a message not yet downloaded at once: the second request
// waits for the first one's download and gets the same message; it is fetched once.
TEST_F(SessionSync, TwoRequestsForOneBodyShareOneDownload) {
    std::mutex mutex;
    std::condition_variable changed;
    std::string bodyFetch;  // the command that fetches the large message
    int bodyFetches = 0;
    bool released = false;
    CommandGate gate(server->starttlsPort(), [&](int, const std::string& line) {
        std::unique_lock lock(mutex);
        if (bodyFetch.empty() || line.find(bodyFetch) == std::string::npos) return;
        ++bodyFetches;
        changed.notify_all();
        changed.wait_for(lock, hangGuard, [&] { return released; });  // held until the second request waits
    });
    account.server.imapPort = gate.port();
    account.server.imapSecurity = TransportSecurity::none;  // a plain relay on this machine
    store->save(account);
    server->doveadm("save -u " + user + " -m INBOX", largeMessage(account.email, "shared"));
    startSession();
    ASSERT_TRUE(firstCycleDone());
    ASSERT_EQ(inboxMessages().size(), 1u);
    const MessageSummary message = inboxMessages()[0];
    {
        std::lock_guard lock(mutex);
        bodyFetch = "UID FETCH " + std::to_string(message.uid) + " (UID RFC822.SIZE BODY.PEEK[])";
    }

    std::string first, second, firstError, secondError;
    const auto fetch = [&](std::string& bytes, std::string& error) {
        try {
            bytes = session->fetchBody(message);
        } catch (const std::exception& e) {
            error = e.what();
        }
    };
    std::thread reader([&] { fetch(first, firstError); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, hangGuard, [&] { return bodyFetches == 1; }));
    }
    std::thread reply([&] { fetch(second, secondError); });
    const bool waited = eventually([&] { return session->sharedBodyWaits() == 1; });
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    reader.join();
    reply.join();
    EXPECT_TRUE(waited) << "the second request did not wait for the first download";
    EXPECT_EQ(firstError, "");
    EXPECT_EQ(secondError, "");
    EXPECT_NE(first.find("The end of shared."), std::string::npos);
    EXPECT_EQ(second, first);
    EXPECT_EQ(bodyFetches, 1);
    EXPECT_EQ(session->sharedBodyWaits(), 0u);
}

TEST_F(SessionSync, MoveToAFolderTheAccountLacksFailsAndShowsTheMessageAgain) {
    save("INBOX", "nowhere-to-go");
    startSession();
    ASSERT_TRUE(firstCycleDone());
    auto messages = inboxMessages();
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_FALSE(folder(FolderRole::all));

    store->move(messages, FolderRole::all, 0);
    EXPECT_TRUE(inboxMessages().empty()) << "the move hides the message at once";
    session->kick();
    ASSERT_TRUE(eventually([&] { return session->lastOperationError().has_value(); })) << "the failure was not reported";
    EXPECT_EQ(inboxMessages().size(), 1u) << "the message did not come back";
    EXPECT_FALSE(store->nextOpDelay(account.id));
    EXPECT_EQ(status("INBOX", "messages"), 1);
}

TEST_F(SessionSync, ChangesBelowTheWindowArriveWithTheNextPass) {
    // Read flags and deletions of messages beyond the newest 1,000 reach the store at the
    // next pass, not after three hours: through CONDSTORE and QRESYNC where the server has
    // them, and through a slice of the folder per pass where it has neither.
    for (const bool lowered : {false, true}) {
        SCOPED_TRACE(lowered ? "without CONDSTORE" : "with CONDSTORE and QRESYNC");
        if (lowered) {
            session->stop();
            session.reset();
            server = &loweredDovecot();
            user = server->addUser();
            account.id = "acct-lowered-" + user;
            account.username = user;
            account.server.imapPort = server->tlsPort();
            store->save(account);
            keychain.set(DovecotServer::password(), account.passwordKey());
        }
        fill("INBOX", 1200);
        auto clock = std::make_shared<VirtualClock>();
        startSession(clock);
        ASSERT_TRUE(firstCycleDone());
        ASSERT_TRUE(eventually([&] { return !session->olderMailRunning() && !session->olderMailPending(); }));
        auto inbox = folder(FolderRole::inbox);
        ASSERT_TRUE(inbox);
        ASSERT_EQ(store->knownUIDs(inbox->id, 0).size(), 1200u);
        EXPECT_EQ(inbox->highestModSeq != 0, !lowered);
        Database database((dir / "nimbra.sqlite").string());
        auto seen = [&](std::uint32_t uid) {
            bool value = false;
            database.each("SELECT seen FROM messages WHERE folder_id = ? AND uid = ?",
                          {inbox->id, static_cast<std::int64_t>(uid)}, [&](const DBRow& row) { value = row.integer(0) != 0; });
            return value;
        };

        // UIDs 5 and 7 lie below the inbox's window of 1,000 newest messages.
        server->doveadm("flags add -u " + user + " '\\Seen' mailbox INBOX uid 5");
        server->doveadm("expunge -u " + user + " mailbox INBOX uid 7");
        EXPECT_TRUE(eventually([&] {
            session->kick();
            return seen(5) && !store->knownUIDs(inbox->id, 0).count(7);
        })) << "a change below the window waited for the full check";
        EXPECT_EQ(store->knownUIDs(inbox->id, 0).size(), 1199u);
    }
}

TEST_F(SessionSync, AFolderFirstSyncedWhileOlderMailRunsStillGetsItsOlderMail) {
    // The older-mail download looks at the archive while the archive's first sync is under
    // way, before that sync has recorded where its newest messages end. The relay holds
    // the two connections so that this happens every time, as it often did by timing.
    fill("INBOX", 1500);
    server->doveadm("mailbox create -u " + user + " Archive");
    fill("Archive", 500);
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, std::string> selected;
    bool archiveSyncStarted = false;
    CommandGate gate(server->starttlsPort(), [&](int connection, const std::string& line) {
        const std::string command = line.substr(line.find(' ') + 1);
        std::unique_lock lock(mutex);
        if (command.starts_with("SELECT ")) {
            selected[connection] = command;
            return;
        }
        const bool inArchive = selected[connection].starts_with("SELECT \"Archive\"");
        if (!inArchive && command.starts_with("FETCH 1:500 ")) {
            // The download's inbox batch waits for the archive's first sync to begin...
            changed.wait_for(lock, hangGuard, [&] { return archiveSyncStarted; });
        } else if (inArchive && command.starts_with("FETCH 451:500 ")) {
            archiveSyncStarted = true;
            changed.notify_all();
            lock.unlock();
            // ...which waits until the download has looked at every folder and ended.
            eventually([&] { return !session->olderMailRunning(); });
        }
    });
    account.server.imapPort = gate.port();
    account.server.imapSecurity = TransportSecurity::none;  // a plain relay on this machine
    store->save(account);

    startSession();
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(eventually([&] { return !session->olderMailRunning() && !session->olderMailPending(); }));
    auto archive = folder(FolderRole::archive);
    ASSERT_TRUE(archive);
    EXPECT_EQ(store->knownUIDs(archive->id, 0).size(), 500u) << "the archive's older mail was given up";
    EXPECT_EQ(store->knownUIDs(folder(FolderRole::inbox)->id, 0).size(), 1500u);
    session->stop();  // the relay's hook reads the session
}

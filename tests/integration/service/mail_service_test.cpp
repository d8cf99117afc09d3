// The mail service against Dovecot, the aiosmtpd submission server and a one-click HTTPS
// server on loopback. Waits that the engine measures in hours run on a manual clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <any>
#include <atomic>
#include <cstdio>
#include <fstream>

#include "../../support/CommandOutput.h"
#include "CuttingProxy.h"
#include "ManualClock.h"
#include "TcpProxy.h"
#include "imap/MailDate.h"
#include "mime/Headers.h"
#include "ServicePeers.h"
#include "model/Notifications.h"
#include "net/MailError.h"
#include "platform/NotificationCenter.h"
#include "sync/MailService.h"
#include "sync/UnsubscribePost.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::ManualClock;
using testing::ServicePeers;

// Compared word for word with the error kept on an entry that was being sent when the program
// ended, so a change to the service's wording makes that wait time out.
const char* const quitText = "Tandor quit while sending this. Check your Sent folder before sending it again.";

std::string capture(const std::string& command) { return nimbra::testing::commandOutput(command); }

// Runs a real MailService on a fresh store directory and a manual clock against peers shared by
// the whole program. The peers' records of delivered mail and web requests pile up from test to
// test, so tests look for a subject or path of their own or compare counts taken before and after.
class MailServiceIntegration : public ::testing::Test {
protected:
    void SetUp() override {
        peers = &ServicePeers::shared();
        // One server user for every test: each test starts from empty mailboxes and a new store.
        capture(testing::DovecotServer::script() + " doveadm " + peers->dovecot.dir() +
                " expunge -u tester mailbox '*' all 2>&1");
        // Ids run acct-1, acct-2 and so on. They go into Message-IDs, folder names, subjects and
        // URL paths, which keeps what one test leaves on the peers apart from the next test's.
        static std::atomic<int> counter{0};
        dir = testing::makeTempDir("tandor-service-it");
        store = std::make_shared<Store>(dir / "store", clock);
        account.id = "acct-" + std::to_string(++counter);
        account.email = "tester@example.test";
        account.displayName = "Tess Ter";
        account.username = "tester";
        account.server = {"127.0.0.1", peers->dovecot.tlsPort(), TransportSecurity::tls,
                          "127.0.0.1", peers->smtpPort(),       TransportSecurity::tls};
        keychain.set(testing::DovecotServer::password(), account.passwordKey());
        makeService();
    }
    void TearDown() override {
        // The service goes first, while the store and its directory still exist; the directory is
        // removed only after the fixture has let go of both.
        service.reset();
        store.reset();
        fs::remove_all(dir);
    }

    // Called again in the middle of a test, this stands for quitting and starting the program: the
    // store, keychain and clock stay, only the service is new. The new service is not started
    // here; addAndSync does that.
    void makeService(bool allowLoopbackUnsubscribe = true) {
        // Ends the old service before the new one is built. The assignment at the end alone would
        // destroy it only after the new one was constructed, so two services would briefly work on
        // one store.
        service.reset();
        MailServiceEnvironment environment;
        environment.clock = clock;
        environment.session.extraCAFile = peers->caFile();
        HttpsUnsubscribePoster::Options poster;
        poster.extraCAFile = peers->caFile();
        poster.allowLoopbackForTesting = allowLoopbackUnsubscribe;
        environment.unsubscribePoster = std::make_shared<HttpsUnsubscribePoster>(poster);
        service = std::make_unique<MailService>(store, 5, keychain, environment);
    }

    // Adds the account (or starts the service) and waits for its first complete cycle.
    void addAndSync() {
        // A new store has no account, so it is added with the fixture's current values; tests that
        // change the provider or server do so before this call. After a restart the account is
        // already stored and starting is enough, and later changes to the fixture's account need
        // update().
        if (store->accounts().empty()) service->add(account);
        else service->start();
        // A failed ASSERT in a helper leaves only the helper, not the test that called it.
        ASSERT_NE(service->session(account.id), nullptr);
        ASSERT_TRUE(eventually([&] { return service->session(account.id)->completedCycles() > 0; }))
            << service->session(account.id)->state().message;
    }
    // Kicks the session and waits until one more cycle has completed.
    void cycle() {
        const auto session = service->session(account.id);
        // Read before the kick, so that a cycle which completes at once is still counted as a new
        // one.
        const auto done = session->completedCycles();
        service->syncNow(account.id);
        ASSERT_TRUE(eventually([&] { return session->completedCycles() > done; }));
    }

    // Moves the clock on in steps until the condition holds: a task may start its wait on the
    // clock just after a step, so one step alone could leave it waiting. The next step comes
    // after a pause in which the work a step set off usually ends.
    template <typename Condition>
    bool advanceUntil(double step, Condition condition) {
        // Each round moves the clock by one step, then gives the condition up to ten real seconds.
        // The clock can therefore pass the target: with a step of 31, two rounds move it by 62
        // seconds. Conditions must still hold after such an overshoot.
        return eventually([&] {
            clock->advance(step);
            return eventually(condition, std::chrono::seconds(10));
        });
    }

    // The extra text goes between two header lines, so it must be whole header lines, each ending
    // in CRLF. The subject also forms the Message-ID and the body: "Body" gives "The text of
    // Body.", which the body test looks for.
    void save(const std::string& mailbox, const std::string& subject, const std::string& extra = {}) {
        peers->dovecot.doveadm("save -u tester -m " + mailbox,
                               "From: List <news@list.example>\r\nTo: tester@example.test\r\nSubject: " + subject +
                                   "\r\nMessage-ID: <" + subject + "." + account.id + "@list.example>\r\n" + extra +
                                   "Date: Tue, 1 Jul 2025 10:52:37 +0200\r\n\r\nThe text of " + subject + ".\r\n");
    }
    std::int64_t onServer(const std::string& mailbox) {
        // Asks Dovecot itself, not the store, so a test can tell what has really reached the
        // server from what the store already shows.
        const std::string out = capture(testing::DovecotServer::script() + " doveadm " + peers->dovecot.dir() +
                                        " mailbox status -u tester messages " + mailbox + " 2>/dev/null");
        const auto at = out.find("messages=");
        // "messages=" is nine characters long and stoll stops at the first character after the
        // digits, so "messages=2" gives 2. Without a count in the output the result is -1, so a
        // wait for a count of 1 simply goes on.
        return at == std::string::npos ? -1 : std::stoll(out.substr(at + 9));
    }
    std::optional<ThreadSummary> thread(const std::string& subject) {
        // Looks in this account's inbox only, at no more than 100 threads, so an empty result also
        // shows that a thread has left the inbox.
        for (const auto& t : store->threads(MailboxScope::role(FolderRole::inbox, account.id), std::nullopt, 100))
            if (t.subject == subject) return t;
        return std::nullopt;
    }
    MessageSummary inboxMessage(const std::string& subject) {
        const auto t = thread(subject);
        EXPECT_TRUE(t) << subject;
        // When the thread is absent the failure is already recorded, and an empty summary lets the
        // test run on instead of dereferencing nothing.
        return t ? store->allCopies(account.id, t->threadKey).at(0) : MessageSummary{};
    }

    // One recipient has a display name and the copy recipient has none, so the checks on envelope
    // and follow-up cover both forms. A test that replaces the To list still keeps the Cc address.
    OutgoingMessage outgoing(const std::string& subject) {
        OutgoingMessage m(account.address());
        m.to = {{"Ann", "ann@example.test"}};
        m.cc = {{"", "cc@example.test"}};
        m.subject = subject;
        m.text = "Hello from the service.";
        return m;
    }
    // The delivered records whose data holds this subject.
    std::vector<json::Json> deliveredWith(const std::string& subject) {
        std::vector<json::Json> found;
        // Searches the raw message, so the subject has to travel unencoded and on one line. The
        // closing CRLF makes the match exact at the end: "Stop acct-1" does not find "Stop
        // acct-10".
        for (const auto& record : peers->delivered())
            if (ServicePeers::data(record).find("Subject: " + subject + "\r\n") != std::string::npos)
                found.push_back(record);
        return found;
    }

    ServicePeers* peers = nullptr;
    fs::path dir;
    // Starts at the real time and then moves only when a test advances it. The store and the
    // service share it, so both judge what is due by the same time.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::now().secondsSince1970);
    std::shared_ptr<Store> store;
    Keychain keychain = Keychain::inMemory();
    Account account;
    std::unique_ptr<MailService> service;
};

TEST_F(MailServiceIntegration, AddedAccountSyncsItsInbox) {
    save("INBOX", "Welcome");
    addAndSync();
    EXPECT_TRUE(thread("Welcome"));
    EXPECT_EQ(service->states().at(account.id), SyncState::idle());
    EXPECT_TRUE(store->folder(account.id, FolderRole::sent));
}

// Checking for mail lists the server's folders again: a folder made elsewhere shows at
// once, not at the next periodic listing minutes later.
TEST_F(MailServiceIntegration, CheckingForMailFindsNewServerFolders) {
    addAndSync();
    // The account id keeps the name from meeting a folder of another test. SetUp expunges messages
    // but leaves folders in place, which is why the test deletes this one itself.
    const std::string name = "Receipts-" + account.id;
    peers->dovecot.doveadm("mailbox create -u tester " + name);
    cycle();
    const auto folders = store->folders(account.id);
    EXPECT_TRUE(std::any_of(folders.begin(), folders.end(), [&](const Folder& f) { return f.path == name; }));
    peers->dovecot.doveadm("mailbox delete -u tester " + name);
}

TEST_F(MailServiceIntegration, VerifySignsInOnceAndReportsARefusal) {
    TransportOptions options;
    options.extraCAFile = peers->caFile();
    // A refusal arrives as an exception, so this call needs no check of its own: if the right
    // password were refused, the uncaught exception would fail the test.
    MailService::verify(account, Credential::password(testing::DovecotServer::password()), options);
    try {
        MailService::verify(account, Credential::password("wrong"), options);
        FAIL() << "a wrong password must be refused";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::authFailed);
    }
}

TEST_F(MailServiceIntegration, MovesReachTheServerOnlyAfterTheDelayAndNeverAfterUndo) {
    save("INBOX", "Keep");
    save("INBOX", "Bin");
    addAndSync();
    ASSERT_EQ(onServer("INBOX"), 2);

    // Both moves wait 30 seconds on a clock that stands still, so the cycle below has the chance
    // to carry them out early and must not.
    service->move(*thread("Bin"), FolderRole::trash, MailboxScope::role(FolderRole::inbox), 30);
    const auto undone = service->move(*thread("Keep"), FolderRole::trash, MailboxScope::role(FolderRole::inbox), 30);
    cycle();
    EXPECT_EQ(onServer("INBOX"), 2) << "nothing moves before the delay";
    EXPECT_TRUE(service->undo(undone));

    // One step of 31 seconds passes the 30 second delay. Only the move that was not undone may
    // arrive, so Trash holds one message.
    ASSERT_TRUE(advanceUntil(31, [&] { return onServer("Trash") == 1; }));
    cycle();
    EXPECT_EQ(onServer("INBOX"), 1);
    EXPECT_TRUE(thread("Keep"));
    EXPECT_FALSE(thread("Bin"));
    // The same move was already undone above, and a second undo of it has nothing left to take
    // back.
    EXPECT_FALSE(service->undo(undone));
}

TEST_F(MailServiceIntegration, BodiesComeFromTheFileOrTheServer) {
    save("INBOX", "Body");
    addAndSync();
    const auto m = inboxMessage("Body");
    const fs::path file = store->rawURL(account.id, m.folderID, m.uid);
    // With the stored file gone, the body can only come from the server.
    fs::remove(file);
    EXPECT_EQ(service->body(m).plainText().find("The text of Body."), 0u);
    EXPECT_TRUE(fs::exists(file)) << "a downloaded body is kept";

    // Now the server no longer has the message, so the second read can succeed only from the file
    // the first one wrote.
    peers->dovecot.doveadm("expunge -u tester mailbox INBOX all");
    EXPECT_EQ(service->body(m).plainText().find("The text of Body."), 0u);  // from the file, no server
}

TEST_F(MailServiceIntegration, SentMailArrivesWithACopyInSentAndAFollowUp) {
    addAndSync();
    const auto message = outgoing("Quarterly numbers");
    const auto outcome = service->send(message, account.id, 3);
    EXPECT_EQ(outcome.sentCopyError, std::nullopt);
    const auto records = deliveredWith("Quarterly numbers");
    // One record covers both recipients: the message is handed over once, with To and Cc together
    // in its envelope.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["mail_from"], "tester@example.test");
    EXPECT_EQ(records[0]["rcpt_tos"], (json::Json{"ann@example.test", "cc@example.test"}));
    // The copy may reach the Sent folder after send() has returned, so it is waited for.
    ASSERT_TRUE(eventually([&] { return onServer("Sent") == 1; }));

    const auto reminders = store->followUps();
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].messageID, message.messageID);
    EXPECT_EQ(reminders[0].to, (std::vector<Address>{{"Ann", "ann@example.test"}, {"", "cc@example.test"}}));
    // The 3 passed to send() counts days: the reminder is due 3 * 86400 = 259200 seconds after
    // sending. The next test passes 0 and gets no reminder.
    EXPECT_DOUBLE_EQ(reminders[0].due.timeIntervalSince(reminders[0].sent), 3 * 86400.0);
}

TEST_F(MailServiceIntegration, ProvidersThatFileSentMailThemselvesGetNoCopy) {
    // Set before the account is added, because the service is handed the account as it is at that
    // moment.
    account.provider = Provider::outlook;
    addAndSync();
    service->send(outgoing("No copy"), account.id, 0);
    EXPECT_EQ(deliveredWith("No copy").size(), 1u);
    // A full cycle gives a copy that was queued by mistake the time to show up, before the checks
    // that Sent is empty and no operation waits in the store.
    cycle();
    EXPECT_EQ(onServer("Sent"), 0);
    EXPECT_EQ(store->nextOpDelay(account.id), std::nullopt);
    EXPECT_TRUE(store->followUps().empty());
}

TEST_F(MailServiceIntegration, AScheduledMessageGoesOutAtItsTimeAlsoAfterARestart) {
    // Declared before the observer, so the list and its mutex outlive it. The lock is needed
    // because the notification can arrive on another thread than the one that reads the list.
    std::vector<ScheduledMessage> sent;
    std::mutex mutex;
    ObserverRegistration observer(NotificationCenter::defaultCenter(), std::string(nimbraOutboxChanged),
                                  [&](const Notification& n) {
                                      if (auto it = n.userInfo.find("sent"); it != n.userInfo.end()) {
                                          std::lock_guard lock(mutex);
                                          sent.push_back(std::any_cast<ScheduledMessage>(it->second));
                                      }
                                  });
    addAndSync();
    const Date scheduledAt = clock->now();
    const auto entry = service->schedule(outgoing("In an hour"), account.id, scheduledAt.adding(3600), 2);
    // Waits until the scheduler runs and something sleeps on the clock, so that the restart below
    // interrupts a wait already under way.
    ASSERT_TRUE(eventually([&] { return service->schedulerRunning() && clock->sleepers() > 0; }));

    // The program quits and starts again before the time.
    makeService();
    addAndSync();
    // Half of the 3600 seconds: the entry must survive the restart and still not go out early.
    clock->advance(1800);
    cycle();
    EXPECT_TRUE(deliveredWith("In an hour").empty());

    // Time stands still from the moment the entry is taken for sending, so the date it goes
    // out with and the one its follow-up records are the same.
    ASSERT_TRUE(advanceUntil(1800, [&] {
        // The time has to be part of the condition, as the list of due entries is also empty
        // before the entry falls due. After the first 1800 seconds above, one more step lands
        // exactly on 3600; from then on an empty list means the entry was taken for sending.
        return clock->now().secondsSince1970 >= scheduledAt.secondsSince1970 + 3600 &&
               store->dueScheduled(clock->now()).empty();
    }));
    ASSERT_TRUE(eventually([&] { return deliveredWith("In an hour").size() == 1; }));
    ASSERT_TRUE(eventually([&] { return store->scheduledMessages().empty(); }));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return sent.size() == 1;
    }));
    EXPECT_EQ(sent[0].id, entry.id);
    // Dated when it went out, not when it was scheduled.
    const auto header = MIMEHeaders(ServicePeers::data(deliveredWith("In an hour")[0])).raw("Date");
    ASSERT_TRUE(header);
    const auto dated = parseMailDate(*header);
    ASSERT_TRUE(dated);
    // A Date header carries whole seconds. A start at 100.7 makes the entry due at 3700.7, the
    // header says 3700, and the bound of 3699.7 still lets it pass. The tolerance of 1 on the
    // follow-up has the same reason.
    EXPECT_GE(dated->secondsSince1970, scheduledAt.secondsSince1970 + 3599);
    ASSERT_EQ(store->followUps().size(), 1u);
    EXPECT_NEAR(store->followUps()[0].sent.secondsSince1970, dated->secondsSince1970, 1);
}

TEST_F(MailServiceIntegration, ASendInterruptedByACrashIsHeldNotSentAgain) {
    addAndSync();
    // Put into the store directly, not through the service, so that the test itself can take the
    // entry with beginSending and leave it in that state.
    const auto entry = store->schedule(outgoing("Interrupted"), account.id, clock->now(), 0);
    ASSERT_TRUE(store->beginSending(entry.id));  // the previous run died in the middle of sending
    makeService();
    addAndSync();
    ASSERT_TRUE(eventually([&] {
        const auto all = store->scheduledMessages();
        return all.size() == 1 && all[0].error == std::optional<std::string>(quitText);
    }));
    // The entry has been due since it was made, so two more minutes and a cycle give a wrong
    // second sending every chance to happen.
    clock->advance(120);
    cycle();
    EXPECT_TRUE(deliveredWith("Interrupted").empty());
}

TEST_F(MailServiceIntegration, ARefusedDeliveryFailsTheEntryAndADroppedConnectionIsTriedAgain) {
    std::vector<ScheduledMessage> failed;
    std::mutex mutex;
    ObserverRegistration observer(NotificationCenter::defaultCenter(), std::string(nimbraOutboxChanged),
                                  [&](const Notification& n) {
                                      if (auto it = n.userInfo.find("failed"); it != n.userInfo.end()) {
                                          std::lock_guard lock(mutex);
                                          failed.push_back(std::any_cast<ScheduledMessage>(it->second));
                                      }
                                  });
    addAndSync();
    auto refused = outgoing("Refused");
    // Only the To address is refused; the Cc address stays on the message. One refused recipient
    // is enough to fail the whole entry, and the error names that recipient with the server's
    // reply.
    refused.to = {{"", "refused@example.test"}};
    const auto entry = service->schedule(refused, account.id, clock->now(), 0);
    ASSERT_TRUE(eventually([&] { const auto all = store->scheduledMessages();
        return !all.empty() && all[0].error.has_value(); }));
    EXPECT_EQ(store->scheduledMessages().at(0).error,
              std::optional<std::string>("The mail server refused the request: the recipient refused@example.test "
                                         "(5.1.1 No such user here)"));
    // The failure is kept before it is announced.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return failed.size() == 1u;
    }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(failed[0].id, entry.id);
    }
    // Takes the failed entry out of the outbox, so that the checks below for exactly one scheduled
    // message speak of the dropped one alone.
    service->cancelScheduled(entry.id);

    const std::string droppedSubject = "Dropped " + account.id;
    // An outgoing server that drops the connection: the entry waits for the next attempt.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so the system picks a free one at bind, and
    // getsockname reads it back for the account.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::atomic<bool> dropped{false};
    // Takes a single connection and then ends. The flag is set only after the client has hung up
    // or the wait has run out, so the listener can be closed below without the thread still using
    // it.
    std::jthread dropper([&] {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection >= 0) {
            // Hang up with a FIN and read what the client sent until it hangs up too: closing with its
            // hello still unread would send a reset instead, and which one the client saw would depend
            // on timing.
            shutdown(connection, SHUT_WR);
            char sink[4096];
            pollfd waiting{connection, POLLIN, 0};
            // The loop ends when read returns 0 because the client closed, on an error, or after
            // 120 seconds without data.
            while (poll(&waiting, 1, 120'000) > 0 && read(connection, sink, sizeof sink) > 0) {}
            close(connection);
        }
        dropped = true;
    });
    account.server.smtpPort = ntohs(address.sin_port);
    service->update(account);
    service->schedule(outgoing(droppedSubject), account.id, clock->now(), 0);
    ASSERT_TRUE(eventually([&] { return dropped.load(); }));
    // The clock has not moved, so the entry being due again shows that the failed attempt gave it
    // back instead of keeping it marked as being sent.
    ASSERT_TRUE(eventually([&] { return store->dueScheduled(clock->now()).size() == 1; }));  // released
    ASSERT_EQ(store->scheduledMessages().size(), 1u);
    EXPECT_EQ(store->scheduledMessages()[0].error, std::nullopt);
    // It says why it has not gone while it waits.
    EXPECT_EQ(store->scheduledMessages()[0].retrying, std::optional<std::string>("The mail server closed the connection."));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(failed.size(), 1u) << "a dropped connection is not a failure";
    }
    // The account still points at this port. Once the listener is closed, the next attempt meets a
    // refused connection instead of a dropped one, which changes the reason shown.
    close(listener);

    // No server on the port at all: tried again a minute later, and it says so.
    const std::string refusedSentence = "The mail server \u201C127.0.0.1\u201D refused the connection on port " +
                                        std::to_string(account.server.smtpPort) + ".";
    ASSERT_TRUE(advanceUntil(60, [&] {
        const auto all = store->scheduledMessages();
        return all.size() == 1 && all[0].retrying == std::optional<std::string>(refusedSentence);
    }));
    EXPECT_EQ(store->scheduledMessages()[0].error, std::nullopt);

    // Back on the right server, the retry after the pause delivers it.
    account.server.smtpPort = peers->smtpPort();
    // Changing the fixture's account alone does not reach the running service; update() hands it
    // the new port. The waiting entry is not scheduled again, so its delivery comes from the
    // retry.
    service->update(account);
    ASSERT_TRUE(advanceUntil(60, [&] { return deliveredWith(droppedSubject).size() == 1; }));
    ASSERT_TRUE(eventually([&] { return store->scheduledMessages().empty(); }));
}

// The server has the whole message and its answer never comes: the line drops at the
// answer, or the program quits while waiting for it. The message may have gone, so the
// entry is held for the user with that reason and never sent again on its own, and its
// Sent copy is filed.
class LostDataAnswer : public MailServiceIntegration, public ::testing::WithParamInterface<const char*> {};

TEST_P(LostDataAnswer, TheEntryIsHeldNotSentAgain) {
    const std::string how = GetParam();
    // The start of the server's reply to the message data, by which both proxies recognise the
    // moment to step in. It has to match what the submission server sends.
    const char* const accepted = "250 2.0.0 Message accepted";
    // The proxies have to read the server's lines, so this test uses the port without TLS and sets
    // the account's security to none to match.
    const int plainPort = peers->smtp->port("SMTP_PLAIN_PORT");
    std::unique_ptr<testing::CuttingProxy> cutting;
    std::unique_ptr<testing::TcpProxy> silencing;
    if (how == "cut") {
        cutting = std::make_unique<testing::CuttingProxy>(plainPort, accepted);
        account.server.smtpPort = cutting->port();
    } else {
        silencing = std::make_unique<testing::TcpProxy>(plainPort);
        // Replaces just the accepting reply with nothing and passes other lines on as they are, so
        // the connection stays open and the client keeps waiting for an answer.
        silencing->rewriteServerLines([accepted](const std::string& line) {
            return line.rfind(accepted, 0) == 0 ? std::string() : line;
        });
        account.server.smtpPort = silencing->port();
    }
    account.server.smtpSecurity = TransportSecurity::none;
    addAndSync();
    // Taken from the error itself, so the expected text follows any change of its wording.
    const std::string held = MailError::outcomeUnknown("").what();
    auto isHeld = [&] {
        const auto all = store->scheduledMessages();
        return all.size() == 1 && all[0].error == std::optional<std::string>(held);
    };

    const std::string subject = "Lost answer, " + how;
    service->schedule(outgoing(subject), account.id, clock->now(), 0);
    // The server must have the whole message before the program quits; otherwise the restart would
    // test a sending that was never completed.
    ASSERT_TRUE(eventually([&] { return deliveredWith(subject).size() == 1; }));
    if (silencing) makeService();  // the program quits while the answer is awaited, and starts again
    ASSERT_TRUE(eventually(isHeld)) << "a message that may have gone was not held for the user";

    // The restarted service is started only now, after the check above, so the entry has to be
    // held by the end of the old service or the making of the new one, without waiting for
    // start().
    if (silencing) addAndSync();
    clock->advance(120);
    cycle();
    // A second round with a restarted scheduler: neither passing time nor a fresh look at the
    // outbox may send the held entry again.
    service->restartScheduler();
    clock->advance(120);
    cycle();
    EXPECT_EQ(deliveredWith(subject).size(), 1u);
    EXPECT_TRUE(isHeld());
    // As it may have gone, its Sent copy is filed: the one place the user can check.
    EXPECT_TRUE(eventually([&] { return onServer("Sent") == 1; }));
}

INSTANTIATE_TEST_SUITE_P(Lost, LostDataAnswer, ::testing::Values("cut", "quit"));

TEST_F(MailServiceIntegration, OneClickUnsubscribePostsOverHTTPSToTheListOnly) {
    const std::string url = peers->webURL("/accepted/" + account.id);
    save("INBOX", "Letter", "List-Unsubscribe: <" + url + ">, <mailto:leave@list.example>\r\n"
                            "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n");
    addAndSync();
    service->body(inboxMessage("Letter"));  // the stored file carries List-Unsubscribe-Post
    // The request log holds the requests of earlier tests too, so only the growth from here on
    // counts.
    const auto before = peers->webRequests().size();
    EXPECT_EQ(service->unsubscribe(*thread("Letter")), UnsubscribeResult::done());
    const auto requests = peers->webRequests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back()["method"], "POST");
    EXPECT_EQ(requests.back()["path"], "/accepted/" + account.id);
    EXPECT_EQ(requests.back()["body"], "List-Unsubscribe=One-Click");
    EXPECT_EQ(requests.back()["content_type"], "application/x-www-form-urlencoded");
    EXPECT_TRUE(deliveredWith("unsubscribe").empty()) << "no mail once the POST was accepted";
    EXPECT_TRUE(service->isUnsubscribed("NEWS@list.example"));
}

TEST_F(MailServiceIntegration, InNormalOperationLoopbackIsRefusedAndTheMailWayIsTaken) {
    save("INBOX", "Loopback", "List-Unsubscribe: <" + peers->webURL("/ok/" + account.id) +
                                  ">, <mailto:leave@list.example?subject=Stop%20" + account.id + ">\r\n"
                                  "List-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n");
    // Rebuilds the service with the poster's loopback exception off, before the account is first
    // added. The HTTPS link points at localhost, so only the mailto link is left.
    makeService(false);
    addAndSync();
    service->body(inboxMessage("Loopback"));
    const auto before = peers->webRequests().size();
    EXPECT_EQ(service->unsubscribe(*thread("Loopback")), UnsubscribeResult::done());
    EXPECT_EQ(peers->webRequests().size(), before) << "nothing may reach a loopback address";

    // The subject comes from the mailto link, where %20 stands for a space: "Stop%20acct-1" is
    // sent as "Stop acct-1".
    const auto mails = deliveredWith("Stop " + account.id);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["rcpt_tos"], json::Json{"leave@list.example"});
    EXPECT_NE(ServicePeers::data(mails[0]).find("\r\n\r\nunsubscribe"), std::string::npos);
    EXPECT_TRUE(service->isUnsubscribed("news@list.example"));
}

TEST_F(MailServiceIntegration, PlainHTTPIsOnlyHandedBackAsAPage) {
    const std::string url = "http://localhost:" + std::to_string(peers->webPort()) + "/ok/" + account.id;
    save("INBOX", "Plain", "List-Unsubscribe: <" + url + ">\r\nList-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n");
    addAndSync();
    service->body(inboxMessage("Plain"));
    const auto before = peers->webRequests().size();
    // The result carries the link unchanged for the user to open, although the message also offers
    // one-click.
    EXPECT_EQ(service->unsubscribe(*thread("Plain")), UnsubscribeResult::openPage(url));
    EXPECT_EQ(peers->webRequests().size(), before);
    EXPECT_FALSE(service->isUnsubscribed("news@list.example")) << "a page to open is not an unsubscribe";
}

TEST(OneClickPoster, RedirectsStayOnHTTPSAndCarryNoCookies) {
    auto& peers = ServicePeers::shared();
    HttpsUnsubscribePoster::Options options;
    options.extraCAFile = peers.caFile();
    options.allowLoopbackForTesting = true;
    const HttpsUnsubscribePoster poster(options);

    auto before = peers.webRequests().size();
    EXPECT_EQ(poster.postOneClick(peers.webURL("/to-https/r1")), 200);
    auto requests = peers.webRequests();
    // Two requests: the first POST, which is answered with a redirect, and the one to the
    // redirect's target.
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests.back()["path"], "/ok/from-redirect");
    EXPECT_EQ(requests.back()["method"], "POST");  // 307 keeps the method and the body
    EXPECT_EQ(requests.back()["body"], "List-Unsubscribe=One-Click");
    EXPECT_TRUE(requests.back()["cookie"].is_null());

    before = peers.webRequests().size();
    // No status comes back when the redirect leads to plain HTTP. The log grows by one, the
    // request that was answered with the redirect.
    EXPECT_EQ(poster.postOneClick(peers.webURL("/to-http/r2")), std::nullopt);
    EXPECT_EQ(peers.webRequests().size(), before + 1) << "the plain-HTTP target is never contacted";

    // An HTTP error is still an answer, so its status is returned; an empty result is kept for
    // posts that reached no acceptable end.
    EXPECT_EQ(poster.postOneClick(peers.webURL("/missing/r3")), 404);
}

}  // namespace
}  // namespace nimbra

// A server that keeps the user's folders under "INBOX." with the separator "." and creates
// no special folders (Dovecot set up with --inbox-prefix, as such servers are): folders the
// session creates go there, names show without the prefix, one the server has by the time
// the session asks for it is taken up, and what the server refuses reaches the user.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "ChildProcess.h"
#include "CommandGate.h"
#include "SyncFixture.h"
#include "VirtualClock.h"
#include "mime/OutgoingMessage.h"
#include "platform/Json.h"

using namespace nimbra;
using namespace nimbra::testing;
using namespace std::chrono_literals;

namespace {

class PrefixedSync : public SyncFixture {
protected:
    DovecotServer& dovecot() override { return prefixedDovecot(); }

    // The user whose folder creations the server refuses ("NO [NOPERM] Permission denied").
    void becomeRefusedUser() {
        user = "nocreate";
        account.username = user;
        account.email = "nocreate@example.com";
        store->save(account);
    }
    std::set<std::string> storedNames() {
        std::set<std::string> names;
        for (const Folder& f : store->folders(account.id)) names.insert(f.name);
        return names;
    }
};

}  // namespace

TEST_F(PrefixedSync, FoldersAreMadeInsideTheNamespaceAndShownWithoutItsPrefix) {
    server->doveadm("mailbox create -u " + user + " INBOX.Projects.2026 'INBOX.B\u00fccher und Caf\u00e9'");
    save("INBOX.Projects.2026", "plans");
    save("'INBOX.B\u00fccher und Caf\u00e9'", "menu");
    startSession();
    ASSERT_TRUE(firstCycleDone());
    EXPECT_EQ(session->state(), SyncState::idle());

    EXPECT_EQ(status("INBOX.Sent", "messages"), 0) << "no Sent folder was made under the prefix";
    const auto sent = folder(FolderRole::sent);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->path, "INBOX.Sent");
    EXPECT_EQ(storedNames(), (std::set<std::string>{"INBOX", "Sent", "Projects/2026", "B\u00fccher und Caf\u00e9"}));
    for (const Folder& f : store->folders(account.id)) EXPECT_FALSE(f.name.starts_with("INBOX.")) << f.name;
}

// A new user on such a server has INBOX alone: archiving and deleting still land, in the
// folders the account makes or in the ones the server has by the time the account asks:
// another program makes each of them between the account's listing and its CREATE (as an
// earlier attempt does whose answer is lost with its connection), and the server answers
// "NO [ALREADYEXISTS]". A folder the server has is the folder wanted, Sent included.
class PrefixedFolderMaking : public PrefixedSync, public ::testing::WithParamInterface<bool> {};

TEST_P(PrefixedFolderMaking, ArchivingAndDeletingMakeTheirFolderInsideTheNamespaceAndMoveThere) {
    const bool madeMeanwhile = GetParam();
    save("INBOX", "keep-for-later");
    save("INBOX", "throw-away");
    std::atomic<int> madeByAnother{0};
    std::optional<CommandGate> gate;
    if (madeMeanwhile) {
        gate.emplace(server->starttlsPort(), [&](int, const std::string& line) {
            const auto at = line.find(" CREATE ");
            if (at == std::string::npos) return;
            try {
                server->doveadm("mailbox create -u " + user + " " + line.substr(at + 8));
                ++madeByAnother;
            } catch (const std::exception&) {
            }
        });
        account.server.imapPort = gate->port();
        account.server.imapSecurity = TransportSecurity::none;  // a plain relay on this machine
        store->save(account);
    }
    startSession();
    ASSERT_TRUE(firstCycleDone());
    const auto sent = folder(FolderRole::sent);
    EXPECT_EQ(sent ? sent->path : "none", "INBOX.Sent");
    ASSERT_FALSE(folder(FolderRole::archive));
    ASSERT_FALSE(folder(FolderRole::trash));
    auto bySubject = [&](const std::string& subject) {
        std::vector<MessageSummary> found;
        for (const MessageSummary& m : inboxMessages())
            if (m.subject == subject) found.push_back(m);
        return found;
    };
    const auto kept = bySubject("keep-for-later");
    const auto thrown = bySubject("throw-away");
    ASSERT_EQ(kept.size(), 1u);
    ASSERT_EQ(thrown.size(), 1u);

    store->move(kept, FolderRole::archive, 0);
    store->move(thrown, FolderRole::trash, 0);
    session->kick();
    auto landed = [&] {
        return status("INBOX", "messages") == 0 && status("INBOX.Archive", "messages") == 1 &&
               status("INBOX.Trash", "messages") == 1;
    };
    ASSERT_TRUE(eventually([&] { return landed() || session->lastOperationError(); }) && landed())
        << "the conversations did not leave INBOX for INBOX.Archive and INBOX.Trash: "
        << session->lastOperationError().value_or("");
    const struct {
        FolderRole role;
        const char* path;
        const char* name;
    } made[] = {{FolderRole::archive, "INBOX.Archive", "Archive"}, {FolderRole::trash, "INBOX.Trash", "Trash"}};
    for (const auto& m : made) {
        const auto f = folder(m.role);
        ASSERT_TRUE(f) << m.name;
        EXPECT_EQ(f->path, m.path);
        EXPECT_EQ(f->name, m.name);
    }
    EXPECT_FALSE(session->lastOperationError());
    EXPECT_FALSE(store->setting(RefusedFolders::settingKey(account.id))) << "a folder was taken for refused";
    if (madeMeanwhile) EXPECT_EQ(madeByAnother, 3) << "not every folder was there before the account's CREATE";
}

INSTANTIATE_TEST_SUITE_P(Folders, PrefixedFolderMaking, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "MadeMeanwhileByAnother" : "MadeByTheAccount";
                         });

TEST_F(PrefixedSync, ARefusedFolderIsToldAtOnceAndNotAskedForAgain) {
    // A server that refuses every CREATE ("NO [NOPERM] Permission denied"): its answer is
    // final. A move that needs the folder is given up at once, with the server's words, and
    // the conversation comes back; the account does not ask for that folder again on the
    // next move or listing (a send then says why it kept no copy).
    becomeRefusedUser();
    server->doveadm("expunge -u " + user + " mailbox INBOX all");  // what an earlier test left
    save("INBOX", "nowhere-to-file");
    std::mutex mutex;
    std::vector<std::string> told;
    std::map<std::string, int> creates;  // by the mailbox asked for
    ObserverRegistration failures(NotificationCenter::defaultCenter(), std::string(nimbraOperationFailed),
                                  [&](const Notification& n) {
                                      if (n.object != account.id) return;
                                      std::lock_guard lock(mutex);
                                      told.push_back(std::any_cast<std::string>(n.userInfo.at(std::string(notificationKeyError))));
                                  });
    CommandGate gate(server->starttlsPort(), [&](int, const std::string& line) {
        const auto at = line.find(" CREATE ");
        if (at == std::string::npos) return;
        std::lock_guard lock(mutex);
        ++creates[line.substr(at + 8)];
    });
    account.server.imapPort = gate.port();
    account.server.imapSecurity = TransportSecurity::none;  // a plain relay on this machine
    store->save(account);
    // Time stands still unless the test moves it: nothing is given up by waiting for retries.
    auto clock = std::make_shared<VirtualClock>();
    store = std::make_shared<Store>(dir, clock);
    startSession(clock);
    ASSERT_TRUE(firstCycleDone());
    EXPECT_FALSE(folder(FolderRole::sent));
    auto createsOf = [&](const std::string& mailbox) {
        std::lock_guard lock(mutex);
        return creates[mailbox];
    };
    EXPECT_EQ(createsOf("\"INBOX.Sent\""), 1);

    auto moveAndHear = [&](FolderRole role) {
        store->move(inboxMessages(), role, 0);
        session->kick();
        std::string heard;
        eventually([&] {
            std::lock_guard lock(mutex);
            if (told.empty()) return false;
            heard = told.front();
            told.clear();
            return true;
        });
        return heard;
    };
    const std::string back = " on the server, so the messages are back where they were. ";
    const struct {
        FolderRole role;
        std::string told;
        const char* mailbox;
    } moves[] = {
        // Dovecot adds its timings to the server's words.
        {FolderRole::archive,
         "Couldn\u2019t move to Archive" + back + "The mail server refused to create the Archive folder: Permission denied",
         "\"INBOX.Archive\""},
        {FolderRole::trash,
         "Couldn\u2019t move to Trash" + back + "The mail server refused to create the Trash folder: Permission denied",
         "\"INBOX.Trash\""},
        {FolderRole::archive,
         "Couldn\u2019t move to Archive" + back + "The mail server refused to create the Archive folder: Permission denied",
         "\"INBOX.Archive\""},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.mailbox);
        const std::string heard = moveAndHear(m.role);
        EXPECT_TRUE(heard.starts_with(m.told)) << heard;
        EXPECT_EQ(inboxMessages().size(), 1u) << "the conversation did not come back";
        EXPECT_EQ(createsOf(m.mailbox), 1) << "asked again for a folder the server refused";
    }
    EXPECT_EQ(status("INBOX", "messages"), 1);

    const auto cycles = session->completedCycles();
    session->checkNow();  // lists the folders again
    ASSERT_TRUE(eventually([&] { return session->completedCycles() > cycles; }));
    EXPECT_EQ(createsOf("\"INBOX.Sent\""), 1) << "the listing asked again for the Sent folder";
}

TEST_F(PrefixedSync, SendWithoutASentFolderSaysNoCopyWasKept) {
    becomeRefusedUser();
    ChildProcess smtp({"/usr/bin/python3", std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/smtp-server.py",
                       (dir / "spool").string(), server->dir() + "/server.crt", server->dir() + "/server.key"});
    account.server.smtpHost = "127.0.0.1";
    account.server.smtpPort = smtp.port("SMTP_TLS_PORT");
    store->save(account);
    startSession();
    ASSERT_TRUE(firstCycleDone());
    ASSERT_FALSE(folder(FolderRole::sent));
    OutgoingMessage message(Address{"No Create", account.email});
    message.to = {Address{"Bob", "bob@example.com"}};
    message.subject = "no-copy";
    message.text = "Sent, but kept nowhere.";
    const auto error = session->send(message).sentCopyError;
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->starts_with(std::string(SendOutcome::noSentFolder) +
                                   " The mail server refused to create the Sent folder: Permission denied"))
        << *error;
}

TEST_F(PrefixedSync, SendFromTheShellFilesItsCopyInSentUnderThePrefix) {
    user = "tester";  // the submission server signs in tester
    ChildProcess smtp({"/usr/bin/python3", std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/smtp-server.py",
                       (dir / "spool").string(), server->dir() + "/server.crt", server->dir() + "/server.key"});
    const std::string tool = std::string(TANDOR_SYNC_TOOL) + " --data-dir " + (dir / "tool").string();
    const std::string signIn = "TANDOR_PASSWORD=" + DovecotServer::password() + " ";
    const std::string added =
        capture(tool + " add --email tester@example.com --user tester --imap-host 127.0.0.1 --imap-port " +
                std::to_string(server->tlsPort()) + " --imap-security tls --smtp-host 127.0.0.1 --smtp-port " +
                std::to_string(smtp.port("SMTP_TLS_PORT")) + " --smtp-security tls --ca-file " + server->caFile());
    ASSERT_NE(added.find("\"id\""), std::string::npos) << added;
    capture(signIn + tool + " sync");

    OutgoingMessage message(Address{"Tess Ter", "tester@example.com"});
    message.to = {Address{"Ann", "ann@example.com"}};
    message.subject = "From the shell, under the prefix";
    message.text = "Sent by tandor-sync.";
    json::Json j;
    to_json(j, message);
    std::ofstream(dir / "message.json") << j.dump();
    const auto output = json::Json::parse(capture(signIn + tool + " send " + (dir / "message.json").string()));
    EXPECT_EQ(output["sent"], true);
    EXPECT_FALSE(output.contains("sentCopyError")) << output.dump();
    EXPECT_FALSE(output.contains("sentCopyPending")) << output.dump();
    EXPECT_EQ(status("INBOX.Sent", "messages"), 1) << "the Sent copy is not in INBOX.Sent";
}

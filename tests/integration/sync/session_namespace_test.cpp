// A server that keeps the user's folders under "INBOX." with the separator "." and creates
// no special folders (Dovecot set up with --inbox-prefix, as such servers are): folders the
// session creates go there, names show without the prefix, and what the server refuses
// reaches the user.
#include <algorithm>
#include <fstream>
#include <set>

#include "ChildProcess.h"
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

TEST_F(PrefixedSync, ArchivingMakesTheArchiveInsideTheNamespaceAndMovesThere) {
    save("INBOX", "keep-for-later");
    startSession();
    ASSERT_TRUE(firstCycleDone());
    ASSERT_FALSE(folder(FolderRole::archive));
    const auto messages = inboxMessages();
    ASSERT_EQ(messages.size(), 1u);

    store->move(messages, FolderRole::archive, 0);
    session->kick();
    ASSERT_TRUE(eventually([&] { return status("INBOX", "messages") == 0 && status("INBOX.Archive", "messages") == 1; },
                           30s))
        << "the conversation did not leave INBOX for INBOX.Archive";
    const auto archive = folder(FolderRole::archive);
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->path, "INBOX.Archive");
    EXPECT_EQ(archive->name, "Archive");
    EXPECT_FALSE(session->lastOperationError());
}

TEST_F(PrefixedSync, RefusedFoldersAreToldNeverSilent) {
    // A server that refuses every CREATE: the send reports that no copy was kept, and the
    // archive move, retried and finally given up, is told to the user as well as undone.
    becomeRefusedUser();
    save("INBOX", "nowhere-to-archive");
    std::mutex mutex;
    std::vector<std::string> told;
    ObserverRegistration failures(NotificationCenter::defaultCenter(), std::string(nimbraOperationFailed),
                                  [&](const Notification& n) {
                                      if (n.object != account.id) return;
                                      std::lock_guard lock(mutex);
                                      told.push_back(std::any_cast<std::string>(n.userInfo.at(std::string(notificationKeyError))));
                                  });
    auto clock = std::make_shared<VirtualClock>();
    store = std::make_shared<Store>(dir, clock);  // retries fall due on the test's time
    startSession(clock);
    ASSERT_TRUE(firstCycleDone());
    EXPECT_FALSE(folder(FolderRole::sent));

    const auto messages = inboxMessages();
    ASSERT_EQ(messages.size(), 1u);
    store->move(messages, FolderRole::archive, 0);
    session->kick();
    ASSERT_TRUE(eventually([&] {
        clock->advance(31);
        std::lock_guard lock(mutex);
        return !told.empty();
    }, 60s)) << "the given-up move was not told";
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(told.size(), 1u);
        // Dovecot adds its timings to the server's words.
        EXPECT_TRUE(told.front().starts_with("Couldn\u2019t move to Archive on the server, so the messages are back "
                                             "where they were. The mail server refused the request: Permission denied"))
            << told.front();
    }
    EXPECT_EQ(inboxMessages().size(), 1u) << "the conversation did not come back";
    EXPECT_EQ(status("INBOX", "messages"), 1);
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
    EXPECT_EQ(session->send(message).sentCopyError, std::string(SendOutcome::noSentFolder));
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
    capture(signIn + tool + " sync --timeout 60");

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

// Sending through a session: the message reaches the SMTP server and its Sent copy reaches
// Dovecot; none is kept for a provider that files its own; a refused message keeps nothing;
// a process killed right after the server took the message still has its Sent copy queued.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>

#include "ChildProcess.h"
#include "LoopbackServer.h"
#include "SyncFixture.h"
#include "mime/OutgoingMessage.h"
#include "platform/Base64.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "store/PrivateFiles.h"
#include "sync/MailService.h"

using namespace nimbra;
using namespace nimbra::testing;

namespace {

// The aiosmtpd submission server signs in only "tester", so these tests use Dovecot's own
// "tester" user for IMAP as well.
class SessionSend : public SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        const std::string cert = server->dir() + "/server.crt", key = server->dir() + "/server.key";
        spool = dir / "spool";
        smtp = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/smtp-server.py", spool.string(), cert, key});
        user = "tester";
        account.username = "tester";
        account.email = "tester@example.com";
        account.server.smtpHost = "127.0.0.1";
        account.server.smtpPort = smtp->port("SMTP_TLS_PORT");
        store->save(account);
    }
    void TearDown() override {
        smtp.reset();
        SyncFixture::TearDown();
    }

    OutgoingMessage outgoing(const std::string& to, const std::string& subject) const {
        OutgoingMessage m(Address{"Tester", account.email});
        m.to = {Address{"Bob", to}};
        m.subject = subject;
        m.text = "Hello from the session.";
        return m;
    }
    std::size_t delivered() const {
        std::size_t n = 0;
        while (std::filesystem::exists(spool / "messages" / (std::to_string(n + 1) + ".json"))) ++n;
        return n;
    }
    std::size_t staged() const {
        const auto outgoingDir = store->rawDirectory() / "outgoing";
        if (!std::filesystem::exists(outgoingDir)) return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(outgoingDir), {}));
    }

    std::filesystem::path spool;
    std::unique_ptr<ChildProcess> smtp;
};

}  // namespace

TEST_F(SessionSend, SentMessageArrivesAndItsCopyIsAppendedToSent) {
    startSession();
    ASSERT_TRUE(firstCycleDone());
    const std::int64_t sentBefore = status("Sent", "messages");

    const SendOutcome outcome = session->send(outgoing("bob@example.com", "session-send"));
    EXPECT_EQ(outcome, SendOutcome{});
    ASSERT_EQ(delivered(), 1u);
    std::ifstream record(spool / "messages" / "1.json");
    const auto j = json::Json::parse(record);
    EXPECT_EQ(j.at("rcpt_tos"), json::Json::array({"bob@example.com"}));
    EXPECT_NE(base64::decode(j.at("data").get<std::string>()).value_or("").find("session-send"), std::string::npos);

    ASSERT_TRUE(eventually([&] { return status("Sent", "messages") == sentBefore + 1; })) << "no Sent copy appended";
    EXPECT_TRUE(eventually([&] { return staged() == 0; })) << "the staged copy was not removed after its append";
}

// A message sent while the mail server could not be reached gets its Sent copy filed
// minutes later: the copy, on the server and in the conversation, carries the time the
// message was sent (its Date), not the time it was filed.
TEST_F(SessionSend, ACopyFiledLaterCarriesTheTimeItWasSent) {
    throughProxy();
    startSession();
    ASSERT_TRUE(firstCycleDone());
    const std::int64_t sentBefore = status("Sent", "messages");
    proxy->cut();
    // The tests share Dovecot's "tester": a subject of this run's own finds this run's copy.
    const std::string subject = "sent-while-away-" + account.id;
    OutgoingMessage message = outgoing("bob@example.com", subject);
    message.date = Date{std::floor(Date::now().secondsSince1970) - 240};
    session->send(message);
    proxy->restore();
    session->kick();

    std::optional<MessageSummary> copy;
    ASSERT_TRUE(eventually([&] {
        for (const ThreadSummary& t : store->threads(MailboxScope::role(FolderRole::sent, account.id), std::nullopt, 100))
            for (const MessageSummary& m : store->allCopies(account.id, t.threadKey))
                if (m.folderRole == FolderRole::sent && m.subject == subject) copy = m;
        return copy.has_value();
    })) << "the Sent copy never came back from the server";
    EXPECT_EQ(status("Sent", "messages"), sentBefore + 1);
    EXPECT_EQ(copy->date, message.date);
    // What the server keeps as the copy's date: any later sync, on any client, reads it.
    const std::string received = capture(DovecotServer::script() + " doveadm " + server->dir() + " fetch -u " + user +
                                         " date.received.unixtime mailbox Sent subject " + subject + " 2>/dev/null");
    EXPECT_NE(received.find(std::to_string(static_cast<std::int64_t>(message.date.secondsSince1970))), std::string::npos)
        << received;
}

TEST_F(SessionSend, ProviderThatFilesItsOwnCopyGetsNoneAndARefusalKeepsNothing) {
    account.provider = Provider::gmail;
    startSession();
    ASSERT_TRUE(firstCycleDone());
    EXPECT_EQ(session->send(outgoing("bob@example.com", "gmail-send")), SendOutcome{});
    EXPECT_EQ(delivered(), 1u);
    EXPECT_EQ(staged(), 0u);
    EXPECT_FALSE(store->nextOpDelay(account.id)) << "a Sent copy was queued for a provider that keeps its own";

    EXPECT_THROW(session->send(outgoing("refused@example.com", "refused-send")), MailError);
    EXPECT_EQ(delivered(), 1u);
    EXPECT_EQ(staged(), 0u);
}

TEST_F(SessionSend, ARefusedMessageLeavesNoStagedCopy) {
    startSession();
    ASSERT_TRUE(firstCycleDone());
    EXPECT_THROW(session->send(outgoing("refused@example.com", "refused-send")), MailError);
    EXPECT_EQ(delivered(), 0u);
    EXPECT_EQ(staged(), 0u);
    EXPECT_FALSE(store->nextOpDelay(account.id));
}

namespace {

// Runs `tandor-sync --data-dir DIR send FILE` and returns its pid.
pid_t spawnSend(const std::filesystem::path& dir, const std::filesystem::path& message) {
    std::vector<std::string> argv{TANDOR_SYNC_TOOL, "--data-dir", dir.string(), "send", message.string(), "--timeout", "300"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? pid : 0;
}

}  // namespace

// The process is killed after the server took the message and before it said goodbye: the
// Sent copy is queued already. At the next start a staged file whose message never went is
// removed, and the queued one is kept.
TEST(SessionSendKilled, TheSentCopyOfAnAcceptedMessageSurvivesAKill) {
    const auto dir = std::filesystem::temp_directory_path() / ("tandor-send-killed-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::atomic<pid_t> child = 0;
    std::atomic<bool> accepted = false;
    LoopbackServer smtp([&](Peer& peer) {
        peer.send("220 smtp.example.com ready\r\n");
        for (std::string line = peer.readLine(); !line.empty(); line = peer.readLine()) {
            const std::string verb = text::asciiUpper(line.substr(0, 4));
            if (verb == "EHLO") peer.send("250-smtp.example.com\r\n250 AUTH PLAIN\r\n");
            else if (verb == "AUTH") peer.send("235 accepted\r\n");
            else if (verb == "DATA") {
                peer.send("354 go ahead\r\n");
                while (peer.readLine() != ".") {
                }
                peer.send("250 queued\r\n");
                accepted = true;
            } else if (verb == "QUIT") {
                // Killed before it hears the goodbye.
                while (child.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                kill(child.load(), SIGKILL);
                return;
            } else peer.send("250 ok\r\n");
        }
    });
    Account account;
    account.id = "acct-killed";
    account.email = "me@example.com";
    account.username = "me";
    account.server = {"127.0.0.1", 1, TransportSecurity::tls, "127.0.0.1", smtp.port(), TransportSecurity::none};
    std::string stray;
    {
        Store store(dir);
        store.save(account);
        store.syncFolders(account.id, {{"INBOX", "Inbox", FolderRole::inbox}, {"Sent", "Sent", FolderRole::sent}});
        stray = store.stageOutgoing("Subject: never went\r\n\r\nx");  // left by an earlier run
    }
    OutgoingMessage message(Address{"Me", account.email});
    message.to = {Address{"Bob", "bob@example.com"}};
    message.subject = "killed-after-acceptance";
    message.text = "Hello.";
    json::Json j;
    to_json(j, message);
    const auto file = dir / "message.json";
    std::ofstream(file) << j.dump();

    setenv("TANDOR_PASSWORD", "secret", 1);
    child = spawnSend(dir, file);
    ASSERT_NE(child.load(), 0);
    int status = 0;
    ASSERT_TRUE(eventually([&] { return waitpid(child.load(), &status, WNOHANG) == child.load(); }));
    ASSERT_TRUE(accepted.load());
    ASSERT_TRUE(WIFSIGNALED(status)) << "the send ended on its own";

    auto store = std::make_shared<Store>(dir);
    const auto sent = store->folder(account.id, FolderRole::sent);
    std::vector<PendingOp> appends;
    for (const PendingOp& op : store->pendingOps(account.id))
        if (op.kind == PendingOpKind::append) appends.push_back(op);
    ASSERT_EQ(appends.size(), 1u) << "the Sent copy of the accepted message was lost";
    EXPECT_EQ(appends[0].folderID, sent->id);
    const auto copy = privatefiles::read(appends[0].argument);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->find("killed-after-acceptance"), std::string::npos);

    // The tool's own start removed the file an earlier run had left without an operation;
    // the next start keeps the queued one for its append.
    EXPECT_FALSE(std::filesystem::exists(stray));
    MailService service(store, 5, Keychain::inMemory());
    service.start();
    service.stop();
    EXPECT_TRUE(std::filesystem::exists(appends[0].argument));
    std::filesystem::remove_all(dir);
}

// Sending through a session: the message reaches the SMTP server and its Sent copy reaches
// Dovecot; none is kept for a provider that files its own; a refused message keeps nothing.
#include <fstream>

#include "ChildProcess.h"
#include "SyncFixture.h"
#include "mime/OutgoingMessage.h"
#include "platform/Base64.h"
#include "platform/Json.h"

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

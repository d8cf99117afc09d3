// Submission against a local aiosmtpd server over STARTTLS and implicit TLS.
#include <gtest/gtest.h>

#include <memory>

#include "ChildProcess.h"
#include "mime/OutgoingMessage.h"
#include "net/MailError.h"
#include "net/TransportError.h"
#include "platform/Base64.h"
#include "platform/Json.h"
#include "smtp/SMTPClient.h"

using namespace nimbra;
using namespace nimbra::testing;
namespace fs = std::filesystem;

namespace {

// One server process and one spool directory serve the whole suite, so messages and sign-in
// records pile up from test to test. That is why the tests take a count or a copy of the log
// before they send and compare against it afterwards, instead of expecting fixed totals.
class SMTPSubmission : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = makeTempDir("tandor-smtp");
        // The certificate script has to finish before the server starts, because the server is
        // given the paths of the certificate and key inside this ca directory.
        runCommand({std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/test-ca", (dir_ / "ca").string()});
        server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/smtp-server.py",
            (dir_ / "spool").string(), (dir_ / "ca/server.crt").string(), (dir_ / "ca/server.key").string()});
    }
    static void TearDownTestSuite() {
        // The process object is destroyed before the directory is removed, since the spool and
        // certificates that the server was started with live in there.
        server_.reset();
        fs::remove_all(dir_);
    }

    static TransportOptions trustTestCA() {
        TransportOptions options;
        // parent_path() drops server.crt, so this yields ca/ca.crt under the temporary directory:
        // the client trusts the issuing CA, not the server's own certificate.
        options.extraCAFile = (dir_ / "ca/server.crt").parent_path() / "ca.crt";
        return options;
    }
    static int port(const char* key) { return server_->port(key); }

    // Reads 1.json, 2.json and so on until a number is missing, and returns the records in that
    // order. After a single send, back() is therefore the new record. A gap in the numbering would
    // end the list early.
    static std::vector<json::Json> delivered() {
        std::vector<json::Json> out;
        for (int n = 1;; ++n) {
            auto path = dir_ / "spool/messages" / (std::to_string(n) + ".json");
            if (!fs::exists(path)) return out;
            out.push_back(json::parse(readFile(path)));
        }
    }
    static std::string authLog() { return readFile(dir_ / "spool/auth.log"); }

    // Fills To, Cc and Bcc with one address apiece, so that envelope and headers can be told
    // apart. The text has lines that start with one and with two dots, because SMTP gives a
    // leading dot a special meaning and the client must escape it.
    static OutgoingMessage message() {
        OutgoingMessage m(Address{"Tess Ter", "tester@example.test"});
        m.to = {Address{"Ann", "ann@example.test"}};
        m.cc = {Address{"", "cc@example.test"}};
        m.bcc = {Address{"", "hidden@example.test"}};
        m.subject = "Quarterly numbers";
        m.text = "Hello,\n.leading dot line\n..two dots\nend";
        return m;
    }

    static inline fs::path dir_;
    static inline std::unique_ptr<ChildProcess> server_;
};

// The spool keeps the raw message as base64 inside the JSON record. The decoded result is
// dereferenced directly, so the field must hold valid base64.
std::string decodedData(const json::Json& record) { return *base64::decode(record["data"].get<std::string>()); }

}  // namespace

TEST_F(SMTPSubmission, DeliversWithEachMechanismOverBothTLSModes) {
    struct Case {
        const char* listener;
        TransportSecurity security;
        Credential credential;
        const char* mechanism;
    } cases[] = {
        {"SMTP_STARTTLS_PORT", TransportSecurity::startTLS, Credential::password("tester-password"), "PLAIN"},
        {"SMTP_TLS_PORT", TransportSecurity::tls, Credential::password("tester-password"), "PLAIN"},
        {"SMTP_LOGIN_PORT", TransportSecurity::startTLS, Credential::password("tester-password"), "LOGIN"},
        {"SMTP_STARTTLS_PORT", TransportSecurity::startTLS, Credential::oauthToken("good-token"), "XOAUTH2"},
        {"SMTP_TLS_PORT", TransportSecurity::tls, Credential::oauthToken("good-token"), "XOAUTH2"},
    };
    const OutgoingMessage m = message();
    // Built once and reused for every row, so the comparison below is against the very bytes that
    // were sent.
    const std::string bytes = m.build();
    for (const auto& c : cases) {
        const std::size_t before = delivered().size();
        SMTPClient::send(bytes, "tester@example.test", m.recipients(), "localhost", port(c.listener), c.security,
                         "tester", c.credential, trustTestCA());
        auto all = delivered();
        // An ASSERT, not an EXPECT: with no record at all, back() below would be called on an
        // empty vector.
        ASSERT_EQ(all.size(), before + 1) << c.listener << " " << c.mechanism;
        const auto& record = all.back();
        EXPECT_EQ(record["listener"], c.listener);
        EXPECT_EQ(record["login"], "tester");
        EXPECT_EQ(record["mail_from"], "tester@example.test");
        // The envelope lists the recipients in the order To, Cc, Bcc, and the hidden one is among
        // them because the server must still deliver to it.
        EXPECT_EQ(record["rcpt_tos"], (json::Json{"ann@example.test", "cc@example.test", "hidden@example.test"}));
        // The server undoes the dot-stuffing: what it saved is the message as built.
        const std::string data = decodedData(record);
        EXPECT_EQ(data, bytes);
        EXPECT_EQ(data.find("hidden@example.test"), std::string::npos) << "Bcc only in the envelope";
        // The line must come back with a single dot after the line break. Had the escaping not
        // been undone, it would read "..leading dot line" and this search would find nothing.
        EXPECT_NE(data.find("\r\n.leading dot line"), std::string::npos);
        // Checks that the first line feed belongs to a CRLF pair. In "ab\r\n" the line feed is at
        // 3 and the pair at 2, so 3 - 1 matches; a bare line feed earlier in the message would
        // break the equality.
        EXPECT_EQ(data.find('\n', 0) - 1, data.find("\r\n"));
        // The log grows over the whole suite, but no two rows share both listener and mechanism,
        // so a line such as "SMTP_TLS_PORT PLAIN tester ok" can't have come from another row.
        EXPECT_NE(authLog().find(std::string(c.listener) + " " + c.mechanism + " tester ok"), std::string::npos);
    }
}

TEST_F(SMTPSubmission, RefusedRecipientStopsTheSendAndIsNamed) {
    const std::size_t before = delivered().size();
    try {
        // The refused address stands between two others, so one recipient has already been offered
        // when the refusal arrives.
        SMTPClient::send(message().build(), "tester@example.test",
                         {"ann@example.test", "refused@example.test", "cc@example.test"}, "localhost",
                         port("SMTP_TLS_PORT"), TransportSecurity::tls, "tester",
                         Credential::password("tester-password"), trustTestCA());
        FAIL();
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::commandFailed);
        EXPECT_STREQ(e.what(),
                     "The mail server refused the request: the recipient refused@example.test (5.1.1 No such user here)");
    }
    EXPECT_EQ(delivered().size(), before);
}

// A relay that needs no password offers no AUTH: the message goes without a sign-in, and the
// account's password is never offered to it.
TEST_F(SMTPSubmission, RelayWithoutAuthTakesTheMessageWithoutASignIn) {
    struct Case {
        TransportSecurity security;
        std::optional<Credential> credential;
    } cases[] = {
        {TransportSecurity::startTLS, Credential::password("tester-password")},
        {TransportSecurity::startTLS, Credential::oauthToken("good-token")},
        {TransportSecurity::none, Credential::password("tester-password")},  // loopback
        {TransportSecurity::startTLS, std::nullopt},
    };
    const OutgoingMessage m = message();
    for (const auto& c : cases) {
        const std::size_t before = delivered().size();
        SMTPClient::send(m.build(), "tester@example.test", m.recipients(), "localhost", port("SMTP_RELAY_PORT"),
                         c.security, "tester", c.credential, trustTestCA());
        auto all = delivered();
        ASSERT_EQ(all.size(), before + 1);
        EXPECT_EQ(all.back()["listener"], "SMTP_RELAY_PORT");
        // A null login shows that the session was never authenticated, even in the rows that pass
        // a credential.
        EXPECT_TRUE(all.back()["login"].is_null());
        EXPECT_EQ(all.back()["rcpt_tos"], (json::Json{"ann@example.test", "cc@example.test", "hidden@example.test"}));
    }
    // Searching the whole log works because no other test in this suite connects to the relay
    // listener.
    EXPECT_EQ(authLog().find("SMTP_RELAY_PORT"), std::string::npos) << authLog();
}

// A server that announces the largest message it takes is not sent a larger one: the
// sentence gives its limit and nothing is delivered. A server without a limit takes it.
TEST_F(SMTPSubmission, AMessageLargerThanTheServerTakesIsNotSent) {
    OutgoingMessage m = message();
    // Base64 turns 3 bytes into 4, so 1,200,000 bytes become 1,600,000 characters before line
    // breaks, well over the limit of 1 << 20, which is 1,048,576.
    m.attachments.emplace_back("scan.bin", "application/octet-stream", std::string(1'200'000, '\x5a'));
    const std::string bytes = m.build();  // some 1.6 MB once encoded
    const std::size_t before = delivered().size();
    try {
        SMTPClient::send(bytes, "tester@example.test", m.recipients(), "127.0.0.1", port("SMTP_LIMITED_PORT"),
                         TransportSecurity::none, "tester", Credential::password("tester-password"));
        FAIL() << "sent";
    } catch (const MailError& e) {
        // The kind differs from the commandFailed of a refused recipient: here the client itself
        // declines to send.
        EXPECT_EQ(e.kind(), MailError::Kind::notConfigured);
        // The size reported is that of the built message, encoding included, not that of the
        // attachment.
        EXPECT_EQ(e.what(), SMTPClient::tooLarge(bytes.size(), 1 << 20));
        EXPECT_NE(std::string(e.what()).find("up to 1 MB."), std::string::npos) << e.what();
    }
    EXPECT_EQ(delivered().size(), before);

    // The same bytes go to a listener without a limit, which shows that the size alone stopped the
    // first attempt.
    SMTPClient::send(bytes, "tester@example.test", m.recipients(), "127.0.0.1", port("SMTP_PLAIN_PORT"),
                     TransportSecurity::none, "tester", Credential::password("tester-password"));
    const auto all = delivered();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(decodedData(all.back()).size(), bytes.size());
}

TEST_F(SMTPSubmission, ServerWithoutSTARTTLSGetsNoCredentials) {
    const std::string before = authLog();
    try {
        // The plain listener is asked for STARTTLS. The client must give up at that point instead
        // of carrying on unencrypted with the password.
        SMTPClient::send(message().build(), "tester@example.test", {"ann@example.test"}, "127.0.0.1",
                         port("SMTP_PLAIN_PORT"), TransportSecurity::startTLS, "tester",
                         Credential::password("tester-password"), trustTestCA());
        FAIL();
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::commandFailed);
    }
    // Comparing the whole log catches any new line, not just a successful sign-in.
    EXPECT_EQ(authLog(), before);
}

TEST_F(SMTPSubmission, WrongPasswordOrTokenIsAFailedSignIn) {
    struct Case {
        const char* listener;
        TransportSecurity security;
        Credential credential;
        const char* what;
    } cases[] = {
        {"SMTP_STARTTLS_PORT", TransportSecurity::startTLS, Credential::password("wrong"),
         "Sign-in failed: 5.7.8 Authentication credentials invalid"},
        {"SMTP_LOGIN_PORT", TransportSecurity::startTLS, Credential::password("wrong"),
         "Sign-in failed: 5.7.8 Authentication credentials invalid"},
        {"SMTP_TLS_PORT", TransportSecurity::tls, Credential::oauthToken("expired"), "Sign-in failed: 5.7.8 Invalid token"},
    };
    for (const auto& c : cases) {
        try {
            SMTPClient::send(message().build(), "tester@example.test", {"ann@example.test"}, "localhost",
                             port(c.listener), c.security, "tester", c.credential, trustTestCA());
            // ADD_FAILURE records the problem and lets the loop go on, where FAIL would return and
            // leave the remaining rows untested.
            ADD_FAILURE() << c.listener;
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::authFailed);
            EXPECT_STREQ(e.what(), c.what);
        } catch (const std::exception& e) {
            // Catches other exception types per row, so an unexpected one is reported with its
            // listener and does not end the test.
            ADD_FAILURE() << c.listener << ": " << e.what();
        }
    }
}

TEST_F(SMTPSubmission, UntrustedCertificateFailsBeforeTheDialogue) {
    // The options argument with the test CA is left out, so the server's certificate has no
    // trusted issuer. The error must come from the transport and not be a MailError, which the
    // other tests get for failures in the mail dialogue.
    EXPECT_THROW(SMTPClient::send(message().build(), "tester@example.test", {"ann@example.test"}, "localhost",
                                  port("SMTP_TLS_PORT"), TransportSecurity::tls, "tester",
                                  Credential::password("tester-password")),
                 TransportError);
}

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "../../support/Eventually.h"
#include "net/MailError.h"
#include "platform/Text.h"
#include "smtp/SMTPClient.h"
#include "smtp/SMTPReply.h"

using namespace nimbra;

TEST(SMTPDotStuffing, Payloads) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\r\n.b\r\n", "a\r\n..b\r\n.\r\n"},
        {".start\r\n", "..start\r\n.\r\n"},
        {"no end", "no end\r\n.\r\n"},
        {"", "\r\n.\r\n"},
        {"x\n.y", "x\n..y\r\n.\r\n"},  // a bare LF starts a line too, and is left as it is
        {"a\r\n..\r\n", "a\r\n...\r\n.\r\n"},
        {"\r", "\r\r\n.\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(SMTPClient::dotStuffed(c.in), c.out) << c.in;
}

TEST(SMTPReplyLines, Parsing) {
    struct Case {
        std::string line;
        std::optional<int> code;
        std::string text;
        bool continues;
    } cases[] = {
        {"250-mail.example", 250, "mail.example", true},
        {"250 OK", 250, "OK", false},
        {"250", 250, "", false},
        {"354 Go ahead", 354, "Go ahead", false},
        {"25", std::nullopt, "", false},
        {"abc def", std::nullopt, "", false},
        {"2x0 no", std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        auto parsed = SMTPReply::parseLine(c.line);
        ASSERT_EQ(parsed.has_value(), c.code.has_value()) << c.line;
        if (!parsed) continue;
        EXPECT_EQ(parsed->code, *c.code);
        EXPECT_EQ(parsed->text, c.text);
        EXPECT_EQ(parsed->continues, c.continues);
    }
}

TEST(SMTPAuthMechanisms, FirstAuthLine) {
    EXPECT_EQ(SMTPClient::authMechanisms({"mx.example", "SIZE 1000", "auth plain Login", "AUTH XOAUTH2"}),
              (std::vector<std::string>{"PLAIN", "LOGIN"}));
    EXPECT_EQ(SMTPClient::authMechanisms({"AUTH=LOGIN"}), (std::vector<std::string>{"LOGIN"}));
    EXPECT_TRUE(SMTPClient::authMechanisms({"8BITMIME", "PIPELINING"}).empty());
    // The reply's first line names the server; a name that begins with "auth" is no AUTH line.
    EXPECT_TRUE(SMTPClient::authMechanisms({"authsmtp.example greets you", "8BITMIME"}).empty());

    struct Case {
        std::vector<std::string> lines;
        bool offers;
    } cases[] = {
        {{"mx.example", "SIZE 1000", "AUTH PLAIN LOGIN"}, true},
        {{"mx.example", "auth=login"}, true},
        {{"mx.example", "AUTH"}, true},
        {{"mx.example", "8BITMIME", "PIPELINING", "STARTTLS"}, false},
        {{"authsmtp.example", "AUTHENTICATED-RELAY"}, false},
        {{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(SMTPClient::offersAuth(c.lines), c.offers) << ::testing::PrintToString(c.lines);
}

TEST(SMTPEnvelope, UnsafeAddressesAreRefusedBeforeConnecting) {
    for (const std::string& bad : std::vector<std::string>{"", "a@b.c\r\nRCPT TO:<x@y.z>", "a b@c.d", "a@b.c>", "<a@b.c", std::string("a\0@b.c", 6),
                                  "a\t@b.c", "a@b.c\n"}) {
        EXPECT_FALSE(SMTPClient::isSafeEnvelopeAddress(bad));
        // Port 9 on a documentation address: a connection attempt would not give notConfigured.
        try {
            SMTPClient::send("m", "me@example.com", {"ok@example.com", bad}, "192.0.2.1", 9,
                             TransportSecurity::tls, "me", std::nullopt);
            ADD_FAILURE();
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::notConfigured);
        }
    }
    EXPECT_TRUE(SMTPClient::isSafeEnvelopeAddress("ann+tag@example.com"));
    try {
        SMTPClient::send("m", "me@example.com", {}, "192.0.2.1", 9, TransportSecurity::tls, "me", std::nullopt);
        FAIL();
    } catch (const MailError& e) {
        EXPECT_STREQ(e.what(), "Add at least one recipient.");
    }
}

namespace {

// A plain-text server that plays a script: for each line it reads it answers with the next
// canned reply. The final dot of a message gets `dataAnswer` (nothing at all when empty;
// none means the connection is closed instead). Records what the client wrote.
class ScriptedServer {
public:
    using Script = std::function<std::string(const std::string& received)>;

    ScriptedServer(std::string greeting, Script script, in_addr_t address = htonl(INADDR_LOOPBACK),
                   std::optional<std::string> dataAnswer = "250 queued\r\n")
        : greeting_(std::move(greeting)), script_(std::move(script)), dataAnswer_(std::move(dataAnswer)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 1) != 0)
            throw std::runtime_error("bind");
        socklen_t len = sizeof addr;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedServer() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int port() const { return port_; }
    std::string received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void serve() {
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        send(fd, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
        std::string pending;
        bool inData = false;
        char buffer[4096];
        for (;;) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                {
                    std::lock_guard lock(mutex_);
                    received_ += line + "\n";
                }
                // Message lines are not commands: only the final dot is answered.
                std::string answer;
                if (inData) {
                    if (line == ".") {
                        inData = false;
                        if (!dataAnswer_) {
                            close(fd);
                            return;
                        }
                        answer = *dataAnswer_;
                    }
                } else {
                    answer = script_(line);
                    inData = line == "DATA" && answer.rfind("354", 0) == 0;
                }
                if (!answer.empty()) send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
        }
        close(fd);
    }

    std::string greeting_;
    Script script_;
    std::optional<std::string> dataAnswer_;
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

std::string sendExpectingError(int port, const std::optional<Credential>& credential, const std::string& host = "127.0.0.1",
                               TransportSecurity security = TransportSecurity::none) {
    try {
        SMTPClient::send("Subject: x\r\n\r\nhi\r\n", "me@example.com", {"you@example.com"}, host, port, security, "me",
                         credential);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(sent)";
}

// Where `local` is an IPv4 address of this machine that is not loopback, when it has one.
std::optional<in_addr_t> nonLoopbackAddress() {
    std::optional<in_addr_t> local;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
            in_addr_t a = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
            if ((ntohl(a) >> 24) != 127) {
                local = a;
                break;
            }
        }
        freeifaddrs(list);
    }
    return local;
}

std::string addressText(in_addr_t address) {
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::string ordinaryServer(const std::string& line) {
    if (line.rfind("EHLO", 0) == 0) return "250-hello\r\n250 AUTH PLAIN\r\n";
    if (line == "DATA") return "354 go\r\n";
    if (line.rfind("AUTH", 0) == 0) return "235 ok\r\n";
    return "250 ok\r\n";
}

}  // namespace

TEST(SMTPDialogue, HostileAndRefusingServers) {
    {
        ScriptedServer server("554 no service here\r\n", ordinaryServer);
        EXPECT_EQ(sendExpectingError(server.port(), std::nullopt),
                  "The mail server refused the request: no service here");
    }
    {
        ScriptedServer server("220 " + std::string(10000, 'x') + "\r\n", ordinaryServer);
        const std::string error = sendExpectingError(server.port(), std::nullopt);
        EXPECT_EQ(error.rfind("Unexpected reply from the mail server", 0), 0u) << error;
    }
    {
        std::string flood;
        for (int i = 0; i < 2000; ++i) flood += "250-more\r\n";
        ScriptedServer server("220 hi\r\n", [&](const std::string& line) {
            return line.rfind("EHLO", 0) == 0 ? flood + "250 end\r\n" : ordinaryServer(line);
        });
        EXPECT_EQ(sendExpectingError(server.port(), std::nullopt),
                  "Unexpected reply from the mail server: a reply of more than 512 lines");
    }
    {
        ScriptedServer server("220 hi\r\n", [](const std::string& line) {
            return line.rfind("EHLO", 0) == 0 ? std::string("hello\r\n") : ordinaryServer(line);
        });
        EXPECT_EQ(sendExpectingError(server.port(), std::nullopt), "Unexpected reply from the mail server: hello");
    }
    {
        // A configured STARTTLS that the server refuses ends the submission before AUTH.
        ScriptedServer server("220 hi\r\n", [](const std::string& line) {
            return line == "STARTTLS" ? std::string("502 not here\r\n") : ordinaryServer(line);
        });
        EXPECT_EQ(sendExpectingError(server.port(), Credential::password("pw"), "127.0.0.1", TransportSecurity::startTLS),
                  "The mail server refused the request: not here");
        EXPECT_EQ(server.received().find("AUTH"), std::string::npos);
    }
}

TEST(SMTPDialogue, XOAUTH2ErrorChallengeIsAnsweredThenAuthFails) {
    ScriptedServer server("220 hi\r\n", [](const std::string& line) {
        if (line.rfind("AUTH XOAUTH2 ", 0) == 0) return std::string("334 eyJzdGF0dXMiOiI0MDEifQ==\r\n");
        if (line.empty()) return std::string("535 5.7.8 Username and Password not accepted\r\n");
        return ordinaryServer(line);
    });
    EXPECT_EQ(sendExpectingError(server.port(), Credential::oauthToken("tok")),
              "Sign-in failed: 5.7.8 Username and Password not accepted");
    EXPECT_NE(server.received().find("\n\n"), std::string::npos);  // the empty line was sent
}

TEST(SMTPDialogue, NoSecretOverPlainTextToAnotherHost) {
    const auto local = nonLoopbackAddress();
    if (!local) GTEST_SKIP() << "no non-loopback IPv4 address";
    ScriptedServer server("220 hi\r\n", ordinaryServer, *local);
    const std::string error = sendExpectingError(server.port(), Credential::password("secret"), addressText(*local));
    EXPECT_NE(error.find("isn't encrypted"), std::string::npos) << error;
    EXPECT_EQ(server.received().find("AUTH"), std::string::npos);
}

// A relay that needs no password offers no AUTH: the message goes without a sign-in, whatever
// credential the account has, and no secret is sent. A server that offers AUTH still gets it.
TEST(SMTPDialogue, ServerWithoutAuthGetsNoSignIn) {
    auto relay = [](const std::string& line) {
        if (line.rfind("EHLO", 0) == 0) return std::string("250-relay.example\r\n250-8BITMIME\r\n250 SIZE 1000\r\n");
        if (line.rfind("AUTH", 0) == 0) return std::string("500 5.5.1 Invalid command\r\n");
        return ordinaryServer(line);
    };
    const std::string dialogue = "EHLO [127.0.0.1]\nMAIL FROM:<me@example.com> SIZE=18\nRCPT TO:<you@example.com>\n"
                                 "DATA\nSubject: x\n\nhi\n.\nQUIT\n";
    for (const auto& credential : {std::optional<Credential>(Credential::password("pw")),
                                   std::optional<Credential>(Credential::oauthToken("tok")),
                                   std::optional<Credential>()}) {
        ScriptedServer server("220 hi\r\n", relay);
        EXPECT_EQ(sendExpectingError(server.port(), credential), "(sent)");
        EXPECT_EQ(server.received(), dialogue);
    }

    // Over plain text to another host too: nothing secret goes out, so nothing is refused.
    const auto local = nonLoopbackAddress();
    if (!local) GTEST_SKIP() << "no non-loopback IPv4 address";
    ScriptedServer server("220 hi\r\n", relay, *local);
    EXPECT_EQ(sendExpectingError(server.port(), Credential::password("secret"), addressText(*local)), "(sent)");
    EXPECT_EQ(server.received(), dialogue);
}

// One refused recipient stops the message before any of it goes, and the error names the
// address the server refused.
TEST(SMTPDialogue, ARefusedRecipientIsNamed) {
    struct Case {
        const char* refusal;
        const char* what;
    } cases[] = {
        {"550 5.1.1 <bob@example.com>: Recipient address rejected\r\n",
         "The mail server refused the request: the recipient bob@example.com (5.1.1 <bob@example.com>: Recipient "
         "address rejected)"},
        {"550-5.1.1 No such user\r\n550 5.1.1 Try another\r\n",
         "The mail server refused the request: the recipient bob@example.com (5.1.1 No such user 5.1.1 Try another)"},
        {"550\r\n", "The mail server refused the request: the recipient bob@example.com"},
    };
    for (const auto& c : cases) {
        ScriptedServer server("220 hi\r\n", [&](const std::string& line) {
            return line == "RCPT TO:<bob@example.com>" ? std::string(c.refusal) : ordinaryServer(line);
        });
        try {
            SMTPClient::send("Subject: x\r\n\r\nhi\r\n", "me@example.com",
                             {"ann@example.com", "bob@example.com", "cy@example.com"}, "127.0.0.1", server.port(),
                             TransportSecurity::none, "me", std::nullopt);
            ADD_FAILURE() << "sent";
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::commandFailed);
            EXPECT_STREQ(e.what(), c.what);
        }
        EXPECT_EQ(server.received(),
                  "EHLO [127.0.0.1]\nMAIL FROM:<me@example.com>\nRCPT TO:<ann@example.com>\nRCPT TO:<bob@example.com>\n");
    }
}

TEST(SMTPDialogue, PlainLoopbackSubmissionWithLogin) {
    ScriptedServer server("220 hi\r\n", [](const std::string& line) {
        if (line.rfind("EHLO", 0) == 0) return std::string("250-hello\r\n250 AUTH=LOGIN\r\n");
        if (line == "AUTH LOGIN" || line == "bWU=") return std::string("334 x\r\n");
        return ordinaryServer(line);
    });
    EXPECT_EQ(sendExpectingError(server.port(), Credential::password("pw")), "(sent)");
    EXPECT_EQ(server.received(),
              "EHLO [127.0.0.1]\nAUTH LOGIN\nbWU=\ncHc=\nMAIL FROM:<me@example.com>\nRCPT TO:<you@example.com>\n"
              "DATA\nSubject: x\n\nhi\n.\nQUIT\n");
}

// Once the whole message is out, the server may deliver it whatever becomes of its answer:
// only an answer that says no means it did not go.
// The caller hears of the final dot once the server has the rest of the message and before
// it has the dot, and of the acceptance only after the server's answer to it; a refused
// message is never heard of as accepted.
TEST(SMTPDialogue, TheCallerHearsOfTheFinalDotBeforeItGoes) {
    for (const char* answer : {"250 queued\r\n", "554 5.6.0 rejected\r\n"}) {
        ScriptedServer server("220 hi\r\n", ordinaryServer, htonl(INADDR_LOOPBACK), answer);
        std::vector<std::string> heard;
        auto dotArrived = [&] { return server.received().find("\n.\n") != std::string::npos; };
        SMTPClient::Progress progress;
        progress.beforeFinalDot = [&] {
            EXPECT_TRUE(nimbra::testing::eventually([&] { return server.received().find("\nhi\n") != std::string::npos; }));
            heard.push_back(dotArrived() ? "dot already there" : "before the dot");
        };
        progress.accepted = [&] { heard.push_back(dotArrived() ? "accepted after the dot" : "accepted before the dot"); };
        try {
            SMTPClient::send("Subject: x\r\n\r\nhi\r\n", "me@example.com", {"you@example.com"}, "127.0.0.1",
                             server.port(), TransportSecurity::none, "me", std::nullopt, {}, progress);
        } catch (const MailError&) {
        }
        std::vector<std::string> expected{"before the dot"};
        if (std::string(answer).rfind("250", 0) == 0) expected.push_back("accepted after the dot");
        EXPECT_EQ(heard, expected) << answer;
    }
}

TEST(SMTPDialogue, TheAnswerToTheWholeMessage) {
    const std::string unknown = MailError::outcomeUnknown("").what();
    struct Case {
        const char* name;
        std::optional<std::string> answer;
        std::string what;
    } cases[] = {
        {"accepted", "250 queued\r\n", "(sent)"},
        {"refused", "554 5.6.0 rejected\r\n", "The mail server refused the request: 5.6.0 rejected"},
        {"hung up", std::nullopt, unknown},
        {"not SMTP", "queued, thanks\r\n", unknown},
    };
    for (const Case& c : cases) {
        ScriptedServer server("220 hi\r\n", ordinaryServer, htonl(INADDR_LOOPBACK), c.answer);
        EXPECT_EQ(sendExpectingError(server.port(), std::nullopt), c.what) << c.name;
    }

    // A server that never answers: a stop ends the wait, and the outcome is still unknown.
    ScriptedServer silent("220 hi\r\n", ordinaryServer, htonl(INADDR_LOOPBACK), "");
    std::stop_source stop;
    std::jthread stopper([&] {
        nimbra::testing::eventually([&] { return silent.received().find("\n.\n") != std::string::npos; });
        stop.request_stop();
    });
    try {
        SMTPClient::send("Subject: x\r\n\r\nhi\r\n", "me@example.com", {"you@example.com"}, "127.0.0.1", silent.port(),
                         TransportSecurity::none, "me", std::nullopt, {}, {}, stop.get_token());
        ADD_FAILURE() << "sent";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::outcomeUnknown);
    }
}

// A server that announces the largest message it takes (SIZE) is not sent a larger one:
// the sender hears the server's limit before any of the message goes. One within the
// limit goes with its size, so a server can refuse it for this sender at once.
TEST(SMTPDialogue, TheServersSizeLimitIsKeptBeforeTheMessageGoes) {
    const std::string message = "Subject: x\r\n\r\n" + std::string(1'300'000, 'a') + "\r\n";  // 1,300,016 bytes
    const std::string tooLarge = "This message is too large for the mail server: it is 1.3 MB, and the server takes "
                                 "messages of up to ";
    struct Case {
        const char* sizeLine;
        std::string what;
        std::string mailFrom;  // the MAIL command, when the message goes that far
    } cases[] = {
        {"250 SIZE 1000000", tooLarge + "1 MB.", ""},
        {"250 size 1300015", tooLarge + "1.3 MB.", ""},
        {"250 SIZE 1300016", "(sent)", "MAIL FROM:<me@example.com> SIZE=1300016"},
        {"250 SIZE 0", "(sent)", "MAIL FROM:<me@example.com> SIZE=1300016"},  // no fixed limit
        {"250 SIZE", "(sent)", "MAIL FROM:<me@example.com> SIZE=1300016"},
        {"250 SIZES 10", "(sent)", "MAIL FROM:<me@example.com>"},  // not the SIZE extension
    };
    for (const Case& c : cases) {
        ScriptedServer server("220 hi\r\n", [&](const std::string& line) {
            return line.rfind("EHLO", 0) == 0 ? "250-hello\r\n" + std::string(c.sizeLine) + "\r\n" : ordinaryServer(line);
        });
        std::string what = "(sent)";
        try {
            SMTPClient::send(message, "me@example.com", {"you@example.com"}, "127.0.0.1", server.port(),
                             TransportSecurity::none, "me", std::nullopt);
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::notConfigured) << c.sizeLine;
            what = e.what();
        }
        EXPECT_EQ(what, c.what) << c.sizeLine;
        if (c.mailFrom.empty())
            EXPECT_EQ(server.received(), "EHLO [127.0.0.1]\n") << c.sizeLine;
        else
            EXPECT_EQ(server.received().rfind("EHLO [127.0.0.1]\n" + c.mailFrom + "\n", 0), 0u) << server.received();
    }

    // A server whose limit for this sender is lower refuses at MAIL: nothing of it goes.
    ScriptedServer refusing("220 hi\r\n", [](const std::string& line) {
        if (line.rfind("EHLO", 0) == 0) return std::string("250-hello\r\n250 SIZE 100000\r\n");
        if (line.rfind("MAIL", 0) == 0) return std::string("552 5.3.4 Message size exceeds fixed limit\r\n");
        return ordinaryServer(line);
    });
    EXPECT_EQ(sendExpectingError(refusing.port(), std::nullopt),
              "The mail server refused the request: 5.3.4 Message size exceeds fixed limit");
    EXPECT_EQ(refusing.received().find("DATA"), std::string::npos);
}

// A large message goes whole and dot-stuffed, however its lines fall on the pieces it is
// written in.
TEST(SMTPDialogue, ALargeMessageArrivesWholeAndDotStuffed) {
    std::string message = "Subject: big\r\n\r\n";
    for (int i = 0; message.size() < 300 * 1024; ++i)
        message += i % 7 == 0 ? "." + std::string(static_cast<std::size_t>(i % 500), 'x') + "\r\n"
                              : std::string(static_cast<std::size_t>(i % 3000), 'y') + "\r\n";
    message += std::string(200 * 1024, 'z');  // a last line longer than a piece, without its line end
    ScriptedServer server("220 hi\r\n", ordinaryServer);
    SMTPClient::send(message, "me@example.com", {"you@example.com"}, "127.0.0.1", server.port(),
                     TransportSecurity::none, "me", std::nullopt);
    const std::string received = server.received();
    const std::string stuffed = SMTPClient::dotStuffed(message);
    const auto start = received.find("DATA\n") + 5;
    // The server's record has LF for each CR LF it read.
    EXPECT_EQ(received.substr(start, received.size() - start - std::string("QUIT\n").size()),
              text::replaceAll(stuffed, "\r\n", "\n"));
}

// Wherever a piece of the message ends (before a line that starts with a dot or on that
// dot, between a CR and its LF, inside or after a line of a dot alone, at the very end of
// the message), the server reads the same bytes as the whole message stuffed at once: no
// dot left undoubled (a line of a dot alone would end the message there), none doubled
// that is not at a line start, no line end lost or added.
TEST(SMTPDialogue, APieceMayEndAnywhereInALine) {
    const std::string around[] = {"\r\n.dotted\r\n", "\r\n.\r\n", "\r\n..\r\n", "\r\nplain\r\n", "\n.bare\n"};
    for (const std::string& text : around) {
        for (std::size_t split = 0; split <= text.size(); ++split) {
            for (const bool last : {false, true}) {
                // Lines without a dot up to where the first piece leaves `split` bytes of the text.
                std::string message = "Subject: pieces\r\n\r\n";
                const std::size_t fill = SMTPClient::messagePiece - split;
                while (message.size() + 1000 <= fill) message += std::string(998, 'y') + "\r\n";
                message += std::string(fill - message.size(), 'y');
                message += text;
                if (!last) message += "after\r\n";
                const std::string trace = ::testing::PrintToString(text) + " split after " + std::to_string(split) +
                                          (last ? ", at the end" : "");
                ScriptedServer server("220 hi\r\n", ordinaryServer);
                SMTPClient::send(message, "me@example.com", {"you@example.com"}, "127.0.0.1", server.port(),
                                 TransportSecurity::none, "me", std::nullopt);
                const std::string received = server.received();
                const auto start = received.find("DATA\n") + 5;
                const auto end = received.rfind("QUIT\n");
                ASSERT_NE(end, std::string::npos) << trace << ": the dialogue went astray";
                EXPECT_EQ(received.substr(start, end - start),
                          text::replaceAll(SMTPClient::dotStuffed(message), "\r\n", "\n"))
                    << trace;
            }
        }
    }
}


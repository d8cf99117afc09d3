// Certificates that must not be trusted, a STARTTLS the server does not offer, and bytes a
// server pipelines after its STARTTLS reply.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "DovecotEnvironment.h"
#include "LoopbackServer.h"
#include "net/MailError.h"
#include "net/TransportError.h"

namespace nimbra {
namespace {

using testing::DovecotServer;
using testing::DovecotServers;

const DovecotServer& standard() { return *DovecotServers::shared().standard; }

// A plain TCP peer that can switch to TLS with a given certificate.
class TLSCapablePeer {
public:
    using Script = std::function<void(int fd, SSL_CTX* tls)>;

    TLSCapablePeer(const std::string& certFile, const std::string& keyFile, Script script) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(ctx_, certFile.c_str());
        SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM);
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            script(fd, ctx_);
            ::close(fd);
        });
    }
    ~TLSCapablePeer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        SSL_CTX_free(ctx_);
    }
    int port() const { return port_; }

private:
    SSL_CTX* ctx_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

void sendAll(int fd, const std::string& s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

std::string readPlainLine(int fd) {
    std::string line;
    char c;
    while (::recv(fd, &c, 1, 0) == 1) {
        line += c;
        if (line.ends_with("\r\n")) return line.substr(0, line.size() - 2);
    }
    return line;
}

TransportError::Kind transportErrorKind(const std::function<void()>& f) {
    try {
        f();
    } catch (const TransportError& e) {
        return e.kind();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "other error: " << e.what();
        return TransportError::Kind::io;
    }
    ADD_FAILURE() << "no error";
    return TransportError::Kind::io;
}

TEST(IMAPNegativeTest, UntrustedCertificateIsRefused) {
    for (auto security : {TransportSecurity::tls, TransportSecurity::startTLS}) {
        IMAPConnection connection("127.0.0.1", testing::portFor(standard(), security), security);  // no test CA
        EXPECT_EQ(transportErrorKind([&] { connection.connect(); }), TransportError::Kind::tls);
        EXPECT_THROW(connection.authenticate("tester", Credential::password("tester-password")), MailError);
    }
}

TEST(IMAPNegativeTest, CertificateForAnotherHostIsRefused) {
    TLSCapablePeer peer(standard().value("DOVECOT_OTHER_HOST_CERT"), standard().value("DOVECOT_OTHER_HOST_KEY"),
                        [](int fd, SSL_CTX* ctx) {
                            SSL* ssl = SSL_new(ctx);
                            SSL_set_fd(ssl, fd);
                            if (SSL_accept(ssl) == 1) {
                                const std::string greeting = "* OK [CAPABILITY IMAP4rev1] hi\r\n";
                                SSL_write(ssl, greeting.data(), static_cast<int>(greeting.size()));
                            }
                            SSL_free(ssl);
                        });
    IMAPConnection connection("127.0.0.1", peer.port(), TransportSecurity::tls, testing::trustingTestCA(standard()));
    EXPECT_EQ(transportErrorKind([&] { connection.connect(); }), TransportError::Kind::tls);
}

TEST(IMAPNegativeTest, NamedHostMustMatchToo) {
    // The same trusted server certificate is fine for "localhost", which it names.
    IMAPConnection good("localhost", standard().tlsPort(), TransportSecurity::tls, testing::trustingTestCA(standard()));
    EXPECT_NO_THROW(good.connect());
    good.close();
}

TEST(IMAPNegativeTest, AnEditedCAFileCountsFromTheNextConnection) {
    // Connections share what they learned from a CA file only while its contents stay the same.
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "edited-ca.pem";
    const auto write = [&](const std::string& source) {
        std::filesystem::copy_file(source, file, std::filesystem::copy_options::overwrite_existing);
    };
    TransportOptions options;
    options.extraCAFile = file.string();
    const auto connects = [&] {
        IMAPConnection connection("127.0.0.1", standard().tlsPort(), TransportSecurity::tls, options);
        try {
            connection.connect();
        } catch (const TransportError& e) {
            EXPECT_EQ(e.kind(), TransportError::Kind::tls) << e.what();
            return false;
        }
        connection.close();
        return true;
    };
    const std::string notTheCA = standard().value("DOVECOT_OTHER_HOST_CERT");
    write(notTheCA);
    EXPECT_FALSE(connects());
    write(standard().caFile());
    EXPECT_TRUE(connects());
    EXPECT_TRUE(connects());
    write(notTheCA);
    EXPECT_FALSE(connects());
    std::filesystem::remove(file);
    EXPECT_FALSE(connects());
}

TEST(IMAPNegativeTest, StartTLSNotOfferedFailsBeforeAnySecretIsSent) {
    std::vector<std::string> received;
    {
        TLSCapablePeer peer(standard().value("DOVECOT_OTHER_HOST_CERT"), standard().value("DOVECOT_OTHER_HOST_KEY"),
                            [&](int fd, SSL_CTX*) {
                                sendAll(fd, "* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] plain only\r\n");
                                for (std::string line; !(line = readPlainLine(fd)).empty();) {
                                    received.push_back(line);
                                    sendAll(fd, line.substr(0, line.find(' ')) + " BAD unknown command\r\n");
                                }
                            });
        IMAPConnection connection("127.0.0.1", peer.port(), TransportSecurity::startTLS, testing::trustingTestCA(standard()));
        try {
            connection.connect();
            ADD_FAILURE() << "connected without TLS";
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::commandFailed);
        }
        EXPECT_THROW(connection.authenticate("tester", Credential::password("secret")), MailError);
        connection.close();
    }  // the peer has seen everything once it is joined
    EXPECT_EQ(received, std::vector<std::string>{"A1 STARTTLS"});
}

TEST(IMAPNegativeTest, BytesPipelinedAfterStartTLSReplyAreNeverRead) {
    TLSCapablePeer peer(standard().value("DOVECOT_DIR") + "/server.crt", standard().value("DOVECOT_DIR") + "/server.key",
                        [](int fd, SSL_CTX* ctx) {
                            sendAll(fd, "* OK [CAPABILITY IMAP4rev1 STARTTLS] hi\r\n");
                            const std::string line = readPlainLine(fd);
                            // Reply and injected data in one segment, before the handshake.
                            sendAll(fd, "A1 OK Begin TLS\r\n* CAPABILITY IMAP4rev1 INJECTED\r\n");
                            SSL* ssl = SSL_new(ctx);
                            SSL_set_fd(ssl, fd);
                            if (SSL_accept(ssl) == 1) {
                                std::string command;
                                char c;
                                while (SSL_read(ssl, &c, 1) == 1) {
                                    command += c;
                                    if (!command.ends_with("\r\n")) continue;
                                    const std::string tag = command.substr(0, command.find(' '));
                                    const std::string reply = command.find("CAPABILITY") != std::string::npos
                                                                  ? "* CAPABILITY IMAP4rev1 GENUINE\r\n" + tag + " OK done\r\n"
                                                                  : tag + " OK done\r\n";
                                    SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                                    command.clear();
                                }
                            }
                            SSL_free(ssl);
                        });
    IMAPConnection connection("127.0.0.1", peer.port(), TransportSecurity::startTLS, testing::trustingTestCA(standard()));
    connection.connect();
    EXPECT_TRUE(connection.has("GENUINE"));
    EXPECT_FALSE(connection.has("INJECTED"));
    EXPECT_FALSE(connection.has("STARTTLS"));
    connection.noop();
    connection.close();
}

}  // namespace
}  // namespace nimbra

// The LOGIN command against the real Dovecot. Dovecot always advertises AUTH=PLAIN, which the
// client prefers, so a small line proxy in front of it hides that capability; the sign-in
// itself is Dovecot's. The proxy speaks TLS (implicit or after STARTTLS) with the test CA's
// server certificate and reaches Dovecot over implicit TLS.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "DovecotEnvironment.h"
#include "net/MailError.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

using testing::DovecotServer;
using testing::DovecotServers;

// One side of the proxy: a TLS stream, or a plain socket until STARTTLS.
class LineStream {
public:
    explicit LineStream(int fd) : fd_(fd) {}
    ~LineStream() {
        if (ssl_) SSL_free(ssl_);
    }
    void useTLS(SSL* ssl) { ssl_ = ssl; }
    bool readLine(std::string& line) {
        line.clear();
        char c;
        for (;;) {
            const int n = ssl_ ? SSL_read(ssl_, &c, 1) : static_cast<int>(::recv(fd_, &c, 1, 0));
            if (n != 1) return false;
            line += c;
            if (line.ends_with("\r\n")) return true;
        }
    }
    void write(const std::string& s) {
        if (ssl_) SSL_write(ssl_, s.data(), static_cast<int>(s.size()));
        else ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
    }

private:
    int fd_;
    SSL* ssl_ = nullptr;
};

std::string hidePlain(std::string line) { return text::replaceAll(line, " AUTH=PLAIN", ""); }

class HidingProxy {
public:
    HidingProxy(const DovecotServer& server, TransportSecurity clientSide) {
        serverCtx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(serverCtx_, (server.dir() + "/server.crt").c_str());
        SSL_CTX_use_PrivateKey_file(serverCtx_, (server.dir() + "/server.key").c_str(), SSL_FILETYPE_PEM);
        clientCtx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(clientCtx_, server.caFile().c_str(), nullptr);
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, upstreamPort = server.tlsPort(), clientSide] { serve(upstreamPort, clientSide); });
    }
    ~HidingProxy() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        SSL_CTX_free(serverCtx_);
        SSL_CTX_free(clientCtx_);
    }
    int port() const { return port_; }

private:
    void serve(int upstreamPort, TransportSecurity clientSide) {
        const int clientFd = ::accept(listener_, nullptr, nullptr);
        if (clientFd < 0) return;
        const int upstreamFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(upstreamPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(upstreamFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        {
            LineStream upstream(upstreamFd), client(clientFd);
            SSL* up = SSL_new(clientCtx_);
            SSL_set_fd(up, upstreamFd);
            SSL_connect(up);
            upstream.useTLS(up);
            auto acceptTLS = [&] {
                SSL* down = SSL_new(serverCtx_);
                SSL_set_fd(down, clientFd);
                SSL_accept(down);
                client.useTLS(down);
            };
            if (clientSide == TransportSecurity::tls) acceptTLS();
            std::string line;
            upstream.readLine(line);
            if (clientSide == TransportSecurity::startTLS) line = text::replaceAll(line, "] ", " STARTTLS] ");
            client.write(hidePlain(line));
            while (client.readLine(line)) {
                const std::string tag = line.substr(0, line.find(' '));
                if (line.find(" STARTTLS") != std::string::npos) {
                    client.write(tag + " OK Begin TLS negotiation now.\r\n");
                    acceptTLS();
                    continue;
                }
                upstream.write(line);
                std::string reply;
                while (upstream.readLine(reply)) {
                    client.write(hidePlain(reply));
                    if (reply.starts_with(tag + " ")) break;
                }
            }
        }
        ::close(upstreamFd);
        ::close(clientFd);
    }

    SSL_CTX* serverCtx_ = nullptr;
    SSL_CTX* clientCtx_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

class DovecotLogin : public ::testing::TestWithParam<TransportSecurity> {};

INSTANTIATE_TEST_SUITE_P(Both, DovecotLogin, ::testing::Values(TransportSecurity::startTLS, TransportSecurity::tls),
                         [](const auto& info) { return rawValue(info.param); });

TEST_P(DovecotLogin, SignInWithLoginCommand) {
    const DovecotServer& server = *DovecotServers::shared().standard;
    const std::string user = server.addUser();
    HidingProxy proxy(server, GetParam());
    IMAPConnection connection("127.0.0.1", proxy.port(), GetParam(), testing::trustingTestCA(server));
    connection.connect();
    EXPECT_FALSE(connection.has("AUTH=PLAIN"));
    connection.authenticate(user, Credential::password(DovecotServer::password()));
    EXPECT_TRUE(connection.isAuthenticated());
    EXPECT_TRUE(connection.has("IMAP4REV1"));
    connection.noop();
    connection.logout();
}

TEST_P(DovecotLogin, WrongPasswordWithLoginCommandIsAuthFailed) {
    const DovecotServer& server = *DovecotServers::shared().standard;
    HidingProxy proxy(server, GetParam());
    IMAPConnection connection("127.0.0.1", proxy.port(), GetParam(), testing::trustingTestCA(server));
    connection.connect();
    try {
        connection.authenticate(server.addUser(), Credential::password("not it"));
        ADD_FAILURE() << "signed in";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::authFailed);
    }
    connection.close();
}

}  // namespace
}  // namespace nimbra

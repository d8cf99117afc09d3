/*
 * Keeps one full and one reduced server alive for a whole test run and opens signed-in connections
 * to either. The environment fills the shared pair before the tests and empties it after them, so
 * a test may use the servers only in between. The helpers take the server as an argument, which
 * lets the same test body run against both.
 */
#pragma once
// The two Dovecot servers shared by the IMAP integration tests, and connections to them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "DovecotServer.h"
#include "imap/IMAPConnection.h"

namespace nimbra::testing {

struct DovecotServers {
    std::optional<DovecotServer> standard;
    std::optional<DovecotServer> lowered;  // no MOVE, UIDPLUS, LITERAL+, IDLE, CONDSTORE, SASL-IR

    static DovecotServers& shared() {
        static DovecotServers servers;
        return servers;
    }
};

class DovecotEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        auto& s = DovecotServers::shared();
        s.standard.emplace(DovecotServer::fromEnvironmentOrStart("TANDOR_DOVECOT_DIR", ""));
        s.lowered.emplace(DovecotServer::fromEnvironmentOrStart("TANDOR_DOVECOT_LOWERED_DIR", "--lowered"));
    }
    void TearDown() override {
        // Dropped here rather than left to static destruction, whose order against other statics
        // is harder to rely on.
        auto& s = DovecotServers::shared();
        s.standard.reset();
        s.lowered.reset();
    }
};

inline TransportOptions trustingTestCA(const DovecotServer& server) {
    TransportOptions options;
    options.extraCAFile = server.caFile();
    return options;
}

inline int portFor(const DovecotServer& server, TransportSecurity security) {
    return security == TransportSecurity::tls ? server.tlsPort() : server.starttlsPort();
}

// Connects before authenticating and hands over ownership of the connection.
inline std::unique_ptr<IMAPConnection> signedIn(const DovecotServer& server, TransportSecurity security, const std::string& user) {
    auto connection = std::make_unique<IMAPConnection>("127.0.0.1", portFor(server, security), security, trustingTestCA(server));
    connection->connect();
    connection->authenticate(user, Credential::password(DovecotServer::password()));
    return connection;
}

// The subject also forms the Message-ID, so equal subjects give equal IDs. Extra headers must end
// in CRLF, because the next header follows directly.
inline std::string makeMessage(const std::string& subject, const std::string& body, const std::string& extraHeaders = {}) {
    return "From: Alice <alice@example.com>\r\nTo: bob@example.com\r\nSubject: " + subject +
           "\r\nDate: Tue, 1 Jul 2003 10:52:37 +0200\r\nMessage-ID: <" + subject + "@example.com>\r\n" + extraHeaders +
           "X-Not-Fetched: yes\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body;
}

}  // namespace nimbra::testing

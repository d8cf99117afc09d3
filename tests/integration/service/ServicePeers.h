#pragma once
// The peers of the mail-service integration tests, started once per program: Dovecot
// (from the ctest fixture, or started here), the aiosmtpd submission server and a one-click
// HTTPS server. All three present certificates of Dovecot's test CA, so one CA file serves
// IMAP, SMTP and HTTPS.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "../../support/Eventually.h"
#include "ChildProcess.h"
#include "DovecotServer.h"
#include "platform/Base64.h"
#include "platform/Json.h"

namespace nimbra::testing {

class ServicePeers {
public:
    static ServicePeers& shared() {
        static ServicePeers peers;
        return peers;
    }

    DovecotServer dovecot = DovecotServer::fromEnvironmentOrStart("TANDOR_SERVICE_DOVECOT_DIR", "");
    std::filesystem::path dir = makeTempDir("tandor-service-peers");
    std::unique_ptr<ChildProcess> smtp;
    std::unique_ptr<ChildProcess> web;

    std::string caFile() const { return dovecot.caFile(); }
    int smtpPort() const { return smtp->port("SMTP_TLS_PORT"); }
    int webPort() const { return web->port("PORT"); }
    std::string webURL(const std::string& path) const {
        return "https://localhost:" + std::to_string(webPort()) + path;
    }

    // Every message the SMTP server accepted so far, oldest first.
    std::vector<json::Json> delivered() const {
        std::vector<json::Json> out;
        for (int n = 1;; ++n) {
            const auto path = dir / "spool/messages" / (std::to_string(n) + ".json");
            if (!std::filesystem::exists(path)) return out;
            // A record the server is still writing counts as not delivered yet.
            auto record = json::Json::parse(readFile(path), nullptr, false);
            if (record.is_discarded()) return out;
            out.push_back(std::move(record));
        }
    }
    static std::string data(const json::Json& record) {
        return base64::decode(record["data"].get<std::string>()).value_or("");
    }

    // Every request the HTTPS server saw so far.
    std::vector<json::Json> webRequests() const {
        std::vector<json::Json> out;
        std::ifstream in(dir / "web/requests.log");
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) out.push_back(json::Json::parse(line));
        return out;
    }

    ~ServicePeers() {
        smtp.reset();
        web.reset();
        std::filesystem::remove_all(dir);
    }

private:
    ServicePeers() {
        const std::string cert = dovecot.dir() + "/server.crt", key = dovecot.dir() + "/server.key";
        std::filesystem::create_directories(dir / "web");
        smtp = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/smtp-server.py",
            (dir / "spool").string(), cert, key});
        web = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", std::string(TANDOR_SERVICE_TESTS_DIR) + "/one_click_server.py", (dir / "web").string(),
            cert, key});
    }
};

}  // namespace nimbra::testing

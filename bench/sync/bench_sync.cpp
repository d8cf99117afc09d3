// bench_sync: header sync of a 20,000- and a 50,000-message inbox on a local Dovecot.
//
// For each size it prints the time until the first 50 inbox headers are stored, the time
// until every header is stored (first cycle plus the older-mail download), the time of one
// raw header FETCH of the whole mailbox on a bare connection, and the time mbsync takes to
// sync the same mailbox into a Maildir; then the ratios. Every contender meets the same
// server: once with its header cache filled by an unmeasured FETCH, once with that cache
// removed before each run. Dirty pages are written out before each measurement; each
// figure is the median of three rounds. It never fails.
//
//   bench_sync [rounds=3]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "DovecotServer.h"
#include "accounts/Keychain.h"
#include "imap/IMAPConnection.h"
#include "sync/AccountSession.h"

using namespace nimbra;
using Seconds = std::chrono::duration<double>;
namespace fs = std::filesystem;

namespace {

double since(std::chrono::steady_clock::time_point start) { return Seconds(std::chrono::steady_clock::now() - start).count(); }

struct Figures {
    double firstPage = -1;
    double complete = -1;
    double rawFetch = -1;
    double mbsync = -1;
};

// The median of the measured values of one figure over the rounds; -1 when none was measured.
double median(const std::vector<Figures>& rounds, double Figures::*figure) {
    std::vector<double> values;
    for (const Figures& f : rounds)
        if (f.*figure >= 0) values.push_back(f.*figure);
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double rawHeaderFetch(const testing::DovecotServer& server, const std::string& user, std::int64_t count) {
    TransportOptions options;
    options.extraCAFile = server.caFile();
    IMAPConnection connection("127.0.0.1", server.tlsPort(), TransportSecurity::tls, options);
    connection.connect();
    connection.authenticate(user, Credential::password(testing::DovecotServer::password()));
    connection.select("INBOX");
    const auto start = std::chrono::steady_clock::now();
    auto results = connection.fetchHeadersSequenceRange(1, count);
    const double elapsed = since(start);
    connection.logout();
    if (static_cast<std::int64_t>(results.size()) != count) std::cerr << "raw fetch returned " << results.size() << '\n';
    return elapsed;
}

void engineSync(const testing::DovecotServer& server, const std::string& user, std::int64_t count, Figures& figures) {
    const fs::path dir = fs::temp_directory_path() / ("tandor-bench-sync-" + user);
    fs::remove_all(dir);
    {
        auto store = std::make_shared<Store>(dir);
        Account account;
        account.id = "bench-" + user;
        account.email = user + "@example.com";
        account.username = user;
        account.server = {"127.0.0.1", server.tlsPort(), TransportSecurity::tls, "127.0.0.1", 1, TransportSecurity::tls};
        store->save(account);
        Keychain keychain = Keychain::inMemory();
        keychain.set(testing::DovecotServer::password(), account.passwordKey());
        SessionOptions options;
        options.extraCAFile = server.caFile();
        AccountSession session(account, store, keychain, Clock::system(), options);

        const auto start = std::chrono::steady_clock::now();
        session.start();
        const auto deadline = start + std::chrono::minutes(10);
        std::optional<std::int64_t> inboxID;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!inboxID)
                if (auto inbox = store->folder(account.id, FolderRole::inbox)) inboxID = inbox->id;
            // Counting reads the whole folder under the store's lock: do it only when the answer
            // can change a figure, so the probe does not slow the engine it measures.
            const bool downloadDone = !session.olderMailRunning() && !session.olderMailPending();
            const bool probe = inboxID && (figures.firstPage < 0 || downloadDone);
            const std::int64_t stored = probe ? static_cast<std::int64_t>(store->knownUIDs(*inboxID, 0).size()) : 0;
            if (figures.firstPage < 0 && stored >= 50) figures.firstPage = since(start);
            if (stored >= count && downloadDone) {
                figures.complete = since(start);
                break;
            }
            if (session.state().kind == SyncState::Kind::offline || session.state().kind == SyncState::Kind::authFailed) {
                std::cerr << "engine: " << session.state().message << '\n';
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        session.stop();
    }
    fs::remove_all(dir);
}

double mbsyncRun(const testing::DovecotServer& server, const std::string& user) {
    const fs::path dir = fs::temp_directory_path() / ("tandor-bench-mbsync-" + user);
    fs::remove_all(dir);
    fs::create_directories(dir / "mail");
    const fs::path config = dir / "mbsyncrc";
    // mbsync checks the certificate against a host name only, so it connects to localhost.
    // Per-message fsync off (a global option, so it comes first): the engine's store does
    // not sync every commit either, so both write at full speed.
    std::ofstream(config) << "FSync no\n\nIMAPAccount bench\nHost localhost\nPort " << server.tlsPort() << "\nUser " << user
                          << "\nPass " << testing::DovecotServer::password() << "\nSSLType IMAPS\nCertificateFile "
                          << server.caFile() << "\n\nIMAPStore remote\nAccount bench\n\nMaildirStore local\nPath "
                          << (dir / "mail").string() << "/\nInbox " << (dir / "mail" / "INBOX").string()
                          << "\n\nChannel bench\nFar :remote:\nNear :local:\nPatterns INBOX\nCreate Near\nSync Pull\n"
                          << "SyncState *\n";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(("mbsync -q -c " + config.string() + " bench >/dev/null 2>&1").c_str());
    const double elapsed = since(start);
    std::size_t files = 0;
    for (const char* sub : {"new", "cur"})
        if (fs::exists(dir / "mail" / "INBOX" / sub))
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "mail" / "INBOX" / sub)) ++files;
    if (files == 0) std::printf("  (mbsync stored no messages)\n");
    fs::remove_all(dir);
    if (status != 0) {
        std::cerr << "mbsync failed (status " << status << ")\n";
        return -1;
    }
    return elapsed;
}

void printRatio(const char* label, double a, double b) {
    if (a > 0 && b > 0) std::printf("  %-44s %8.2f\n", label, a / b);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    try {
        auto server = testing::DovecotServer::fromEnvironmentOrStart("TANDOR_DOVECOT_DIR", "");
        const bool haveMbsync = std::system("command -v mbsync >/dev/null 2>&1") == 0;
        for (std::int64_t count : {20000, 50000}) {
            const std::string user = server.addUser();
            const std::string fill = std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/fill-maildir " + server.dir() + " " +
                                     user + " INBOX " + std::to_string(count) + " --seen-every 3";
            if (std::system(fill.c_str()) != 0) {
                std::cerr << "could not fill the mailbox\n";
                return 0;
            }
            // Let Dovecot index the folder once, so no contender pays for it.
            server.doveadm("mailbox status -u " + user + " messages INBOX >/dev/null");
            const fs::path serverCache = fs::path(server.dir()) / "mail" / user / "Maildir" / "dovecot.index.cache";

            for (const bool warm : {true, false}) {
                // Warm: the server answers header fetches from its cache, as for a mailbox that
                // other clients have read. Cold: every contender meets a server that must read
                // the message files, as after a fresh delivery.
                auto prepare = [&] {
                    if (!warm) fs::remove(serverCache);
                    ::sync();
                };
                if (warm) rawHeaderFetch(server, user, count);  // fills the server's cache; not measured

                std::vector<Figures> measured;
                for (int round = 0; round < rounds; ++round) {
                    Figures figures;
                    prepare();
                    figures.rawFetch = rawHeaderFetch(server, user, count);
                    prepare();
                    engineSync(server, user, count, figures);
                    prepare();
                    if (haveMbsync) figures.mbsync = mbsyncRun(server, user);
                    std::printf("  round %d: first page %.3f s, complete %.3f s, raw FETCH %.3f s, mbsync %.3f s\n",
                                round + 1, figures.firstPage, figures.complete, figures.rawFetch, figures.mbsync);
                    measured.push_back(figures);
                }
                Figures figures;
                figures.firstPage = median(measured, &Figures::firstPage);
                figures.complete = median(measured, &Figures::complete);
                figures.rawFetch = median(measured, &Figures::rawFetch);
                figures.mbsync = median(measured, &Figures::mbsync);

                std::printf("inbox of %lld messages, server cache %s, median of %d rounds\n",
                            static_cast<long long>(count), warm ? "warm" : "cold", rounds);
                std::printf("  %-44s %8.3f s\n", "first 50 inbox headers stored", figures.firstPage);
                std::printf("  %-44s %8.3f s\n", "complete header sync", figures.complete);
                std::printf("  %-44s %8.3f s\n", "raw header FETCH of the whole mailbox", figures.rawFetch);
                if (haveMbsync)
                    std::printf("  %-44s %8.3f s\n", "mbsync full sync", figures.mbsync);
                else
                    std::printf("  mbsync not installed: comparison skipped\n");
                printRatio("complete header sync / raw header FETCH", figures.complete, figures.rawFetch);
                printRatio("complete header sync / mbsync", figures.complete, figures.mbsync);
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "bench_sync: " << e.what() << '\n';
    }
    return 0;
}

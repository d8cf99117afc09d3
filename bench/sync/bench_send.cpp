// bench_send: the memory a large message costs to send, beside the message's own size.
//
// A message with one attachment (45 MiB by default) is sent through an account session to
// the test SMTP server, and its Sent copy appended to a local Dovecot. It prints the
// message's size, then for building the message alone, for the send (build, staged copy,
// SMTP) and for the Sent copy's upload: the most heap the program held at once beyond what
// it held before (operator new counted), and the growth of the process's peak resident
// size; each also as a multiple of the message's size. It never fails.
//
//   bench_send [attachment MiB=45]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "../hostile/AllocationMeter.h"
#include "ChildProcess.h"
#include "DovecotServer.h"
#include "accounts/Keychain.h"
#include "mime/OutgoingMessage.h"
#include "sync/AccountSession.h"

using namespace nimbra;
namespace fs = std::filesystem;

namespace {

// The process's resident size and its peak since the last reset, in bytes.
std::size_t statusField(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name, 0) == 0) return std::stoull(line.substr(std::string(name).size())) * 1024;
    return 0;
}
// Starts a new peak resident size at the present one (Linux: "5" to clear_refs).
void resetResidentPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Peak {
    std::size_t heap = 0;      // most heap held at once beyond what was held at the start
    std::size_t resident = 0;  // growth of the peak resident size
};

template <typename Work>
Peak measure(Work&& work) {
    resetResidentPeak();
    const std::size_t residentBefore = statusField("VmRSS:");
    hostile::resetPeak();
    work();
    Peak peak;
    peak.heap = hostile::peakSinceReset();
    const std::size_t residentPeak = statusField("VmHWM:");
    peak.resident = residentPeak > residentBefore ? residentPeak - residentBefore : 0;
    return peak;
}

void report(const char* what, const Peak& peak, std::size_t messageSize) {
    const double mb = 1e6;
    std::printf("%-34s heap %7.1f MB (%4.2fx)   resident %7.1f MB (%4.2fx)\n", what, peak.heap / mb,
                static_cast<double>(peak.heap) / static_cast<double>(messageSize), peak.resident / mb,
                static_cast<double>(peak.resident) / static_cast<double>(messageSize));
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mebibytes = argc > 1 ? std::stoul(argv[1]) : 45;
    try {
        auto imap = testing::DovecotServer::fromEnvironmentOrStart("TANDOR_DOVECOT_DIR", "");
        const fs::path dir = fs::temp_directory_path() / ("tandor-bench-send-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        testing::ChildProcess smtp({"/usr/bin/python3", std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/smtp-server.py",
                                    (dir / "spool").string(), imap.dir() + "/server.crt", imap.dir() + "/server.key"});

        const std::string user = "tester";  // the one user both servers sign in
        auto store = std::make_shared<Store>(dir / "store");
        Account account;
        account.id = "bench-send";
        account.email = user + "@example.com";
        account.username = user;
        account.server = {"127.0.0.1", imap.tlsPort(), TransportSecurity::tls, "127.0.0.1",
                          smtp.port("SMTP_PLAIN_PORT"), TransportSecurity::none};
        store->save(account);
        Keychain keychain = Keychain::inMemory();
        keychain.set(testing::DovecotServer::password(), account.passwordKey());
        SessionOptions options;
        options.extraCAFile = imap.caFile();
        AccountSession session(account, store, keychain, Clock::system(), options);
        session.start();
        while (session.completedCycles() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));

        OutgoingMessage message(Address{"Tester", account.email});
        message.to = {Address{"Bob", "bob@example.com"}};
        message.subject = "A large attachment";
        message.text = "The scan is attached.";
        std::string data(mebibytes << 20, '\0');
        std::mt19937_64 random(7);
        for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
            const std::uint64_t word = random();
            std::memcpy(data.data() + i, &word, 8);
        }
        message.attachments.emplace_back("scan.bin", "application/octet-stream", std::move(data));

        std::size_t size = 0;
        const Peak built = measure([&] { size = message.build().size(); });
        std::printf("attachment %zu MiB, message %.1f MB\n", mebibytes, size / 1e6);
        report("building the message", built, size);
        const Peak sent = measure([&] { session.send(message); });
        report("sending (build, staged copy, SMTP)", sent, size);
        const Peak copied = measure([&] {
            while (store->nextOpDelay(account.id)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
        report("the Sent copy's upload", copied, size);
        session.stop();
        fs::remove_all(dir);
    } catch (const std::exception& e) {
        std::cerr << "bench_send: " << e.what() << '\n';
    }
    return 0;
}

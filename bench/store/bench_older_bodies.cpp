// A store whose bodies an earlier version kept: no digests, one raw file per account and
// Message-ID, and every other message filed in a second folder too. How long its first
// opening holds its caller (the window's thread, at the app's start), and the digests read
// from the files in the background afterwards, batch by batch as the mail engine reads
// them: the whole, and how long one batch holds the store. Prints figures; never fails.
//
//   bench_older_bodies [MESSAGES] [WORK DIRECTORY] [KEEP]   (default 100,000; a folder under /tmp)
//
// With KEEP, a copy of the older store as it was before its opening is left in that folder,
// to meet its first start in the app (NIMBRA_DATA_DIR=KEEP).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "SyntheticMail.h"
#include "platform/Crypto.h"
#include "store/Store.h"

namespace fs = std::filesystem;
using namespace nimbra;

namespace {

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The headers as a sync brings them, every other message in the archive as well, then the
// bodies as the earlier version left them.
void makeOlderStore(const fs::path& dir, std::size_t count) {
    const auto mail = bench::makeMail(count, 1'760'000'000);
    {
        Store store(dir);
        bench::storeSyntheticHeaders(store, bench::addSyntheticAccount(store), mail,
                                     [](std::size_t i) { return i % 2 == 0; });
    }
    // One file per Message-ID, and every row marked as having its body.
    Database db((dir / "nimbra.sqlite").string());
    for (const auto& m : mail) {
        const auto start = m.header.find("Message-ID: <") + 13;
        const std::string id = m.header.substr(start, m.header.find('>', start) - start);
        const std::string name = crypto::sha256Hex("A|" + id);
        fs::create_directories(dir / "messages" / name.substr(0, 2));
        std::ofstream(dir / "messages" / name.substr(0, 2) / (name + ".eml"), std::ios::binary) << m.header << m.body;
    }
    db.exec("UPDATE messages SET has_body = 1, files_indexed = 1, snippet = 'A few words';"
            "DROP INDEX messages_raw_digest; DROP INDEX messages_undigested;"
            "ALTER TABLE messages DROP COLUMN raw_digest; ALTER TABLE messages DROP COLUMN copy_of;"
            "PRAGMA user_version = 0;");
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100'000;
    fs::path root = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "bench-older-bodies";
    fs::remove_all(root);
    const fs::path dir = root / "store";
    makeOlderStore(dir, count);
    if (argc > 3) fs::copy(dir, argv[3], fs::copy_options::recursive);
    std::size_t rows = 0;
    {
        Database db((dir / "nimbra.sqlite").string());
        rows = static_cast<std::size_t>(
            db.query("SELECT COUNT(*) FROM messages", {}, [](const DBRow& row) { return row.integer(0); }).front());
    }
    std::printf("a store of %zu messages (%zu rows) whose bodies an earlier version kept, opened\n", count, rows);

    std::unique_ptr<Store> store;
    const double opening = secondsOf([&] { store = std::make_unique<Store>(dir); });
    std::printf("  %-46s %8.3f s\n", "held by the first opening", opening);

    // Batches of the size the mail engine reads, without its pauses between them.
    std::vector<double> batches;
    std::optional<std::int64_t> below = std::numeric_limits<std::int64_t>::max();
    const double whole = secondsOf([&] {
        for (;;) {
            std::optional<std::int64_t> next;
            batches.push_back(secondsOf([&] { next = store->digestStoredBodies(*below, 200); }));
            if (!next) break;
            below = next;
        }
    });
    std::sort(batches.begin(), batches.end());
    std::printf("  %-46s %8.2f s in %zu batches\n", "every digest read (pauses left out)", whole, batches.size());
    std::printf("  %-46s %8.1f ms, longest %.1f ms\n", "one batch of 200 rows (median)", batches[batches.size() / 2] * 1000,
                batches.back() * 1000);
    std::printf("  %-46s %8.3f s\n", "the second opening", secondsOf([&] {
                    store.reset();
                    store = std::make_unique<Store>(dir);
                }));
    store.reset();
    fs::remove_all(root);
    return 0;
}

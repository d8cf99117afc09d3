#pragma once
// Shared by the store tests: a temporary store directory, a settable clock, fetched
// header items built from a few fields, and counters of posted notifications.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../support/CommandOutput.h"
#include "../../support/FakeClock.h"
#include "model/Notifications.h"
#include "platform/NotificationCenter.h"
#include "store/Database.h"
#include "store/SearchTokenizer.h"
#include "store/Store.h"

// Test tables name only the fields a case is about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace nimbra::testing {

// A folder under /tmp removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "store-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Counts posts of one notification name while alive.
class PostCounter {
public:
    explicit PostCounter(std::string_view name)
        : registration_(NotificationCenter::defaultCenter(), std::string(name),
                        [this](const Notification&) { ++count_; }) {}
    int count() const { return count_.load(); }
    int take() { return count_.exchange(0); }

private:
    std::atomic<int> count_{0};
    ObserverRegistration registration_;
};

// The header fields a test cares about; empty fields are left out of the block.
struct Mail {
    std::string messageID;
    std::string subject = "Hello";
    std::string from = "Ann Example <ann@example.com>";
    std::string to = "Me <me@example.com>";
    std::string cc;
    std::string references;
    std::string inReplyTo;
    std::string extra;  // further header lines, each ending in "\r\n"
    double date = 1'700'000'000;
    std::vector<std::string> flags;
    std::int64_t size = 1000;  // RFC822.SIZE: copies of one message agree on it
};

// Runs SQL through the sqlite3 shell on a database file; returns its output without the
// final line breaks. The SQL is the test's own text.
inline std::string sqliteShell(const std::filesystem::path& database, const std::string& sql) {
    // Waits for the store's write lock like the store itself does, rather than failing at
    // once while a running session writes.
    const std::string command = "sqlite3 -batch -cmd '.timeout 5000' '" + database.string() + "' \"" + sql + "\" 2>&1";
    std::string out = testing::commandOutput(command);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

inline IMAPFetched fetched(std::uint32_t uid, const Mail& m) {
    std::string h;
    if (!m.messageID.empty()) h += "Message-ID: <" + m.messageID + ">\r\n";
    if (!m.subject.empty()) h += "Subject: " + m.subject + "\r\n";
    if (!m.from.empty()) h += "From: " + m.from + "\r\n";
    if (!m.to.empty()) h += "To: " + m.to + "\r\n";
    if (!m.cc.empty()) h += "Cc: " + m.cc + "\r\n";
    if (!m.references.empty()) h += "References: " + m.references + "\r\n";
    if (!m.inReplyTo.empty()) h += "In-Reply-To: " + m.inReplyTo + "\r\n";
    h += m.extra + "\r\n";
    IMAPFetched item;
    item.uid = uid;
    item.sequence = uid;
    item.flags = m.flags;
    item.internalDate = Date{m.date};
    item.size = m.size;
    item.header = h;
    return item;
}

inline Account account(std::string id, std::string email) {
    Account a;
    a.id = std::move(id);
    a.email = std::move(email);
    a.displayName = "Me";
    a.username = a.email;
    return a;
}

// A store on a temporary directory with one account "A" (me@example.com) and folders
// of the usual roles.
class StoreTest : public ::testing::Test {
protected:
    static constexpr double start = 1'700'000'000;

    void SetUp() override { open(); }

    void open() {
        store.reset();
        store = std::make_unique<Store>(dir.path(), clock);
        if (store->accounts().empty()) {
            store->save(account("A", "me@example.com"));
            store->syncFolders("A", {{"INBOX", "Inbox", FolderRole::inbox},
                                     {"Sent", "Sent", FolderRole::sent},
                                     {"Archive", "Archive", FolderRole::archive},
                                     {"All", "All Mail", FolderRole::all},
                                     {"Trash", "Trash", FolderRole::trash},
                                     {"Junk", "Junk", FolderRole::junk},
                                     {"Projects", "Projects", FolderRole::other}});
        }
    }

    Folder folder(FolderRole role, const std::string& accountID = "A") {
        auto f = store->folder(accountID, role);
        EXPECT_TRUE(f.has_value());
        return f.value_or(Folder{});
    }

    MessageSummary insert(FolderRole role, std::uint32_t uid, const Mail& m, const std::string& accountID = "A") {
        auto stored = store->insertHeaders(folder(role, accountID), {fetched(uid, m)});
        EXPECT_EQ(stored.size(), 1u);
        return stored.empty() ? MessageSummary{} : stored.front();
    }

    // The rows a conversation of account A shows, by row id, and its thread's count.
    std::vector<std::int64_t> cards(const std::string& threadKey) {
        std::vector<std::int64_t> out;
        for (const auto& m : store->conversation("A", threadKey)) out.push_back(m.id);
        return out;
    }
    std::int64_t counted(const std::string& threadKey) {
        return store->thread("A", threadKey).value_or(ThreadSummary{}).messageCount;
    }

    std::filesystem::path databasePath() const { return dir.path() / "nimbra.sqlite"; }

    // Runs SQL through the sqlite3 shell on the store's file; returns its output.
    std::string shell(const std::string& sql) const { return sqliteShell(databasePath(), sql); }

    // Runs one statement on the store's file through a connection that knows the search
    // index's tokenizer, which the sqlite3 shell does not; returns the first column of each
    // row, one row a line, as the shell prints it.
    std::string indexShell(const std::string& sql) const {
        Database database(databasePath().string());
        searchtokenizer::registerWith(database.connection());
        std::string out;
        database.each(sql, {}, [&](const DBRow& row) {
            if (!out.empty()) out += '\n';
            out += row.text(0);
        });
        return out;
    }

    TempDir dir;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(start);
    std::unique_ptr<Store> store;
};

}  // namespace nimbra::testing

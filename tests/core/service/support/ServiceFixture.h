/*
 * Before each test, SetUp builds a store with account A and its folders, then a service on top of
 * it. Tests put messages in with insert, get the matching thread from threadOf and pass that to
 * the service. The store and the service share one clock, so moving it moves time for both.
 * makeService may be called again to swap the poster; what is in the store stays.
 */
#pragma once
// A mail service over a real store in a temporary folder, a clock that moves only when the
// test says so and an in-memory keychain. No account session runs until a test starts
// the service; stored accounts point at a closed local port.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "../../../support/Eventually.h"
#include "../../store/StoreFixture.h"
#include "ManualClock.h"
#include "accounts/Keychain.h"
#include "mime/OutgoingMessage.h"
#include "net/MailError.h"
#include "sync/MailService.h"

namespace nimbra::testing {

inline Account unreachableAccount(std::string id, std::string email) {
    Account a = account(std::move(id), std::move(email));
    a.server = ServerConfig{"127.0.0.1", 1, TransportSecurity::tls, "127.0.0.1", 1, TransportSecurity::tls};
    return a;
}

class ServiceTest : public ::testing::Test {
protected:
    // Also the base for message dates: `start - 100` lies 100 seconds before the clock's first
    // reading.
    static constexpr double start = 1'700'000'000;
    static constexpr double undoWindow = 5;

    void SetUp() override {
        store = std::make_shared<Store>(dir.path(), clock);
        store->save(unreachableAccount("A", "me@example.com"));
        // Each role occurs once, so folder() can find a folder of this account by role alone.
        store->syncFolders("A", {{"INBOX", "Inbox", FolderRole::inbox},
                                 {"Sent", "Sent", FolderRole::sent},
                                 {"Archive", "Archive", FolderRole::archive},
                                 {"All", "All Mail", FolderRole::all},
                                 {"Trash", "Trash", FolderRole::trash},
                                 {"Junk", "Junk", FolderRole::junk},
                                 {"Projects", "Projects", FolderRole::other}});
        makeService();
    }

    void makeService(std::shared_ptr<const UnsubscribePoster> poster = nullptr) {
        // Destroys the old service before the new one is built. Plain assignment would construct
        // the new one first, and two services would briefly work on the same store.
        service.reset();
        MailServiceEnvironment environment;
        environment.clock = clock;
        environment.unsubscribePoster = std::move(poster);
        service = std::make_unique<MailService>(store, undoWindow, keychain, environment);
    }

    Folder folder(FolderRole role, const std::string& accountID = "A") {
        // A missing folder is recorded as a failure and the test goes on with an empty Folder,
        // since gtest's ASSERT macros can't be used in a function that returns a value.
        auto f = store->folder(accountID, role);
        EXPECT_TRUE(f.has_value());
        return f.value_or(Folder{});
    }

    MessageSummary insert(FolderRole role, std::uint32_t uid, const Mail& m, const std::string& accountID = "A") {
        auto stored = store->insertHeaders(folder(role, accountID), {fetched(uid, m)});
        EXPECT_EQ(stored.size(), 1u);
        return stored.empty() ? MessageSummary{} : stored.front();
    }

    ThreadSummary threadOf(const MessageSummary& m) {
        // When the store has no such thread, a summary with just the account ID and key is
        // returned, so a test can still call the service for it.
        return store->thread(m.accountID, m.threadKey).value_or(ThreadSummary{m.accountID, m.threadKey});
    }

    // The folder roles of the thread's visible copies, sorted by role.
    std::vector<FolderRole> visibleRoles(const MessageSummary& m) {
        std::vector<FolderRole> roles;
        // Gives one entry per copy, so a role with two copies appears twice.
        for (const auto& copy : store->allCopies(m.accountID, m.threadKey)) roles.push_back(copy.folderRole);
        std::sort(roles.begin(), roles.end());
        return roles;
    }

    OutgoingMessage outgoing(const std::string& subject = "Later") {
        OutgoingMessage m(Address{"Me", "me@example.com"});
        m.subject = subject;
        m.to = {{"Ann", "ann@example.com"}};
        m.cc = {{"", "carol@example.com"}};
        m.text = "See you";
        return m;
    }

    // Runs SQL on the database file directly, past the Store object, for states a test can't reach
    // or see through it.
    std::string shell(const std::string& sql) const { return sqliteShell(dir.path() / "nimbra.sqlite", sql); }

    // Members are destroyed in reverse order: the service first, then the store, and the folder
    // that holds the database last. Keep that order when adding members.
    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(start);
    Keychain keychain = Keychain::inMemory();
    std::shared_ptr<Store> store;
    std::unique_ptr<MailService> service;
};

}  // namespace nimbra::testing

// The sync engine's fixed rules: roles from a listing, the folders of a cycle and their
// order, flag windows and the loop's sleep.
#include <gtest/gtest.h>

#include "sync/AccountSession.h"
#include "sync/SyncRules.h"

using namespace nimbra;

namespace {

IMAPMailbox box(std::string path, std::vector<std::string> attributes = {}, std::optional<std::string> delimiter = "/") {
    return IMAPMailbox{path, path, std::move(delimiter), std::move(attributes)};
}

struct RoleCase {
    const char* name;
    std::vector<IMAPMailbox> listing;
    std::vector<Store::ListedMailbox> expected;
};

}  // namespace

TEST(AssignRoles, FollowsAttributesThenNamesFirstClaimantWins) {
    const std::vector<RoleCase> cases{
        {"special-use beats a plain name",
         {box("INBOX"), box("Sent Items", {"\\Sent"}), box("Sent")},
         {{"INBOX", "INBOX", FolderRole::inbox}, {"Sent Items", "Sent Items", FolderRole::sent}, {"Sent", "Sent", FolderRole::other}}},
        {"second trash attribute becomes other",
         {box("INBOX"), box("Bin", {"\\Trash"}), box("Deleted", {"\\Trash"})},
         {{"INBOX", "INBOX", FolderRole::inbox}, {"Bin", "Bin", FolderRole::trash}, {"Deleted", "Deleted", FolderRole::other}}},
        {"lower-case inbox and a nested drafts by last component",
         {box("inbox"), box("INBOX/Drafts")},
         {{"inbox", "inbox", FolderRole::inbox}, {"INBOX/Drafts", "INBOX/Drafts", FolderRole::drafts}}},
        {"other delimiter",
         {box("INBOX", {}, "."), box("INBOX.Spam", {}, ".")},
         {{"INBOX", "INBOX", FolderRole::inbox}, {"INBOX.Spam", "INBOX.Spam", FolderRole::junk}}},
        {"virtual views and non-selectable parents are left out, \\All becomes all",
         {box("INBOX"), box("[Gmail]", {"\\Noselect"}), box("[Gmail]/Starred", {"\\Flagged"}),
          box("[Gmail]/Important", {"\\IMPORTANT"}), box("[Gmail]/All Mail", {"\\All"}), box("Gone", {"\\NonExistent"})},
         {{"INBOX", "INBOX", FolderRole::inbox}, {"[Gmail]/All Mail", "[Gmail]/All Mail", FolderRole::all}}},
        {"attribute case does not matter; a name never gives all",
         {box("INBOX"), box("Junk Email", {"\\JUNK"}), box("All")},
         {{"INBOX", "INBOX", FolderRole::inbox}, {"Junk Email", "Junk Email", FolderRole::junk}, {"All", "All", FolderRole::other}}},
        {"a name cannot take a role an attribute took later in the listing",
         {box("INBOX"), box("Archive"), box("Old", {"\\Archive"})},
         {{"INBOX", "INBOX", FolderRole::inbox}, {"Archive", "Archive", FolderRole::other}, {"Old", "Old", FolderRole::archive}}},
    };
    for (const RoleCase& c : cases) EXPECT_EQ(AccountSession::assignRoles(c.listing), c.expected) << c.name;
}

TEST(SyncRules, FlagWindowPerRole) {
    const std::vector<std::pair<FolderRole, std::int64_t>> table{
        {FolderRole::inbox, 1000}, {FolderRole::sent, 400}, {FolderRole::drafts, 200}, {FolderRole::archive, 400},
        {FolderRole::all, 400},    {FolderRole::trash, 100}, {FolderRole::junk, 100}, {FolderRole::other, 400}};
    for (const auto& [role, window] : table) EXPECT_EQ(syncrules::flagWindow(role), window) << rawValue(role);
}

namespace {

Folder folder(std::int64_t id, FolderRole role, std::string path) {
    Folder f;
    f.id = id;
    f.role = role;
    f.path = std::move(path);
    return f;
}

std::vector<std::string> paths(const std::vector<Folder>& folders) {
    std::vector<std::string> out;
    for (const Folder& f : folders) out.push_back(f.path);
    return out;
}

}  // namespace

TEST(SyncRules, CycleFolderOrderAndPlainFolderChoice) {
    const Date now{1'000'000};
    const std::vector<Folder> plain{folder(1, FolderRole::inbox, "INBOX"), folder(2, FolderRole::trash, "Bin"),
                                    folder(3, FolderRole::other, "Lists"), folder(4, FolderRole::junk, "Junk"),
                                    folder(5, FolderRole::sent, "Sent"),  folder(6, FolderRole::drafts, "Drafts"),
                                    folder(7, FolderRole::archive, "Archive"), folder(8, FolderRole::other, "Bills")};
    EXPECT_EQ(paths(syncrules::foldersForCycle(plain, Provider::other, {}, now)),
              (std::vector<std::string>{"Sent", "Drafts", "Archive", "Lists", "Bills", "Junk", "Bin"}));

    // Gmail: labels only while looked at (1,800 s), and opened folders come first.
    std::map<std::int64_t, Date> watched{{8, Date{now.secondsSince1970 - 100}}, {3, Date{now.secondsSince1970 - 1800}}};
    EXPECT_EQ(paths(syncrules::foldersForCycle(plain, Provider::gmail, watched, now)),
              (std::vector<std::string>{"Bills", "Sent", "Drafts", "Archive", "Junk", "Bin"}));

    // Any account with an all-mail folder behaves the same.
    auto withAll = plain;
    withAll.push_back(folder(9, FolderRole::all, "All Mail"));
    EXPECT_EQ(paths(syncrules::foldersForCycle(withAll, Provider::other, {}, now)),
              (std::vector<std::string>{"Sent", "Drafts", "Archive", "All Mail", "Junk", "Bin"}));
}

TEST(SyncRules, LoopSleepChoice) {
    struct Case {
        const char* name;
        SyncState state;
        bool push;
        std::optional<double> due;
        int failures;
        double expected;
    };
    const std::vector<Case> cases{
        {"idle without push", SyncState::idle(), false, std::nullopt, 0, 60},
        {"idle with push", SyncState::idle(), true, std::nullopt, 0, 300},
        {"operation due in 5 s", SyncState::idle(), true, 5.0, 0, 5.05},
        {"overdue operation", SyncState::idle(), true, 0.0, 0, 0.05},
        {"operation due later than the interval", SyncState::idle(), false, 100.0, 0, 60},
        {"first failure", SyncState::offline("x"), false, std::nullopt, 1, 30},
        {"failing with an overdue operation does not storm", SyncState::offline("x"), true, 0.0, 1, 30},
        {"second failure backs off", SyncState::offline("x"), false, std::nullopt, 2, 60},
        {"refused sign-in backs off too", SyncState::authFailed("x"), false, 0.0, 3, 120},
        {"back-off is capped", SyncState::offline("x"), false, std::nullopt, 12, 300},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(syncrules::loopSleep(c.state, c.push, c.due, c.failures), c.expected) << c.name;
}

// The sync engine's fixed rules: roles from a listing, the folders of a cycle and their
// order, flag windows and the loop's sleep.
#include <gtest/gtest.h>

#include "imap/IMAPText.h"
#include "sync/AccountSession.h"
#include "sync/PersonalFolders.h"
#include "sync/SyncRules.h"

using namespace nimbra;

namespace {

// The path serves as the name too, which fits just plain ASCII names; a path with encoded
// characters needs its name decoded, as the dot helper further down does. The delimiter is
// optional because a server may report none.
IMAPMailbox box(std::string path, std::vector<std::string> attributes = {}, std::optional<std::string> delimiter = "/") {
    return IMAPMailbox{path, path, std::move(delimiter), std::move(attributes)};
}

// The expected list is compared whole with the result, so a row pins which mailboxes are kept,
// their order, and the path, shown name and role of each.
struct RoleCase {
    const char* name;
    std::vector<IMAPMailbox> listing;
    std::vector<Store::ListedMailbox> expected;
};

}  // namespace

// Roles go to attributes across the whole listing before any name is considered: "Archive" comes
// ahead of "Old" with \Archive and still ends up as other. Among mailboxes claiming the same role
// by attribute the earlier one gets it, and the loser stays in the result as other instead of
// being dropped. Results keep listing order.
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
        {"other delimiter: the name nests with /",
         {box("INBOX", {}, "."), box("INBOX.Spam", {}, ".")},
         {{"INBOX", "INBOX", FolderRole::inbox}, {"INBOX.Spam", "INBOX/Spam", FolderRole::junk}}},
        {"virtual views and non-selectable parents are left out, \\All becomes all",
         {box("INBOX"), box("[Gmail]", {"\\Noselect"}), box("[Gmail]/Starred", {"\\Flagged"}),
          box("[Gmail]/Important", {"\\IMPORTANT"}), box("[Gmail]/All Mail", {"\\All"}), box("Gone", {"\\NonExistent"})},
         {{"INBOX", "INBOX", FolderRole::inbox}, {"[Gmail]/All Mail", "[Gmail]/All Mail", FolderRole::all}}},
        {"attribute case does not matter; a name never gives all",
         {box("INBOX"), box("Junk Email", {"\\JUNK"}), box("All")},
         {{"INBOX", "INBOX", FolderRole::inbox}, {"Junk Email", "Junk Email", FolderRole::junk}, {"All", "All", FolderRole::other}}},
        {"INBOX listed again in other letter case is the same mailbox, kept once as spelled INBOX",
         {box("Inbox"), box("Sent"), box("INBOX"), box("inbox/Work")},
         {{"Sent", "Sent", FolderRole::sent}, {"INBOX", "INBOX", FolderRole::inbox},
          {"inbox/Work", "inbox/Work", FolderRole::other}}},
        {"without one spelled INBOX the first listed is kept",
         {box("inbox"), box("Inbox")},
         {{"inbox", "inbox", FolderRole::inbox}}},
        {"a name cannot take a role an attribute took later in the listing",
         {box("INBOX"), box("Archive"), box("Old", {"\\Archive"})},
         {{"INBOX", "INBOX", FolderRole::inbox}, {"Archive", "Archive", FolderRole::other}, {"Old", "Old", FolderRole::archive}}},
    };
    // No namespace is passed here, so no prefix is taken off and "INBOX.Spam" shows as
    // "INBOX/Spam". The row's name is printed because a failed EXPECT does not end the loop and
    // several rows may fail in one run.
    for (const RoleCase& c : cases) EXPECT_EQ(AccountSession::assignRoles(c.listing), c.expected) << c.name;
}

// The path must come through exactly as the server sent it, since it identifies the mailbox there;
// decoding, prefix removal and the change of separator touch the shown name alone.
// "INBOX.Projects.2026" keeps that path, loses "INBOX." and becomes "Projects/2026".
TEST(AssignRoles, NamesShowWithoutThePersonalPrefixAndNestWithSlash) {
    // The prefix includes its trailing separator. That is why "INBOX" itself does not match it and
    // keeps its name, while "INBOX.Sent" is cut to "Sent".
    const IMAPNamespace dotted{"INBOX.", "."};
    // Unlike box, this decodes the name from modified UTF-7, so "B&APw-cher" gets a name with a
    // real u-umlaut while its path stays encoded.
    auto dot = [](std::string path, std::vector<std::string> attributes = {}) {
        return IMAPMailbox{path, IMAPText::decodeModifiedUTF7(path), ".", std::move(attributes)};
    };
    // Each row brings its own namespace. A parent marked \Noselect disappears from the result but
    // its child still shows the parent's name. A path outside the prefix, such as "#shared.team",
    // loses nothing and just has its separator turned into a slash.
    const struct Case {
        const char* name;
        IMAPNamespace personal;
        std::vector<IMAPMailbox> listing;
        std::vector<Store::ListedMailbox> expected;
    } cases[] = {
        {"under INBOX. with the separator .",
         dotted,
         {dot("INBOX"), dot("INBOX.Sent"), dot("INBOX.Projects", {"\\Noselect"}), dot("INBOX.Projects.2026"),
          dot("INBOX.B&APw-cher und Caf&AOk-"), dot("INBOX.Archive")},
         {{"INBOX", "INBOX", FolderRole::inbox},
          {"INBOX.Sent", "Sent", FolderRole::sent},
          {"INBOX.Projects.2026", "Projects/2026", FolderRole::other},
          {"INBOX.B&APw-cher und Caf&AOk-", "B\u00fccher und Caf\u00e9", FolderRole::other},
          {"INBOX.Archive", "Archive", FolderRole::archive}}},
        {"a prefix in other letter case, and a folder outside the namespace",
         dotted,
         {dot("inbox"), dot("Inbox.Drafts"), dot("#shared.team")},
         {{"inbox", "inbox", FolderRole::inbox},
          {"Inbox.Drafts", "Drafts", FolderRole::drafts},
          {"#shared.team", "#shared/team", FolderRole::other}}},
        {"no prefix, the separator /: names as sent",
         {"", "/"},
         {box("INBOX"), box("INBOX/Drafts"), box("Lists/Work")},
         {{"INBOX", "INBOX", FolderRole::inbox},
          {"INBOX/Drafts", "INBOX/Drafts", FolderRole::drafts},
          {"Lists/Work", "Lists/Work", FolderRole::other}}},
    };
    for (const Case& c : cases) EXPECT_EQ(AccountSession::assignRoles(c.listing, c.personal), c.expected) << c.name;
}

// The prefix is inferred: it is "INBOX" plus the separator when the other folders all lie below
// INBOX, and empty as soon as one lies beside it. In the second row "Trash" alone decides that,
// although "INBOX/Sub" is nested.
TEST(PersonalFolders, NamespaceReadFromTheListingWithoutNamespaceCommand) {
    // Gives all mailboxes of a listing the same separator and no attributes, so the paths and the
    // separator are all there is to infer from. A null separator stands for a server without
    // nesting.
    auto listed = [](std::optional<std::string> delimiter, std::vector<std::string> paths) {
        std::vector<IMAPMailbox> listing;
        for (auto& path : paths) listing.push_back(IMAPMailbox{path, path, delimiter, {}});
        return listing;
    };
    const struct Case {
        const char* name;
        std::vector<IMAPMailbox> listing;
        IMAPNamespace expected;
        std::string sentPath;
    } cases[] = {
        {"every folder below INBOX", listed(".", {"INBOX", "INBOX.Trash", "INBOX.Drafts"}), {"INBOX.", "."}, "INBOX.Sent"},
        {"folders beside INBOX", listed("/", {"INBOX", "Trash", "INBOX/Sub"}), {"", "/"}, "Sent"},
        {"INBOX alone tells only the separator", listed(".", {"INBOX"}), {"", "."}, "Sent"},
        {"a flat server", listed(std::nullopt, {"INBOX", "Trash"}), {"", std::nullopt}, "Sent"},
    };
    for (const Case& c : cases) {
        // The inferred namespace is fed straight into path, which goes the opposite way from
        // assignRoles: it puts the prefix back, so "INBOX." and "Sent" give "INBOX.Sent".
        const IMAPNamespace personal = personalfolders::fromListing(c.listing);
        EXPECT_EQ(personal, c.expected) << c.name;
        EXPECT_EQ(personalfolders::path("Sent", personal), c.sentPath) << c.name;
    }
}

// A role missing from this table goes unchecked, so a new one needs a row of its own.
TEST(SyncRules, FlagWindowPerRole) {
    const std::vector<std::pair<FolderRole, std::int64_t>> table{
        {FolderRole::inbox, 1000}, {FolderRole::sent, 400}, {FolderRole::drafts, 200}, {FolderRole::archive, 400},
        {FolderRole::all, 400},    {FolderRole::trash, 100}, {FolderRole::junk, 100}, {FolderRole::other, 400}};
    for (const auto& [role, window] : table) EXPECT_EQ(syncrules::flagWindow(role), window) << rawValue(role);
}

namespace {

// Fields other than these three keep their defaults, so the expectations below rest on id, role
// and path alone.
Folder folder(std::int64_t id, FolderRole role, std::string path) {
    Folder f;
    f.id = id;
    f.role = role;
    f.path = std::move(path);
    return f;
}

// Reducing folders to their paths checks both choice and order, and makes a failure readable. It
// tells folders apart only while paths within a list are distinct.
std::vector<std::string> paths(const std::vector<Folder>& folders) {
    std::vector<std::string> out;
    for (const Folder& f : folders) out.push_back(f.path);
    return out;
}

}  // namespace

TEST(SyncRules, CycleFolderOrderAndPlainFolderChoice) {
    // The time is a fixed value handed to the rules, so the ages of watched folders below are
    // exact to the second.
    const Date now{1'000'000};
    // The input order differs from the expected one on purpose: trash is second here and must come
    // out last. "Lists" stays ahead of "Bills", which shows that plain folders are not sorted by
    // name.
    const std::vector<Folder> plain{folder(1, FolderRole::inbox, "INBOX"), folder(2, FolderRole::trash, "Bin"),
                                    folder(3, FolderRole::other, "Lists"), folder(4, FolderRole::junk, "Junk"),
                                    folder(5, FolderRole::sent, "Sent"),  folder(6, FolderRole::drafts, "Drafts"),
                                    folder(7, FolderRole::archive, "Archive"), folder(8, FolderRole::other, "Bills")};
    EXPECT_EQ(paths(syncrules::foldersForCycle(plain, Provider::other, {}, now)),
              (std::vector<std::string>{"Sent", "Drafts", "Archive", "Lists", "Bills", "Junk", "Bin"}));

    // Gmail: labels only while looked at (1,800 s), and opened folders come first.
    std::map<std::int64_t, Date> watched{{8, Date{now.secondsSince1970 - 100}}, {3, Date{now.secondsSince1970 - 1800}}};
    // Bills (id 8) was opened 100 s ago and leads the cycle. Lists (id 3) was opened exactly 1,800
    // s ago and is already out, so the limit itself no longer counts as watched.
    EXPECT_EQ(paths(syncrules::foldersForCycle(plain, Provider::gmail, watched, now)),
              (std::vector<std::string>{"Bills", "Sent", "Drafts", "Archive", "Junk", "Bin"}));

    // Any account with an all-mail folder behaves the same.
    auto withAll = plain;
    // Appended last, yet expected between Archive and Junk: its place comes from the role, not
    // from its position in the list.
    withAll.push_back(folder(9, FolderRole::all, "All Mail"));
    // Nothing is watched here, so Lists and Bills both drop out even though the provider is not
    // Gmail.
    EXPECT_EQ(paths(syncrules::foldersForCycle(withAll, Provider::other, {}, now)),
              (std::vector<std::string>{"Sent", "Drafts", "Archive", "All Mail", "Junk", "Bin"}));
}

// The older-mail download (headers, then texts for search) covers every folder a user
// searches: the main ones first, drafts, then the plain folders where cycles sync them;
// never the trash or junk.
TEST(SyncRules, OlderMailFoldersAndTheirOrder) {
    // A lower rank is downloaded earlier, and an empty one means the folder is not downloaded at
    // all. The two columns differ for the role other alone, which has rank 5 or none.
    const struct Case {
        FolderRole role;
        std::optional<int> plainSynced, plainNotSynced;
    } cases[] = {
        {FolderRole::inbox, 0, 0},   {FolderRole::sent, 1, 1},          {FolderRole::archive, 2, 2},
        {FolderRole::all, 3, 3},     {FolderRole::drafts, 4, 4},        {FolderRole::other, 5, std::nullopt},
        {FolderRole::trash, std::nullopt, std::nullopt}, {FolderRole::junk, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(syncrules::olderMailRank(c.role, true), c.plainSynced) << rawValue(c.role);
        EXPECT_EQ(syncrules::olderMailRank(c.role, false), c.plainNotSynced) << rawValue(c.role);
    }
    // Either condition is enough to turn plain folders off: the Gmail provider with no all-mail
    // folder listed, or an all-mail folder under another provider.
    const std::vector<Folder> plain{folder(1, FolderRole::inbox, "INBOX"), folder(3, FolderRole::other, "Lists")};
    EXPECT_TRUE(syncrules::syncsPlainFolders(plain, Provider::other));
    EXPECT_FALSE(syncrules::syncsPlainFolders(plain, Provider::gmail));
    auto withAll = plain;
    withAll.push_back(folder(9, FolderRole::all, "All Mail"));
    EXPECT_FALSE(syncrules::syncsPlainFolders(withAll, Provider::other));
}

// Two regimes are covered. While idle, the interval is 60 s, or 300 s with push, and a due
// operation can shorten it. After failures, neither push nor a due operation matters: an overdue
// one with push on still waits 30 s, otherwise it would drive a tight retry loop.
TEST(SyncRules, LoopSleepChoice) {
    struct Case {
        const char* name;
        SyncState state;
        bool push;
        std::optional<double> due;
        int failures;
        double expected;
    };
    // An idle sleep is the smaller of the interval and the due time plus 0.05 s: due in 5 s gives
    // 5.05, due in 100 s leaves 60. Failures start at 30 s and double: the second gives 60, the
    // third 120, and the twelfth would be 61,440 but is held at 300.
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
    // Sums such as 5 + 0.05 need not equal the written 5.05 to the last bit, so the comparison
    // allows for rounding.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(syncrules::loopSleep(c.state, c.push, c.due, c.failures), c.expected) << c.name;
}

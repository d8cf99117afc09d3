// The thread lists narrowed to their candidate threads give exactly what grouping every
// admitted message gives: checked against the plain grouped query, written out here, on
// a hand-made case and on random stores full of messages sharing a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "StoreFixture.h"
#include "store/Database.h"

namespace nimbra {
namespace {

using testing::Mail;
using testing::StoreTest;

class ThreadCandidates : public StoreTest {
protected:
    // The thread list as the plain grouped query orders it: (account, thread key, time).
    struct Row {
        std::string accountID, threadKey;
        double latest = 0;
        friend bool operator==(const Row&, const Row&) = default;
    };

    std::vector<Row> plainList(const MailboxScope& scope, std::optional<MailCategory> category, std::int64_t limit) {
        std::string inner = "m.hidden = 0";
        DBValues values;
        if (auto* role = std::get_if<MailboxScope::Role>(&scope.value)) {
            if (role->role == FolderRole::archive || role->role == FolderRole::all) {
                inner += " AND f.role IN ('archive', 'all')";
            } else {
                inner += " AND f.role = ?";
                values.push_back(rawValue(role->role));
                if (role->role == FolderRole::inbox) {
                    inner += " AND (m.snoozed_until IS NULL OR m.snoozed_until <= ?)";
                    values.push_back(DBValue::real(clock->now().secondsSince1970));
                }
            }
            if (role->accountID) {
                inner += " AND m.account_id = ?";
                values.push_back(*role->accountID);
            }
        } else if (auto* folder = std::get_if<MailboxScope::InFolder>(&scope.value)) {
            inner += " AND m.folder_id = ?";
            values.push_back(folder->folderID);
        } else {
            inner += " AND m.snoozed_until > ?";
            values.push_back(DBValue::real(clock->now().secondsSince1970));
        }
        std::string sql =
            "SELECT t.account_id, t.thread_key, t.latest FROM (SELECT m.account_id, m.thread_key, "
            "MAX(COALESCE(m.snoozed_until, m.date) + (m.uid % 1000) / 1000000.0) AS latest, m.category "
            "FROM messages m JOIN folders f ON f.id = m.folder_id WHERE " +
            inner + " GROUP BY m.account_id, m.thread_key) t";
        if (category) {
            sql += " WHERE t.category = ?";
            values.push_back(rawValue(*category));
        }
        sql += " ORDER BY t.latest DESC LIMIT ?";
        values.push_back(limit);
        Database database(databasePath().string());
        return database.query(sql, values, [](const DBRow& row) { return Row{row.text(0), row.text(1), row.real(2)}; });
    }

    std::vector<Row> storeList(const MailboxScope& scope, std::optional<MailCategory> category, std::int64_t limit) {
        std::vector<Row> out;
        for (const ThreadSummary& t : store->threads(scope, category, limit))
            out.push_back({t.accountID, t.threadKey, t.date.secondsSince1970});
        return out;
    }
};

const std::string automated = "List-Id: <news.example.com>\r\n";

TEST_F(ThreadCandidates, ASameSecondReplyOfAnotherCategoryDecidesTheThread) {
    // Thread X: an automated message and a personal reply in the same second; the
    // personal one has the larger UID and so represents the thread, but it was stored
    // first. Thread Y: an older automated message.
    insert(FolderRole::inbox, 3, {.messageID = "y@x", .extra = automated, .date = start - 3600});
    insert(FolderRole::inbox, 7, {.messageID = "x2@x", .references = "<x1@x>", .date = start});
    insert(FolderRole::inbox, 5, {.messageID = "x1@x", .extra = automated, .date = start});

    const auto inbox = MailboxScope::role(FolderRole::inbox);
    for (std::int64_t limit : {1, 2}) {
        EXPECT_EQ(storeList(inbox, MailCategory::updates, limit), plainList(inbox, MailCategory::updates, limit)) << limit;
        EXPECT_EQ(storeList(inbox, MailCategory::people, limit), plainList(inbox, MailCategory::people, limit)) << limit;
    }
    ASSERT_EQ(storeList(inbox, MailCategory::updates, 1).size(), 1u);
    EXPECT_EQ(storeList(inbox, MailCategory::updates, 1).front().threadKey, "y@x");
}

// Random stores: two accounts, every folder kind, threads spread over folders, dates on
// a few seconds (some a fraction of a millisecond apart), UIDs that reorder messages of
// one second, both categories within one thread, hidden copies and snoozes.
TEST_F(ThreadCandidates, NarrowedListsEqualThePlainGroupedQuery) {
    const FolderRole roles[] = {FolderRole::inbox, FolderRole::inbox, FolderRole::inbox, FolderRole::archive,
                                FolderRole::all, FolderRole::other};
    const double offsets[] = {0, 0, 0, 0.0003005, 0.0009995, 0.0015005};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        store.reset();
        std::filesystem::remove_all(dir.path());
        open();
        store->save(testing::account("B", "b@example.com"));
        store->syncFolders("B", {{"INBOX", "Inbox", FolderRole::inbox}, {"Archive", "Archive", FolderRole::archive}});
        std::mt19937 rng(seed);
        std::vector<std::string> roots;
        // UIDs unique in the store, so no two messages share a list time, and in another
        // order than the rows are stored in.
        std::vector<std::uint32_t> uids(999);
        std::iota(uids.begin(), uids.end(), 1u);
        std::shuffle(uids.begin(), uids.end(), rng);
        const int messages = 150 + static_cast<int>(rng() % 300);
        for (int i = 0; i < messages; ++i) {
            const std::string accountID = rng() % 5 == 0 ? "B" : "A";
            FolderRole role = roles[rng() % 6];
            if (accountID == "B" && role != FolderRole::inbox) role = FolderRole::archive;
            Mail m{.messageID = "m" + std::to_string(i) + "@x",
                   .date = start - static_cast<double>(rng() % 40) + offsets[rng() % 6]};
            if (!roots.empty() && rng() % 2 == 0) m.references = "<" + roots[rng() % roots.size()] + ">";
            else roots.push_back(m.messageID);
            if (rng() % 2 == 0) m.extra = automated;
            store->insertHeaders(folder(role, accountID), {testing::fetched(uids[i], m)});
        }
        for (int i = 0; i < 4; ++i)
            store->snooze("A", roots[rng() % roots.size()], Date{start + (i % 2 ? 1.0 : -1.0) * (5 + rng() % 30)});
        std::vector<std::int64_t> some;
        for (int i = 0; i < 6; ++i) some.push_back(1 + static_cast<std::int64_t>(rng() % messages));
        store->move(store->messages(some), FolderRole::trash, 60);

        const MailboxScope scopes[] = {MailboxScope::role(FolderRole::inbox), MailboxScope::role(FolderRole::inbox, "B"),
                                       MailboxScope::role(FolderRole::archive),
                                       MailboxScope::folder(folder(FolderRole::other).id), MailboxScope::snoozed()};
        for (const auto& scope : scopes)
            for (auto category : {std::optional<MailCategory>{}, std::optional<MailCategory>{MailCategory::people},
                                  std::optional<MailCategory>{MailCategory::updates}})
                for (std::int64_t limit : {1, 2, 3, 5, 8, 40}) {
                    EXPECT_EQ(storeList(scope, category, limit), plainList(scope, category, limit))
                        << "scope " << scope.value.index() << " category "
                        << (category ? rawValue(*category) : "any") << " limit " << limit;
                }
    }
}

}  // namespace
}  // namespace nimbra

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

#include "StoreFixture.h"

namespace nimbra {
namespace {

using testing::Mail;
using testing::StoreTest;

class StoreQueries : public StoreTest {
protected:
    // Thread keys of a list, in order.
    std::vector<std::string> keys(const std::vector<ThreadSummary>& list) {
        std::vector<std::string> out;
        for (const auto& t : list) out.push_back(t.threadKey);
        return out;
    }
    std::vector<std::string> list(const MailboxScope& scope, std::optional<MailCategory> category = std::nullopt) {
        return keys(store->threads(scope, category, 300));
    }
    // A message's bytes: copies of one message are stored with the same.
    static std::string raw(const std::string& messageID, const std::string& words = "Hello.") {
        return "From: ann@example.com\r\nMessage-ID: <" + messageID + ">\r\nSubject: Hello\r\n\r\n" + words + "\r\n";
    }
    // Stores one body for each of the rows: the copies of one message.
    void saveCopies(const std::vector<MessageSummary>& copies, const std::string& words = "Hello.") {
        for (const auto& m : copies) store->saveBody(m.id, raw(m.messageID, words));
    }
};

// One message per row of the admission table, each its own thread.
TEST_F(StoreQueries, EveryScopeAdmitsTheRowsItShould) {
    store->save(testing::account("B", "b@example.com"));
    store->syncFolders("B", {{"INBOX", "Inbox", FolderRole::inbox}});
    double t = start;
    auto add = [&](FolderRole role, const std::string& key, Mail m = {}, const std::string& account = "A") {
        static std::uint32_t uid = 0;
        m.messageID = key;
        m.date = (t += 60);
        return insert(role, ++uid, m, account);
    };
    add(FolderRole::inbox, "inbox");
    add(FolderRole::inbox, "inboxB", {}, "B");
    auto hidden = add(FolderRole::inbox, "hidden");
    store->move({hidden}, FolderRole::trash, 60);
    add(FolderRole::inbox, "snoozed");
    store->snooze("A", "snoozed", Date{start + 86400});
    add(FolderRole::inbox, "woken");
    store->snooze("A", "woken", Date{start - 10});
    add(FolderRole::inbox, "update", {.extra = "List-Id: <l.example>\r\n"});
    add(FolderRole::archive, "archived");
    add(FolderRole::all, "allmail");
    add(FolderRole::sent, "sent");
    add(FolderRole::trash, "trashed", {.flags = {"\\Flagged"}});
    add(FolderRole::junk, "junked");
    add(FolderRole::other, "project", {.flags = {"\\Flagged"}});
    add(FolderRole::inbox, "replyme");
    store->setTriage("A", "replyme", Triage{Triage::Label::needsReply, "asks", 90, {}}, Date{t});
    add(FolderRole::inbox, "todo");
    store->setTriage("A", "todo", Triage{Triage::Label::needsAction, "pay", 10, {}}, Date{t});

    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        MailboxScope scope;
        std::optional<MailCategory> category;
        V expected;
    };
    const Case cases[] = {
        {"inbox, all accounts", MailboxScope::role(FolderRole::inbox), {},
         {"todo", "replyme", "update", "inboxB", "inbox", "woken"}},
        {"inbox of A", MailboxScope::role(FolderRole::inbox, "A"), {}, {"todo", "replyme", "update", "inbox", "woken"}},
        {"inbox people", MailboxScope::role(FolderRole::inbox, "A"), MailCategory::people, {"todo", "replyme", "inbox", "woken"}},
        {"inbox updates", MailboxScope::role(FolderRole::inbox), MailCategory::updates, {"update"}},
        {"archive covers all mail", MailboxScope::role(FolderRole::archive), {}, {"allmail", "archived"}},
        {"all covers archive", MailboxScope::role(FolderRole::all, "A"), {}, {"allmail", "archived"}},
        {"sent", MailboxScope::role(FolderRole::sent), {}, {"sent"}},
        {"trash", MailboxScope::role(FolderRole::trash), {}, {"trashed"}},
        {"junk", MailboxScope::role(FolderRole::junk), {}, {"junked"}},
        {"folder", MailboxScope::folder(folder(FolderRole::other).id), {}, {"project"}},
        {"trash folder", MailboxScope::folder(folder(FolderRole::trash).id), {}, {"trashed"}},
        {"flagged leaves out trash", MailboxScope::flagged(), {}, {"project"}},
        {"flagged of B", MailboxScope::flagged("B"), {}, {}},
        {"snoozed", MailboxScope::snoozed(), {}, {"snoozed"}},
        {"needs reply by priority", MailboxScope::needsReply(), {}, {"replyme", "todo"}},
    };
    for (const Case& c : cases) EXPECT_EQ(list(c.scope, c.category), c.expected) << c.name;

    EXPECT_EQ(store->unreadCounts(), (std::map<std::string, std::int64_t>{{"A", 5}, {"B", 1}}));
    EXPECT_FALSE(store->thread("A", "hidden"));
    EXPECT_FALSE(store->thread("A", "trashed"));
    EXPECT_TRUE(store->thread("A", "snoozed"));
    EXPECT_EQ(store->allCopies("A", "hidden").size(), 0u);
    EXPECT_EQ(store->messages({hidden.id}).size(), 1u);

    // The woken thread sorts by its wake time... which lies before everything else here;
    // once it is woken later than the newest mail it leads the inbox.
    store->snooze("A", "woken", Date{t + 5});
    clock->set(t + 10);
    EXPECT_EQ(list(MailboxScope::role(FolderRole::inbox, "A")).front(), "woken");
}

TEST_F(StoreQueries, CountsCoverOnlyTheAdmittedCopies) {
    // One message in the archive and in "all", unread: counted once, unread twice.
    saveCopies({insert(FolderRole::archive, 1, {.messageID = "m@x"}), insert(FolderRole::all, 1, {.messageID = "m@x"})});
    auto archive = store->threads(MailboxScope::role(FolderRole::archive), std::nullopt, 10);
    ASSERT_EQ(archive.size(), 1u);
    EXPECT_EQ(archive[0].messageCount, 1);
    EXPECT_EQ(archive[0].unreadCount, 2);
    // A thread in inbox and archive shows in both with one message each.
    insert(FolderRole::inbox, 2, {.messageID = "r@x", .references = "<m@x>"});
    auto inbox = store->threads(MailboxScope::role(FolderRole::inbox), std::nullopt, 10);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].messageCount, 1);
    // Three unread inbox messages of one thread count as one unread thread.
    insert(FolderRole::inbox, 3, {.messageID = "r2@x", .references = "<m@x>"});
    insert(FolderRole::inbox, 4, {.messageID = "r3@x", .references = "<m@x>"});
    EXPECT_EQ(store->unreadCounts().at("A"), 1);
}

TEST_F(StoreQueries, TheNewestMessageRepresentsTheThread) {
    insert(FolderRole::inbox, 1001, {.messageID = "a@x", .subject = "First", .date = start});
    insert(FolderRole::inbox, 1002, {.messageID = "b@x", .subject = "Second, same time", .references = "<a@x>", .date = start});
    insert(FolderRole::inbox, 3, {.messageID = "c@x", .subject = "Older", .references = "<a@x>", .date = start - 5});
    auto t = store->thread("A", "a@x");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->subject, "Second, same time");  // higher UID modulo 1000 wins the tie
    EXPECT_EQ(t->messageCount, 3);
    EXPECT_NEAR(t->date.secondsSince1970, start + 0.000002, 1e-7);
}

TEST_F(StoreQueries, SnoozedListOrdersByWakeTime) {
    for (std::uint32_t i = 1; i <= 3; ++i) {
        std::string key = "s" + std::to_string(i) + "@x";
        insert(FolderRole::inbox, i, {.messageID = key});
        store->snooze("A", key, Date{start + 1000.0 * (i == 2 ? 5 : i)});
    }
    EXPECT_EQ(list(MailboxScope::snoozed()), (std::vector<std::string>{"s2@x", "s3@x", "s1@x"}));
}

TEST_F(StoreQueries, ConversationKeepsOneCopyPerMessageByRole) {
    saveCopies({insert(FolderRole::archive, 1, {.messageID = "m1@x", .date = start}),
                insert(FolderRole::inbox, 1, {.messageID = "m1@x", .date = start + 1})});
    saveCopies({insert(FolderRole::all, 2, {.messageID = "m2@x", .references = "<m1@x>", .date = start + 2}),
                insert(FolderRole::sent, 2, {.messageID = "m2@x", .references = "<m1@x>", .date = start + 2})});
    insert(FolderRole::other, 3, {.references = "<m1@x>", .date = start + 3});  // no Message-ID: its own group
    insert(FolderRole::all, 4, {.references = "<m1@x>", .date = start + 4});
    insert(FolderRole::trash, 5, {.messageID = "m3@x", .references = "<m1@x>", .date = start + 5});

    struct Expect {
        FolderRole role;
        std::string messageID;
    };
    auto check = [&](bool includeDeleted, const std::vector<Expect>& expected) {
        auto copies = store->conversation("A", "m1@x", includeDeleted);
        ASSERT_EQ(copies.size(), expected.size());
        for (std::size_t i = 0; i < copies.size(); ++i) {
            EXPECT_EQ(copies[i].folderRole, expected[i].role) << i;
            EXPECT_EQ(copies[i].messageID, expected[i].messageID) << i;
        }
    };
    check(false, {{FolderRole::inbox, "m1@x"}, {FolderRole::sent, "m2@x"}, {FolderRole::other, ""}, {FolderRole::all, ""}});
    check(true, {{FolderRole::inbox, "m1@x"}, {FolderRole::sent, "m2@x"}, {FolderRole::other, ""}, {FolderRole::all, ""},
                 {FolderRole::trash, "m3@x"}});

    insert(FolderRole::trash, 9, {.messageID = "only@x"});
    EXPECT_TRUE(store->conversation("A", "only@x").empty());
    EXPECT_EQ(store->conversation("A", "only@x", true).size(), 1u);
}

// Messages that share a Message-ID are not copies of one another (office scanners and bulk
// senders give every mail the same one, and a resent copy with changes keeps it): each
// stays in its conversation with its own text and is found by its own words. Only the same
// bytes make copies, so each row is its own message until its body is stored.
TEST_F(StoreQueries, MessagesThatShareAMessageIDStayApart) {
    const std::string id = "scan@office";
    auto scan = [&](const std::string& words) {
        return "From: scanner@office.example\r\nMessage-ID: <" + id + ">\r\nSubject: Scan\r\n\r\n" + words + "\r\n";
    };
    auto invoice = insert(FolderRole::inbox, 1, {.messageID = id, .subject = "Scan", .date = start, .size = 5000});
    auto invoiceFiled = insert(FolderRole::archive, 1, {.messageID = id, .subject = "Scan", .date = start, .size = 5000});
    auto lease = insert(FolderRole::inbox, 2, {.messageID = id, .subject = "Scan", .date = start + 60, .size = 7000});
    // Filed elsewhere at the invoice's size, with other words of the same length.
    auto warranty = insert(FolderRole::other, 3, {.messageID = id, .subject = "Scan", .date = start + 120, .size = 5000});
    EXPECT_EQ(cards(id), (std::vector<std::int64_t>{invoice.id, invoiceFiled.id, lease.id, warranty.id}));
    EXPECT_EQ(counted(id), 4);

    store->saveBody(invoice.id, scan("Invoice seventeen"));
    store->saveBody(invoiceFiled.id, scan("Invoice seventeen"));
    store->saveBody(lease.id, scan("Lease renewal"));
    store->saveBody(warranty.id, scan("Warranty card 17"));
    EXPECT_EQ(cards(id), (std::vector<std::int64_t>{invoice.id, lease.id, warranty.id}));
    EXPECT_EQ(counted(id), 3);
    struct Own {
        const char* word;
        MessageSummary message;
        const char* text;
    };
    for (const Own& own : {Own{"invoice", invoice, "Invoice seventeen"}, Own{"lease", lease, "Lease renewal"},
                           Own{"warranty", warranty, "Warranty card 17"}}) {
        SCOPED_TRACE(own.word);
        const auto found = store->search(own.word, 10);
        ASSERT_EQ(found.size(), 1u);
        const auto shown = cards(found[0].threadKey);
        EXPECT_TRUE(std::count(shown.begin(), shown.end(), own.message.id));
        EXPECT_EQ(store->rawMessage(own.message), scan(own.text));
    }
}

// Two messages of one folder are two messages on the server, however alike they are: an
// office scanner gives every mail one Message-ID, and a server may hold the same bytes
// twice. Neither the conversation nor the thread's count takes one for a copy of the
// other, while a copy filed in another folder still shows as one card with its original.
TEST_F(StoreQueries, TwoMessagesOfOneFolderAreNeverOneCard) {
    struct Case {
        const char* name;
        std::int64_t size;
        const char* firstWords;
        const char* secondWords;
    };
    double at = start;
    std::uint32_t uid = 0;
    for (const Case& c : {Case{"no size named", 0, "first scan", "second scan"},
                          Case{"the same size", 4'889'106, "first scan", "other scan"},
                          Case{"the same bytes twice", 4'889'106, "one scan", "one scan"}}) {
        SCOPED_TRACE(c.name);
        const std::string id = std::string("copy-") + std::to_string(uid) + "@office.example";
        const Mail mail{.messageID = id, .subject = "scan", .from = "Copier <copier@office.example>", .size = c.size};
        auto first = mail, second = mail;
        first.date = at += 60;
        second.date = at += 60;
        const auto firstRow = insert(FolderRole::other, ++uid, first);
        const auto secondRow = insert(FolderRole::other, ++uid, second);
        auto listed = [&] {
            for (const auto& t : store->threads(MailboxScope::folder(firstRow.folderID), std::nullopt, 100))
                if (t.threadKey == id) {
                    EXPECT_EQ(t.messageCount, counted(id));
                    return t.messageCount;
                }
            return std::int64_t{-1};
        };
        EXPECT_EQ(cards(id), (std::vector<std::int64_t>{firstRow.id, secondRow.id}));
        EXPECT_EQ(listed(), 2);
        store->saveBody(firstRow.id, raw(id, c.firstWords));
        store->saveBody(secondRow.id, raw(id, c.secondWords));
        EXPECT_EQ(cards(id), (std::vector<std::int64_t>{firstRow.id, secondRow.id}));
        EXPECT_EQ(listed(), 2);

        // The first one filed in the archive too: still two messages, the archived copy (of
        // the better folder) standing for the first.
        const auto filed = insert(FolderRole::archive, uid, first);
        store->saveBody(filed.id, raw(id, c.firstWords));
        EXPECT_EQ(cards(id), (std::vector<std::int64_t>{filed.id, secondRow.id}));
        EXPECT_EQ(listed(), 2);
    }
}

// Only the same bytes make copies, so the cards of a conversation and every count agree
// at each step: a copy whose body is not stored yet is a message of its own until it is,
// and a copy whose stored body turns out other leaves its message while the copies it
// stood for stay one.
TEST_F(StoreQueries, CopiesAreOneMessageOnceTheirBytesMatch) {
    const std::string id = "minutes@x";
    const auto inboxCopy = insert(FolderRole::inbox, 1, {.messageID = id, .date = start});
    const auto archived = insert(FolderRole::archive, 1, {.messageID = id, .date = start + 1});
    const auto filed = insert(FolderRole::all, 1, {.messageID = id, .date = start + 2});
    using Ids = std::vector<std::int64_t>;
    struct Step {
        const char* name;
        std::function<void()> act;
        Ids cards;
    };
    const Step steps[] = {
        {"headers only", [] {}, {inboxCopy.id, archived.id, filed.id}},
        {"the inbox copy's body", [&] { saveCopies({inboxCopy}); }, {inboxCopy.id, archived.id, filed.id}},
        {"the archived copy's, the same", [&] { saveCopies({archived}); }, {inboxCopy.id, filed.id}},
        {"the third, the same", [&] { saveCopies({filed}); }, {inboxCopy.id}},
        {"the inbox copy's again, other", [&] { saveCopies({inboxCopy}, "Other words."); }, {inboxCopy.id, archived.id}},
        {"the archived one's, other too", [&] { saveCopies({archived}, "Other words."); }, {inboxCopy.id, filed.id}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(cards(id), step.cards);
        EXPECT_EQ(counted(id), static_cast<std::int64_t>(step.cards.size()));
        const auto archive = store->threads(MailboxScope::role(FolderRole::archive), std::nullopt, 10);
        ASSERT_EQ(archive.size(), 1u);
        const auto copies = store->allCopies("A", id);
        EXPECT_EQ(archive[0].messageCount, copies[1].isCopyOf(copies[2]) ? 1 : 2);
    }
}

// The store is shared by the sync engine and the window: concurrent writers and readers
// each see whole transactions.
TEST_F(StoreQueries, ConcurrentCallersSeeWholeBatches) {
    auto inbox = folder(FolderRole::inbox);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::uint32_t batch = 0; batch < 40; ++batch) {
            std::vector<IMAPFetched> items;
            for (std::uint32_t i = 0; i < 10; ++i)
                items.push_back(testing::fetched(batch * 10 + i + 1, {.messageID = "b" + std::to_string(batch) + "-" + std::to_string(i)}));
            store->insertHeaders(inbox, items);
        }
        done = true;
    });
    std::vector<std::thread> readers;
    std::atomic<int> torn{0};
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done) {
                auto threads = store->threads(MailboxScope::role(FolderRole::inbox), std::nullopt, 1000);
                if (threads.size() % 10 != 0) ++torn;
                store->search("hello", 5);
                store->unreadCounts();
            }
        });
    writer.join();
    for (auto& r : readers) r.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(store->threads(MailboxScope::role(FolderRole::inbox), std::nullopt, 1000).size(), 400u);
}

}  // namespace
}  // namespace nimbra

namespace nimbra {
namespace {

// A short list is the head of the long one, whatever the scope, category and limit:
// threads spread over folders and accounts, pages of more than 512 messages, snoozes
// past and future, hidden copies and messages with equal times.
TEST_F(StoreQueries, ShortListsAreTheHeadOfTheFullList) {
    store->save(testing::account("B", "b@example.com"));
    store->syncFolders("B", {{"INBOX", "Inbox", FolderRole::inbox}, {"Archive", "Archive", FolderRole::archive}});
    std::mt19937 rng(7);
    std::map<std::pair<std::string, FolderRole>, std::vector<IMAPFetched>> batches;
    std::vector<std::string> roots;
    const FolderRole roles[] = {FolderRole::inbox, FolderRole::inbox, FolderRole::archive, FolderRole::all,
                                FolderRole::other, FolderRole::trash};
    for (std::uint32_t i = 1; i <= 3000; ++i) {
        std::string account = rng() % 4 == 0 ? "B" : "A";
        FolderRole role = roles[rng() % 6];
        if (account == "B" && role != FolderRole::inbox) role = FolderRole::archive;
        Mail m{.messageID = "g" + std::to_string(i) + "@x", .date = start - 86400 + static_cast<double>(rng() % 400) * 60};
        if (!roots.empty() && rng() % 3 == 0) m.references = "<" + roots[rng() % roots.size()] + ">";
        else roots.push_back(m.messageID);
        if (rng() % 5 == 0) m.extra = "List-Id: <l>\r\n";
        batches[{account, role}].push_back(testing::fetched(i, m));
    }
    for (auto& [key, items] : batches) store->insertHeaders(folder(key.second, key.first), items);
    for (int i = 0; i < 12; ++i) {
        auto key = roots[rng() % roots.size()];
        store->snooze("A", key, Date{start + (i % 2 ? 1.0 : -1.0) * static_cast<double>(rng() % 7200)});
    }
    auto some = store->messages({5, 50, 500, 900});
    store->move(some, FolderRole::trash, 60);

    const MailboxScope scopes[] = {MailboxScope::role(FolderRole::inbox), MailboxScope::role(FolderRole::inbox, "B"),
                                   MailboxScope::role(FolderRole::archive), MailboxScope::role(FolderRole::trash),
                                   MailboxScope::folder(folder(FolderRole::other).id), MailboxScope::snoozed(),
                                   MailboxScope::flagged()};
    for (const auto& scope : scopes)
        for (auto category : {std::optional<MailCategory>{}, std::optional<MailCategory>{MailCategory::people},
                              std::optional<MailCategory>{MailCategory::updates}}) {
            auto full = store->threads(scope, category, 100000);
            for (std::int64_t limit : {1, 7, 300}) {
                auto head = store->threads(scope, category, limit);
                std::vector<ThreadSummary> expected(full.begin(), full.begin() + std::min<std::size_t>(full.size(), limit));
                EXPECT_EQ(head, expected) << "scope " << scope.value.index() << " limit " << limit;
            }
        }
    EXPECT_TRUE(store->threads(MailboxScope::role(FolderRole::inbox), std::nullopt, 0).empty());
}

}  // namespace
}  // namespace nimbra

namespace nimbra {
namespace {

// Times and lists are bound, never written into the SQL: reloading a list, searching or
// loading any number of messages compiles nothing new once each kind of call ran once.
TEST_F(StoreQueries, ReloadsReuseTheirStatements) {
    std::vector<std::int64_t> ids;
    for (std::uint32_t i = 1; i <= 20; ++i) {
        auto m = insert(FolderRole::inbox, i, {.messageID = "c" + std::to_string(i) + "@x", .references = i > 1 ? "<c1@x>" : ""});
        ids.push_back(m.id);
    }
    auto reload = [&](int round) {
        for (const auto& scope : {MailboxScope::role(FolderRole::inbox), MailboxScope::snoozed(), MailboxScope::needsReply(),
                                  MailboxScope::role(FolderRole::archive, "A"), MailboxScope::flagged()})
            store->threads(scope, round % 2 ? std::optional<MailCategory>{MailCategory::people} : std::nullopt, 50);
        store->unreadCounts();
        store->search(round % 2 ? "hello" : "other words here", 10);
        store->messages(std::vector<std::int64_t>(ids.begin(), ids.begin() + 1 + round % 20));
        store->nextSnoozeDate();
        store->pendingOps("A");
        store->nextOpDelay("A");
        store->threadsNeedingTriage(5);
        store->followUp("A", std::vector<std::string>(1 + round % 5, "x@x"));
        store->insertHeaders(folder(FolderRole::inbox),
                             {testing::fetched(100 + round, {.messageID = "n" + std::to_string(round) + "@x",
                                                             .references = std::string(round % 2 ? "<c1@x> <c2@x>" : "<c1@x>")})});
        clock->advance(1.5);
    };
    reload(0);
    reload(1);
    std::size_t warm = store->cachedStatementCount();
    for (int round = 2; round < 40; ++round) reload(round);
    EXPECT_EQ(store->cachedStatementCount(), warm);
}

}  // namespace
}  // namespace nimbra

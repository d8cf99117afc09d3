/*
 * Checks the store's queries keyed by sender address: the contact list, inbox sender statistics,
 * one sender's messages and threads, unopened offers, and the muted list. Each test fills a fresh
 * temporary store through the fixture's insert or insertHeaders, numbering messages with a running
 * uid, then compares whole results, order included. Addresses are given in mixed case on purpose,
 * since matching ignores case and results come back in lower case.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace nimbra {
namespace {

using testing::Mail;
using testing::StoreTest;

class StoreSenders : public StoreTest {};

TEST_F(StoreSenders, ContactsLeaveOutOwnMailAndMatchLiterally) {
    store->save(testing::account("B", "Other@Example.com"));
    std::uint32_t uid = 0;
    auto add = [&](const char* from, FolderRole role = FolderRole::inbox, const char* extra = "") {
        // The date grows with the uid, so mail added later is newer; the uid also keeps every
        // Message-ID distinct.
        insert(role, ++uid, {.messageID = "c" + std::to_string(uid) + "@x", .from = from, .extra = extra, .date = start + uid});
    };
    add("Ann <ann@example.com>");
    add("ann@EXAMPLE.com", FolderRole::sent);
    add("Me <ME@example.com>");
    add("other@example.com");
    // An empty sender makes the fixture leave out the From line, and such a message yields no
    // contact.
    add("");
    add("Percy <100%_sure@example.com>");
    add("Bulk <1000-sure@example.com>", FolderRole::inbox, "List-Id: <x>\r\n");

    auto names = [](const std::vector<Contact>& list) {
        std::vector<std::string> out;
        for (const auto& c : list) out.push_back(c.address.email + ":" + std::to_string(c.received));
        return out;
    };
    using V = std::vector<std::string>;
    // The order is newest first: uids 7, 6, then 2. Ann's two messages, one of them in Sent and
    // spelled in another case, add up to a single entry.
    EXPECT_EQ(names(store->contacts("", false, 10)), (V{"1000-sure@example.com:1", "100%_sure@example.com:1", "ann@example.com:2"}));
    EXPECT_EQ(names(store->contacts("  0%_ ", false, 10)), (V{"100%_sure@example.com:1"}));
    EXPECT_EQ(names(store->contacts("ANN", false, 10)), (V{"ann@example.com:2"}));
    // With the flag set, the sender whose mail carries List-Id drops out.
    EXPECT_EQ(names(store->contacts("", true, 10)), (V{"100%_sure@example.com:1", "ann@example.com:2"}));
    EXPECT_EQ(names(store->contacts("", false, 1)), (V{"1000-sure@example.com:1"}));
    // Ann's newer message has no display name; the name from the older one must still be found.
    EXPECT_EQ(store->contacts("ann", false, 10).at(0).address.name, "Ann");
}

TEST_F(StoreSenders, InboxSendersRankAndDescribe) {
    std::uint32_t uid = 0;
    auto add = [&](const char* from, int count, const char* extra = "", bool seen = false) {
        for (int i = 0; i < count; ++i)
            insert(FolderRole::inbox, ++uid,
                   {.messageID = "s" + std::to_string(uid) + "@x", .from = from, .extra = extra, .date = start + uid,
                    .flags = seen ? std::vector<std::string>{"\\Seen"} : std::vector<std::string>{}});
    };
    add("news@shop.example", 3, "List-Unsubscribe: <https://x>\r\n");
    add("Ann <ann@example.com>", 3, "", true);
    // One list message and one personal message from the same sender: the mix must not count as
    // automated. Being the newest mail, uids 7 and 8, it also shows that count ranks before date,
    // as 2 comes after 3.
    add("mixed@example.com", 1, "List-Id: <x>\r\n");
    add("mixed@example.com", 1);
    auto stats = store->inboxSenders(std::nullopt, 10);
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[0].address.email, "ann@example.com");  // equal counts: the newer mail first
    EXPECT_EQ(stats[0].unread, 0);
    EXPECT_EQ(stats[1].address.email, "news@shop.example");
    EXPECT_TRUE(stats[1].canUnsubscribe && stats[1].automated);
    EXPECT_EQ(stats[2].count, 2);
    EXPECT_FALSE(stats[2].automated);

    auto all = store->inboxMessages("NEWS@shop.example", std::nullopt);
    EXPECT_EQ(all.size(), 3u);
    // None of Ann's messages refers to another, so each is its own thread despite the shared
    // subject.
    auto threads = store->threads(std::string("Ann@Example.com"), 10);
    EXPECT_EQ(threads.size(), 3u);
}

TEST_F(StoreSenders, InboxMessagesComeInBatches) {
    auto inbox = folder(FolderRole::inbox);
    std::vector<IMAPFetched> items;
    for (std::uint32_t uid = 1; uid <= 900; ++uid)
        items.push_back(testing::fetched(uid, {.messageID = "b" + std::to_string(uid) + "@x", .from = "bulk@example.com"}));
    store->insertHeaders(inbox, items);
    // The whole set must come back, with nothing lost or repeated where one batch ends and the
    // next begins.
    EXPECT_EQ(store->inboxMessages("bulk@example.com", std::string("A")).size(), 900u);
    EXPECT_TRUE(store->inboxMessages("bulk@example.com", std::string("B")).empty());
}

TEST_F(StoreSenders, UnopenedOffers) {
    const double now = start;
    // Ten days back, so clearly beyond the seven days asked for below.
    const double old = now - 10 * 86400;
    struct Case {
        const char* key;
        double date;
        Triage::Label label;
        const char* tags;
        bool seenCopy = false;
        bool flagged = false;
        bool expected = false;
    };
    // Each rejected row differs from an accepted one in a single respect. A tag must match as a
    // whole, so Promotions is not Promotion, and mail exactly seven days old is still too recent.
    const Case cases[] = {
        {"offer@x", old, Triage::Label::noise, "Promotion", false, false, true},
        {"letter@x", old, Triage::Label::fyi, "Work,newsletter", false, false, true},  // LIKE ignores ASCII case
        {"promos@x", old, Triage::Label::noise, "Promotions", false, false, false},
        {"read@x", old, Triage::Label::noise, "Promotion", true, false, false},
        {"starred@x", old, Triage::Label::noise, "Promotion", false, true, false},
        {"cutoff@x", now - 7 * 86400, Triage::Label::noise, "Promotion", false, false, false},
        {"reply@x", old, Triage::Label::needsReply, "Promotion", false, false, false},
    };
    std::uint32_t uid = 0;
    for (const Case& c : cases) {
        insert(FolderRole::inbox, ++uid, {.messageID = c.key, .date = c.date,
                                          .flags = c.flagged ? std::vector<std::string>{"\\Flagged"} : std::vector<std::string>{}});
        // The References header puts this read reply into the thread of c.key, so one opened
        // message rules out the thread although the offer itself is unread.
        if (c.seenCopy)
            insert(FolderRole::inbox, ++uid, {.messageID = std::string("r-") + c.key, .references = std::string("<") + c.key + ">",
                                              .date = c.date, .flags = {"\\Seen"}});
        Triage t;
        t.label = c.label;
        store->setTriage("A", c.key, t, Date{c.date});
        // An UPDATE changes only an existing row, so setTriage has to run first.
        shell(std::string("UPDATE triage SET tags = '") + c.tags + "' WHERE thread_key = '" + c.key + "'");
    }
    // Old and unread, but without a triage row there is no label or tag to make it an offer.
    insert(FolderRole::inbox, ++uid, {.messageID = "untriaged@x", .date = old});
    std::vector<std::string> got;
    for (const auto& m : store->unopenedOffers(7, Date{now})) got.push_back(m.messageID);
    EXPECT_EQ(got, (std::vector<std::string>{"offer@x", "letter@x"}));
}

TEST_F(StoreSenders, MutedSendersSurviveAReopen) {
    EXPECT_TRUE(store->mutedSenders().empty());
    store->setMuted(true, "Loud@Example.COM");
    store->setMuted(true, "loud@example.com");
    store->setMuted(true, "another@example.com");
    EXPECT_EQ(store->setting("rules.mutedSenders"), "[\"another@example.com\",\"loud@example.com\"]");
    // Builds a new Store on the same directory, so the list can only come from disk.
    open();
    EXPECT_EQ(store->mutedSenders(), (std::set<std::string>{"another@example.com", "loud@example.com"}));
    store->setMuted(false, "ANOTHER@example.com");
    EXPECT_EQ(store->mutedSenders(), (std::set<std::string>{"loud@example.com"}));
    // Unreadable text counts as an empty list, and the next setMuted replaces it with a valid
    // array.
    store->setSetting("rules.mutedSenders", "{not an array");
    EXPECT_TRUE(store->mutedSenders().empty());
    store->setMuted(true, "x@example.com");
    EXPECT_EQ(store->setting("rules.mutedSenders"), "[\"x@example.com\"]");
}

}  // namespace
}  // namespace nimbra

#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace nimbra {
namespace {

using testing::StoreTest;

TEST(StoreFTSQuery, SearchTextBecomesQuotedTerms) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        {"  \t\n ", ""},
        {"invoice", "\"invoice\"*"},
        {"from:team invoice", "sender:\"team\" \"invoice\"*"},
        {"FROM:Ann", "sender:\"Ann\"*"},
        {"to:bob subject:lunch", "recipients:\"bob\" subject:\"lunch\"*"},
        {"from:to:x", "recipients:\"x\"*"},
        {"Subject:Offer", "subject:\"Offer\"*"},
        {"\"", ""},
        {"a \"", "\"a\""},  // a skipped last piece gives nobody the star
        {"from:", ""},
        {"say \"hi\"", "\"say\" \"hi\"*"},
        {"NOT OR AND NEAR", "\"NOT\" \"OR\" \"AND\" \"NEAR\"*"},
        {"a* (b) ^c -d +e {f} col:g", "\"a*\" \"(b)\" \"^c\" \"-d\" \"+e\" \"{f}\" \"col:g\"*"},
        {"x\u3000y", "\"x\" \"y\"*"},  // ideographic space splits too
    };
    for (const Case& c : cases) EXPECT_EQ(Store::ftsQuery(c.text), c.expected) << c.text;
}

class StoreSearch : public StoreTest {};

TEST_F(StoreSearch, HostileOrOddTextNeverBreaksTheQuery) {
    insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "Special offer inside", .from = "Team <team@shop.example>"});
    insert(FolderRole::inbox, 2, {.messageID = "b@x", .subject = "Lunch NOT today", .from = "Bob <bob@example.com>"});
    insert(FolderRole::trash, 3, {.messageID = "c@x", .subject = "Special offer deleted"});
    auto hidden = insert(FolderRole::inbox, 4, {.messageID = "d@x", .subject = "Special offer hidden"});
    store->move({hidden}, FolderRole::archive, 30);

    struct Case {
        const char* text;
        std::vector<std::string> threads;
    };
    const Case cases[] = {
        {"special", {"a@x"}},
        {"Subject:Off", {"a@x"}},
        {"from:team", {"a@x"}},
        {"from:bob special", {}},
        {"to:me lunch", {"b@x"}},
        {"NOT", {"b@x"}},  // an operator word is an ordinary word
        {"lunch OR special", {}},
        {"\"", {}},
        {"\"special", {"a@x"}},
        {"special') OR 1=1 --", {}},
        {"a\" OR \"b", {}},
        {"*", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const auto& t : store->search(c.text, 10)) got.push_back(t.threadKey);
        EXPECT_EQ(got, c.threads) << c.text;
    }
}

TEST_F(StoreSearch, ResultsCountOnlyMatchingMessagesNewestFirst) {
    insert(FolderRole::inbox, 1, {.messageID = "t1@x", .subject = "budget draft", .date = start});
    insert(FolderRole::inbox, 2, {.messageID = "t1r@x", .subject = "re: budget draft", .references = "<t1@x>", .date = start + 5});
    insert(FolderRole::inbox, 3, {.messageID = "t1q@x", .subject = "unrelated", .references = "<t1@x>", .date = start + 9});
    insert(FolderRole::archive, 4, {.messageID = "t2@x", .subject = "final budget", .date = start + 7});
    auto found = store->search("budget", 10);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].threadKey, "t2@x");
    EXPECT_EQ(found[1].threadKey, "t1@x");
    EXPECT_EQ(found[1].messageCount, 2);
    EXPECT_EQ(found[1].subject, "re: budget draft");
    EXPECT_EQ(store->search("budget", 1).size(), 1u);
}

}  // namespace
}  // namespace nimbra

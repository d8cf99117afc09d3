#include <gtest/gtest.h>

#include <cstdio>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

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
        // A term ending in CJK text is a prefix wherever it stands: a lone character is then
        // found in every pair it begins, and a pair matches only itself.
        {"\u732b tea", "\"\u732b\"* \"tea\"*"},
        {"\u559d\u8336 \u300c\u732b\u300d tea", "\"\u559d\u8336\"* \"\u300c\u732b\u300d\"* \"tea\"*"},
        {"\u732bcat tea", "\"\u732bcat\" \"tea\"*"},
    };
    for (const Case& c : cases) EXPECT_EQ(Store::ftsQuery(c.text), c.expected) << c.text;
}

class StoreSearch : public StoreTest {};

// The threads a search finds, newest first.
std::vector<std::string> threadsFound(Store& store, std::string_view text) {
    std::vector<std::string> found;
    for (const auto& thread : store.search(std::string(text), 10)) found.push_back(thread.threadKey);
    return found;
}

struct SearchCase {
    const char* text;
    std::vector<std::string> threads;
};


TEST_F(StoreSearch, HostileOrOddTextNeverBreaksTheQuery) {
    insert(FolderRole::inbox, 1, {.messageID = "a@x", .subject = "Special offer inside", .from = "Team <team@shop.example>"});
    insert(FolderRole::inbox, 2, {.messageID = "b@x", .subject = "Lunch NOT today", .from = "Bob <bob@example.com>"});
    insert(FolderRole::trash, 3, {.messageID = "c@x", .subject = "Special offer deleted"});
    auto hidden = insert(FolderRole::inbox, 4, {.messageID = "d@x", .subject = "Special offer hidden"});
    store->move({hidden}, FolderRole::archive, 30);

    const SearchCase cases[] = {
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
    for (const SearchCase& c : cases) EXPECT_EQ(threadsFound(*store, c.text), c.threads) << c.text;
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

// The background download walks the whole folder, newest first, past the recent window
// and the bodies it cannot have; a body it brings later is found by search, and the folder
// stops counting as one search cannot see into once nothing is left to bring.
TEST_F(StoreSearch, ABodyDownloadedLaterIsFoundAndTheFolderCompletes) {
    const auto archive = folder(FolderRole::archive);
    auto oldest = insert(FolderRole::archive, 1, {.messageID = "old@x", .subject = "Dinner plans", .date = start});
    auto huge = insert(FolderRole::archive, 2, {.messageID = "big@x", .subject = "Photos", .date = start + 10});
    auto broken = insert(FolderRole::archive, 3, {.messageID = "bad@x", .subject = "Broken", .date = start + 20});
    auto opened = insert(FolderRole::archive, 4, {.messageID = "open@x", .subject = "Opened", .date = start + 30});
    auto newest = insert(FolderRole::archive, 5, {.messageID = "new@x", .subject = "Newest", .date = start + 40});
    shell("UPDATE messages SET size = 9000000 WHERE id = " + std::to_string(huge.id));
    for (std::int64_t i = 0; i < Store::maxFetchFailures; ++i) store->recordBodyFailure(broken.id, "gone");
    store->applyIndex(opened.id, {"opened snippet", "opened text", false, {}});
    auto needing = [&](std::optional<std::int64_t> recent) {
        std::vector<std::uint32_t> uids;
        for (const auto& request : store->messagesNeedingBody(archive.id, 10, 4'000'000, recent)) uids.push_back(request.uid);
        return uids;
    };
    EXPECT_EQ(needing(2), std::vector<std::uint32_t>{5}) << "the loop's prefetch stays in its window";
    EXPECT_EQ(needing(std::nullopt), (std::vector<std::uint32_t>{5, 1}));
    EXPECT_EQ(store->foldersNeedingBody("A", 4'000'000), (std::set<std::int64_t>{archive.id}));
    EXPECT_TRUE(store->search("aubergine", 10).empty());

    store->saveBody(oldest.id, "Subject: Dinner plans\r\n\r\nBring an aubergine, please.\r\n");
    const auto found = store->search("aubergine", 10);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().threadKey, "old@x");
    EXPECT_EQ(needing(std::nullopt), std::vector<std::uint32_t>{5});

    store->saveBody(newest.id, "Subject: Newest\r\n\r\nNothing special.\r\n");
    EXPECT_TRUE(needing(std::nullopt).empty());
    EXPECT_TRUE(store->foldersNeedingBody("A", 4'000'000).empty());
}

// Chinese, Japanese and Korean put no spaces between words: any two or more characters
// of such a run are found, in the body as in the subject; other scripts are tokenized as
// before (prefixes, diacritics ignored).
TEST_F(StoreSearch, FindsWordsInsideRunsOfCJKText) {
    auto chinese = insert(FolderRole::inbox, 1, {.messageID = "zh@x", .subject = "\u5468\u672b\u805a\u9910\u5b89\u6392"});
    auto japanese = insert(FolderRole::inbox, 2, {.messageID = "ja@x", .subject = "Re: \u4f1a\u8b70"});
    insert(FolderRole::inbox, 3, {.messageID = "ko@x", .subject = "\ud68c\uc758\ub97c \uc2dc\uc791\ud569\ub2c8\ub2e4"});
    insert(FolderRole::inbox, 4, {.messageID = "latin@x", .subject = "Caf\u00e9 budget"});
    auto cat = insert(FolderRole::inbox, 5, {.messageID = "cat@x", .subject = "\u6211\u7684\u732b"});
    store->saveBody(cat.id, "Subject: x\r\n\r\n\u4eca\u5929\u4e0b\u5348\u6211\u4eec\u559d\u8336\u3002\r\n");
    store->saveBody(chinese.id, "Subject: x\r\n\r\n\u5927\u5bb6\u597d\uff0c\u5468\u516d\u665a\u4e0aBBQ\u805a\u9910\u3002\r\n");
    store->saveBody(japanese.id,
                    "Subject: x\r\n\r\n\u660e\u65e5\u306e\u30c6\u30b9\u30c8\u30e1\u30fc\u30eb\u3092\u9001\u308a\u307e\u3059\r\n");

    const SearchCase cases[] = {
        {"\u5468\u672b", {"zh@x"}},                        // the first word of the subject
        {"\u805a\u9910", {"zh@x"}},                        // a word in the middle
        {"\u5468\u672b\u805a\u9910", {"zh@x"}},            // several words as one phrase
        {"\u5468\u805a", {}},                              // characters that are not neighbours
        {"\u665a\u4e0a", {"zh@x"}},                        // in the body
        {"bbq\u805a\u9910", {"zh@x"}},                     // Latin letters run into CJK
        {"\u5468", {"zh@x"}},                              // one character, as a prefix
        {"\u732b", {"cat@x"}},                              // one character at the end of a run
        {"\u8336", {"cat@x"}},                              // before punctuation, in the body
        {"\ub97c", {"ko@x"}},                              // a Korean particle ending a word
        {"\ub2e4", {"ko@x"}},
        {"\u6211 \u559d\u8336", {"cat@x"}},              // one character that is not the last term
        {"\u7684\u732b", {"cat@x"}},                     // pairs as exact as before
        {"\u559d\u8336", {"cat@x"}},
        {"\u559d", {"cat@x"}},
        {"\u732b\u559d", {}},
        {"\u6211\u7684\u732b", {"cat@x"}},
        {"\u30c6\u30b9\u30c8", {"ja@x"}},                  // katakana inside a kana run
        {"\u30e1\u30fc\u30eb", {"ja@x"}},                  // with the length mark
        {"\u4f1a\u8b70", {"ja@x"}},
        {"\ud68c\uc758", {"ko@x"}},                        // a Korean word with its particle
        {"cafe", {"latin@x"}},
        {"bud", {"latin@x"}},
        {"subject:\u5b89\u6392", {"zh@x"}},
        {"subject:\u665a\u4e0a", {}},
    };
    for (const SearchCase& c : cases) EXPECT_EQ(threadsFound(*store, c.text), c.threads) << c.text;
}

// A reader draws no break at a soft hyphen or a zero-width joiner, so neither splits the
// word it sits in, written raw or as a reference, in the index or in the query.
TEST_F(StoreSearch, FindsWordsThatJoinersSitIn) {
    auto receipt = insert(FolderRole::inbox, 1, {.messageID = "receipt@x", .subject = "Your order"});
    auto plain = insert(FolderRole::inbox, 2, {.messageID = "plain@x", .subject = "Kilo\u200Dgram prices"});
    insert(FolderRole::inbox, 3, {.messageID = "other@x", .subject = "Ress and add 8"});
    store->saveBody(receipt.id, "Subject: x\r\nContent-Type: text/html\r\n\r\n"
                                "<p>Delivered aug 2&zwnj;8, 201&zwnj;6</p><td>shipping add&zwnj;ress</td>"
                                "<p>Donau&shy;dampf&shy;schiff</p>\r\n");
    store->saveBody(plain.id, "Subject: x\r\n\r\nWeighed in Zenti\u00ADmeter and Milli\u2060gram\r\n");
    const SearchCase cases[] = {
        {"shipping address", {"receipt@x"}},
        {"Donaudampfschiff", {"receipt@x"}},
        {"2016", {"receipt@x"}},
        {"aug 28", {"receipt@x"}},
        {"add\u200Cress", {"receipt@x"}},  // the joiner written in the query too
        {"kilogram", {"plain@x"}},
        {"zentimeter", {"plain@x"}},
        {"milligram", {"plain@x"}},
    };
    for (const SearchCase& c : cases) EXPECT_EQ(threadsFound(*store, c.text), c.threads) << c.text;
}

// An export far longer than any mail is written is read in order: its first row is found.
TEST_F(StoreSearch, FindsTheFirstRowOfALongExport) {
    auto report = insert(FolderRole::inbox, 1, {.messageID = "export@x", .subject = "Telemetry"});
    std::string html = "<table><tr><th>Sensor</th><th>Reading</th></tr>";
    for (int row = 0; row < 25'000; ++row) {
        char id[16];
        std::snprintf(id, sizeof id, "ID%06d", row);
        html += "<tr><td>" + std::string(id) + "</td>";
        for (int cell = 1; cell < 9; ++cell) html += "<td>" + std::to_string(row % 97) + "." + std::to_string(cell) + "</td>";
        html += "</tr>";
    }
    store->saveBody(report.id, "Subject: x\r\nContent-Type: text/html\r\n\r\n" + html + "</table>\r\n");
    for (const char* word : {"Sensor", "ID000001"})
        EXPECT_EQ(threadsFound(*store, word), std::vector<std::string>{"export@x"}) << word;
}

// Makes the store's index as an older version declared it (unicode61 keeps a CJK run as one
// token), holding the same rows. The store must be closed.
void makeIndexOlder(const std::filesystem::path& database) {
    Database older(database.string());
    searchtokenizer::registerWith(older.connection());
    older.exec(
        "CREATE VIRTUAL TABLE older USING fts5(subject, sender, recipients, body, "
        "tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3');"
        "INSERT INTO older (rowid, subject, sender, recipients, body) "
        "SELECT rowid, subject, sender, recipients, body FROM messages_fts;"
        "DROP TABLE messages_fts; ALTER TABLE older RENAME TO messages_fts;");
}

// Carries an index set aside over whole; returns the batches it took.
int reindexWhole(Store& store, std::int64_t batch) {
    int batches = 1;
    while (store.reindexSearch(batch)) ++batches;
    return batches;
}

// A store whose index an older version made is rebuilt after opening: everything it held
// is found, CJK words included, and opened again the index is kept as it is.
TEST_F(StoreSearch, AnIndexMadeByAnOlderVersionIsRebuilt) {
    auto chinese = insert(FolderRole::inbox, 1, {.messageID = "zh@x", .subject = "\u5468\u672b\u805a\u9910\u5b89\u6392"});
    insert(FolderRole::inbox, 2, {.messageID = "en@x", .subject = "Quarterly budget"});
    store->saveBody(chinese.id, "Subject: x\r\n\r\n\u8bf7\u67e5\u6536\u9644\u4ef6\r\n");
    store.reset();
    makeIndexOlder(databasePath());
    ASSERT_EQ(shell("SELECT count(*) FROM messages_fts WHERE messages_fts MATCH '\"\u805a\u9910\"*'"), "0")
        << "the older index finds no word inside the run";

    open();
    reindexWhole(*store, 100);
    EXPECT_TRUE(store->searchIndexIsWhole());
    EXPECT_NE(shell("SELECT sql FROM sqlite_master WHERE name = 'messages_fts'").find(searchtokenizer::name),
              std::string::npos);
    EXPECT_EQ(shell("SELECT count(*) FROM messages_fts_content"), "2");
    for (const auto& [text, thread] : std::vector<std::pair<std::string, std::string>>{
             {"\u805a\u9910", "zh@x"}, {"\u67e5\u6536", "zh@x"}, {"budget", "en@x"}}) {
        const auto found = store->search(text, 10);
        ASSERT_EQ(found.size(), 1u) << text;
        EXPECT_EQ(found.front().threadKey, thread) << text;
    }
    // Opened again, the index is kept as it is.
    const auto rootPage = shell("SELECT rootpage FROM sqlite_master WHERE name = 'messages_fts_data'");
    open();
    EXPECT_TRUE(store->searchIndexIsWhole());
    EXPECT_FALSE(store->reindexSearch(100));
    EXPECT_EQ(shell("SELECT rootpage FROM sqlite_master WHERE name = 'messages_fts_data'"), rootPage);
}

// The first start after an upgrade waits for no re-indexing: the store opens with the older
// index set aside whole, searches find every message meanwhile, and its rows are carried
// into the new index a batch at a time. A quit between batches keeps what was carried, and
// the next start goes on from there; writes meanwhile are neither lost nor doubled, and an
// upgrade again before the end sets the new index aside too, its rows counting over the
// older ones.
TEST_F(StoreSearch, AnOlderIndexIsCarriedOverInBatchesThatAQuitResumes) {
    constexpr int count = 40;
    constexpr std::int64_t batch = 10;
    std::vector<MessageSummary> mail;
    for (int i = 1; i <= count; ++i)
        mail.push_back(insert(FolderRole::inbox, std::uint32_t(i),
                              {.messageID = "m" + std::to_string(i) + "@x",
                               .subject = "Quarterly report " + std::to_string(i) + " \u5468\u672b\u805a\u9910",
                               .to = "Zed <zed@example.com>",
                               .date = start + i}));
    store.reset();
    makeIndexOlder(databasePath());
    const auto threadsFound = [&](const std::string& text) { return store->search(text, 100).size(); };

    open();
    EXPECT_FALSE(store->searchIndexIsWhole());
    EXPECT_EQ(shell("SELECT count(*) FROM messages_fts_content"), "0") << "opening tokenized nothing again";
    EXPECT_EQ(threadsFound("quarterly"), std::size_t(count)) << "the older index answers meanwhile";
    EXPECT_EQ(threadsFound("\u805a\u9910"), 0u) << "words inside a CJK run wait for the new index";

    // Writes while the older index holds the rows: a body for the oldest message (carried
    // last), a message that goes, a new message.
    store->saveBody(mail.front().id, "Subject: x\r\n\r\nBring a pomegranate.\r\n");
    store->forgetVanished(folder(FolderRole::inbox).id, {{2, 2}});
    insert(FolderRole::inbox, 100, {.messageID = "new@x", .subject = "Quarterly outlook", .date = start + 500});
    EXPECT_EQ(threadsFound("pomegranate"), 1u);
    EXPECT_EQ(threadsFound("quarterly"), std::size_t(count));  // one gone, one new

    EXPECT_TRUE(store->reindexSearch(batch));
    EXPECT_TRUE(store->reindexSearch(batch));
    const std::string carried = shell("SELECT count(*) FROM messages_fts_content");
    EXPECT_EQ(carried, "22") << "the two new rows and two batches";
    store.reset();  // a quit

    // A later version's start: the index of this run is set aside as well.
    shell("DELETE FROM kv WHERE key = 'search.tokenizerVersion'");
    open();
    EXPECT_FALSE(store->searchIndexIsWhole());
    EXPECT_EQ(shell("SELECT count(*) FROM messages_fts_content"), "0");
    EXPECT_EQ(threadsFound("quarterly"), std::size_t(count));
    EXPECT_EQ(threadsFound("pomegranate"), 1u);
    EXPECT_TRUE(store->reindexSearch(batch));
    store.reset();  // another quit

    open();
    EXPECT_EQ(shell("SELECT count(*) FROM messages_fts_content"), "10") << "kept across the quit";
    testing::PostCounter changed(nimbraStoreChanged);
    // Neither index starts over: the newer has 12 rows left (two batches and its end), the
    // older 20 not carried before the quit (two batches and its end).
    EXPECT_EQ(reindexWhole(*store, batch), 6);
    EXPECT_TRUE(store->searchIndexIsWhole());
    EXPECT_EQ(changed.count(), 1) << "the end is told, so the window's note goes";
    EXPECT_EQ(shell("SELECT count(*) FROM sqlite_master WHERE name LIKE 'messages_fts_earlier%'"), "0");
    EXPECT_EQ(shell("SELECT count(*) FROM messages_fts_content"), std::to_string(count)) << "one row a message";
    EXPECT_EQ(shell("SELECT count(*) FROM messages_fts_content WHERE id NOT IN (SELECT id FROM messages)"), "0");
    EXPECT_EQ(threadsFound("quarterly"), std::size_t(count));
    EXPECT_EQ(threadsFound("\u805a\u9910"), std::size_t(count - 1));
    EXPECT_EQ(threadsFound("pomegranate"), 1u);
    EXPECT_EQ(threadsFound("to:zed pomegranate"), 1u) << "the row a body was written to kept its recipients";
    EXPECT_NO_THROW(indexShell("INSERT INTO messages_fts (messages_fts) VALUES ('integrity-check')"));
}

// Mail that goes while the older index waits to be carried over leaves its text in no index:
// not in the one set aside either, where it would stay on disk until the carry-over reached
// it. Gone from the server, and with its account.
TEST_F(StoreSearch, MailThatGoesDuringTheCarryOverLeavesNoTextInTheIndexSetAside) {
    store->save(testing::account("B", "other@example.com"));
    store->syncFolders("B", {{"INBOX", "Inbox", FolderRole::inbox}});
    const auto kept = insert(FolderRole::inbox, 1, {.messageID = "kept@x", .subject = "Quarterly budget"});
    const auto vanished = insert(FolderRole::inbox, 2, {.messageID = "vanished@x", .subject = "Quarterly pomegranate"});
    const auto ofB = insert(FolderRole::inbox, 1, {.messageID = "b@x", .subject = "Quarterly quince"}, "B");
    store.reset();
    makeIndexOlder(databasePath());
    open();
    ASSERT_FALSE(store->searchIndexIsWhole());
    const auto rowsOf = [&](const MessageSummary& m) {
        return shell("SELECT count(*) FROM messages_fts_earlier1_content WHERE id = " + std::to_string(m.id));
    };
    for (const auto* m : {&kept, &vanished, &ofB}) ASSERT_EQ(rowsOf(*m), "1");

    store->forgetVanished(vanished.folderID, {{vanished.uid, vanished.uid}});
    store->deleteAccount("B");
    EXPECT_EQ(rowsOf(vanished), "0");
    EXPECT_EQ(rowsOf(ofB), "0");
    EXPECT_EQ(rowsOf(kept), "1");
    EXPECT_EQ(store->search("quarterly", 10).size(), 1u);
    reindexWhole(*store, 10);
    EXPECT_EQ(shell("SELECT count(*) FROM messages_fts_content"), "1");
}

// A start killed while it carries rows over: the batch under way is lost whole or kept
// whole, and the next start carries the rest, each message once.
TEST_F(StoreSearch, AStartKilledWhileCarryingTheIndexOverLosesNothing) {
    constexpr int count = 300;
    std::vector<IMAPFetched> items;
    for (int i = 1; i <= count; ++i)
        items.push_back(testing::fetched(std::uint32_t(i), {.messageID = "k" + std::to_string(i) + "@x",
                                                            .subject = "Invoice " + std::to_string(i),
                                                            .date = start + i}));
    store->storeHeaders(folder(FolderRole::inbox), items);
    store.reset();
    makeIndexOlder(databasePath());

    // The child carries one row a batch, tells each batch it committed and waits for the
    // word to go on; after the third it is let go on a batch of a hundred and killed at
    // once, so the kill finds it inside that batch or just after it.
    int report[2], go[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        close(go[1]);
        Store carrying(dir.path(), clock);
        char word = 0;
        for (int batch = 1;; ++batch) {
            carrying.reindexSearch(batch <= 3 ? 1 : 100);
            if (write(report[1], "b", 1) != 1 || read(go[0], &word, 1) != 1) break;
        }
        _exit(0);
    }
    close(report[1]);
    close(go[0]);
    char byte = 0;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(read(report[0], &byte, 1), 1);
        ASSERT_EQ(write(go[1], "g", 1), 1);
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(report[0]);
    close(go[1]);

    open();
    EXPECT_FALSE(store->searchIndexIsWhole());
    const std::string carried = shell("SELECT count(*) FROM messages_fts_content");
    EXPECT_TRUE(carried == "3" || carried == "103") << carried << ": the batch the kill met is kept whole or lost whole";
    EXPECT_EQ(store->search("invoice", count + 1).size(), std::size_t(count));
    reindexWhole(*store, 50);
    EXPECT_EQ(shell("SELECT count(*) FROM messages_fts_content"), std::to_string(count));
    EXPECT_EQ(store->search("invoice", count + 1).size(), std::size_t(count));
    EXPECT_NO_THROW(indexShell("INSERT INTO messages_fts (messages_fts) VALUES ('integrity-check')"));
}

// Replaces the index's tokenizer on one connection by the tokenizer's first version, which
// indexed the pairs of a CJK run but not its last character alone: the tokens it made for
// a text are what it now makes for a query.
void tokenizeAsFirstVersion(sqlite3* connection) {
    searchtokenizer::registerWith(connection);
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(connection, "SELECT fts5(?1)", -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    ASSERT_NE(api, nullptr);
    static fts5_tokenizer current{};
    void* context = nullptr;
    ASSERT_EQ(api->xFindTokenizer(api, searchtokenizer::name, &context, &current), SQLITE_OK);
    fts5_tokenizer first = current;
    first.xTokenize = [](Fts5Tokenizer* tokenizer, void* ctx, int flags, const char* text, int size,
                         int (*emit)(void*, int, const char*, int, int, int)) {
        return current.xTokenize(tokenizer, ctx, flags | FTS5_TOKENIZE_QUERY, text, size, emit);
    };
    ASSERT_EQ(api->xCreateTokenizer(api, searchtokenizer::name, context, &first, nullptr), SQLITE_OK);
}

// An index the first version of the tokenizer made lacks the last character of each CJK
// run; it is tokenized again once after the store opens, and kept after that.
TEST_F(StoreSearch, AnIndexOfAnEarlierTokenizerIsTokenizedAgainOnce) {
    auto cat = insert(FolderRole::inbox, 1, {.messageID = "cat@x", .subject = "\u6211\u7684\u732b"});
    store->saveBody(cat.id, "Subject: x\r\n\r\n\u4eca\u5929\u4e0b\u5348\u6211\u4eec\u559d\u8336\u3002\r\n");
    insert(FolderRole::inbox, 2, {.messageID = "en@x", .subject = "Quarterly budget"});
    store.reset();
    auto asFirstVersion = [&](const std::string& sql) {
        Database database(databasePath().string());
        tokenizeAsFirstVersion(database.connection());
        database.exec(sql);
    };
    asFirstVersion("INSERT INTO messages_fts (messages_fts) VALUES ('rebuild');"
                   "DELETE FROM kv WHERE key = 'search.tokenizerVersion'");
    const std::string catMatches = "SELECT count(*) FROM messages_fts WHERE messages_fts MATCH '\"\u732b\"*'";
    ASSERT_EQ(indexShell(catMatches), "0") << "the first version finds no character ending a run";

    open();
    reindexWhole(*store, 100);
    for (const auto& [text, thread] : std::vector<std::pair<std::string, std::string>>{
             {"\u732b", "cat@x"}, {"\u8336", "cat@x"}, {"\u7684\u732b", "cat@x"}, {"budget", "en@x"}}) {
        const auto found = store->search(text, 10);
        ASSERT_EQ(found.size(), 1u) << text;
        EXPECT_EQ(found.front().threadKey, thread) << text;
    }
    // Opened again, the index is kept as it is: a row the first version indexes meanwhile
    // stays without its run's last character.
    store.reset();
    asFirstVersion("INSERT INTO messages_fts (rowid, subject, sender, recipients, body) "
                   "VALUES (999, '\u4f60\u7684\u732b', '', '', '')");
    open();
    EXPECT_EQ(indexShell(catMatches), "1");
}

// Rows a server's search found join the local hits, newest first, one per conversation;
// the trash, the junk folder and hidden rows stay out as they do for local hits.
TEST_F(StoreSearch, ServerHitsJoinTheLocalOnes) {
    insert(FolderRole::inbox, 1, {.messageID = "l@x", .subject = "quince jam", .date = start + 5});
    auto remote = insert(FolderRole::archive, 2, {.messageID = "r@x", .subject = "Recipes", .date = start + 9});
    auto reply = insert(FolderRole::archive, 3, {.messageID = "rr@x", .subject = "Re: Recipes", .references = "<r@x>", .date = start + 1});
    auto trashed = insert(FolderRole::trash, 4, {.messageID = "t@x", .subject = "Old recipes", .date = start + 20});
    auto junk = insert(FolderRole::junk, 5, {.messageID = "j@x", .subject = "Offer", .date = start + 21});
    std::vector<std::string> keys;
    for (const auto& t : store->search("quince", 10, {remote.id, reply.id, trashed.id, junk.id, 999999}))
        keys.push_back(t.threadKey);
    EXPECT_EQ(keys, (std::vector<std::string>{"r@x", "l@x"}));
    EXPECT_TRUE(store->search("", 10, {remote.id}).empty()) << "an empty search stays empty";
}

}  // namespace
}  // namespace nimbra

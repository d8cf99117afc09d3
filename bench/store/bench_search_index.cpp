// What indexing the last character of each CJK run alone costs: the search index's size
// beside the pairs alone (as the tokenizer's first version indexed them), on mail bodies in
// Chinese, Japanese, Korean and English; and the time an older store takes to tokenize its
// index again. Then a store of many short messages whose index an earlier version made,
// opened: how long the opening holds its caller (the window's thread, at the app's start)
// when the index is made again in one go, as openings did, and now that it is set aside,
// and the carrying of its rows into the new index that follows in the background, batch by
// batch as the mail engine does it. Prints figures and ratios; never fails.
//
//   bench_search_index [MESSAGES] [STORE_MESSAGES] [KEEP]   (default 10,000 per language; 50,000)
//
// With KEEP, a copy of the older store as it was before its opening is left in that folder,
// to meet its first start in the app (NIMBRA_DATA_DIR=KEEP).
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SyntheticMail.h"
#include "store/Database.h"
#include "store/SearchTokenizer.h"
#include "store/Store.h"

namespace fs = std::filesystem;
using namespace nimbra;

namespace {

struct Language {
    const char* name;
    std::vector<std::string> sentences;
};

const std::vector<Language>& languages() {
    static const std::vector<Language> all = {
        {"Chinese",
         {"大家好，周末聚餐安排如下：周六晚上七点在老地方见。", "请查收附件中的报价单，如有问题请随时联系我。",
          "今天下午我们喝茶，顺便讨论一下下个季度的预算。", "会议改到明天上午十点，地点不变。",
          "感谢您的订单，我们将在三个工作日内发货。", "这份合同需要您签字后寄回，谢谢配合。",
          "项目进度有些延迟，主要原因是测试环境还没有准备好。", "我的猫昨天生病了，所以我今天请假在家。",
          "新的系统上线以后，请大家及时修改密码。", "关于年终总结，请每个部门在月底前提交。",
          "机票已经订好了，行程单在附件里。", "如果您不想再收到这类邮件，可以点击下面的链接退订。"}},
        {"Japanese",
         {"明日のテストメールを送ります。ご確認ください。", "会議の資料を添付しましたので、事前にお読みください。",
          "お世話になっております。先日の件について、ご連絡いたします。", "来週の打ち合わせは水曜日の午後三時からです。",
          "ご注文ありがとうございます。商品は明日発送予定です。", "パスワードの変更をお願いいたします。",
          "今月の請求書をお送りします。お支払いは月末までにお願いします。", "新しいプロジェクトのメンバーを紹介します。",
          "サーバーのメンテナンスのため、土曜日はサービスを停止します。", "何かご不明な点がございましたら、お気軽にお問い合わせください。",
          "本日の議事録を共有いたします。", "引き続きよろしくお願いいたします。"}},
        {"Korean",
         {"회의를 시작합니다. 모두 자리에 앉아 주세요.", "첨부한 파일을 확인해 주시기 바랍니다.",
          "다음 주 월요일에 프로젝트 회의가 있습니다.", "주문해 주셔서 감사합니다. 내일 발송될 예정입니다.",
          "비밀번호를 변경해 주세요.", "이번 달 청구서를 보내드립니다.", "오늘 오후에 차를 마시면서 이야기합시다.",
          "새로운 팀원을 소개합니다.", "서버 점검으로 인해 토요일에는 서비스가 중단됩니다.",
          "궁금한 점이 있으시면 언제든지 연락 주세요.", "회의록을 공유합니다.", "앞으로도 잘 부탁드립니다."}},
        {"English",
         {"Please find the quote attached; let me know if anything is unclear.",
          "The meeting moved to ten tomorrow morning, same room.", "Thanks for your order, it ships within three days.",
          "The project is running late because the test environment is not ready.",
          "Please change your password after the new system goes live.",
          "Your flight is booked and the itinerary is attached.", "Unsubscribe with the link below if you no longer want these.",
          "We had tea this afternoon and talked about next quarter's budget."}},
    };
    return all;
}

// The tokenizer as its first version was: run ends not indexed alone. It is what the
// current one gives for a query.
void registerPairsOnly(sqlite3* connection, const char* name) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, "SELECT fts5(?1)", -1, &statement, nullptr);
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    static fts5_tokenizer current{};
    void* context = nullptr;
    api->xFindTokenizer(api, searchtokenizer::name, &context, &current);
    fts5_tokenizer pairsOnly = current;
    pairsOnly.xTokenize = [](Fts5Tokenizer* tokenizer, void* ctx, int flags, const char* text, int size,
                             int (*emit)(void*, int, const char*, int, int, int)) {
        return current.xTokenize(tokenizer, ctx, flags | FTS5_TOKENIZE_QUERY, text, size, emit);
    };
    api->xCreateTokenizer(api, name, context, &pairsOnly, nullptr);
}

std::vector<std::string> bodies(const Language& language, std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, language.sentences.size() - 1), length(8, 30);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string body;
        for (std::size_t n = length(random); n > 0; --n) body += language.sentences[pick(random)] + " ";
        body += std::to_string(random());  // a word of its own per message
        out.push_back(std::move(body));
    }
    return out;
}

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The index's columns as the versions before the CJK tokenizer declared them.
constexpr const char* olderColumns =
    "subject, sender, recipients, body, tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3'";

// A store of `count` messages with short bodies in `dir`, whose index an earlier version made.
void makeOlderStore(const fs::path& dir, std::size_t count) {
    const auto mail = bench::makeMail(count, 1'760'000'000);
    {
        Store store(dir);
        bench::storeSyntheticHeaders(store, bench::addSyntheticAccount(store), mail);
    }
    Database db((dir / "nimbra.sqlite").string());
    searchtokenizer::registerWith(db.connection());
    db.exec(std::string("CREATE VIRTUAL TABLE older USING fts5(") + olderColumns + ")");
    const auto ids = db.query("SELECT rowid FROM messages_fts", {}, [](const DBRow& row) { return row.integer(0); });
    db.transaction([&] {
        for (std::size_t i = 0; i < ids.size(); ++i)
            db.run("INSERT INTO older (rowid, subject, sender, recipients, body) "
                   "SELECT rowid, subject, sender, recipients, ? FROM messages_fts WHERE rowid = ?",
                   {mail[i % mail.size()].body, ids[i]});
    });
    db.exec("DROP TABLE messages_fts; ALTER TABLE older RENAME TO messages_fts;"
            "DELETE FROM kv WHERE key = 'search.tokenizerVersion'");
}

void olderStoreOpened(std::size_t count, const fs::path& root, const fs::path& keep) {
    const fs::path dir = root / "older-store";
    makeOlderStore(dir, count);
    if (!keep.empty()) fs::copy(dir, keep, fs::copy_options::recursive);
    // As openings did before: the whole index made again in one transaction.
    const fs::path copy = root / "older-store-copy.sqlite";
    fs::copy_file(dir / "nimbra.sqlite", copy);
    const double whole = secondsOf([&] {
        Database db(copy.string());
        searchtokenizer::registerWith(db.connection());
        db.transaction([&] {
            db.exec("CREATE VIRTUAL TABLE rebuilt USING fts5(subject, sender, recipients, body, tokenize = '" +
                    std::string(searchtokenizer::name) + " remove_diacritics 2', prefix = '2 3')");
            db.run("INSERT INTO rebuilt (rowid, subject, sender, recipients, body) "
                   "SELECT rowid, subject, sender, recipients, body FROM messages_fts");
            db.exec("DROP TABLE messages_fts; ALTER TABLE rebuilt RENAME TO messages_fts;");
        });
    });
    std::unique_ptr<Store> store;
    const double opening = secondsOf([&] { store = std::make_unique<Store>(dir); });
    // The last call drops the index set aside: timed on its own.
    std::vector<double> batches;
    const double carried = secondsOf([&] {
        for (bool more = true; more;) batches.push_back(secondsOf([&] { more = store->reindexSearch(250); }));
    });
    const double dropped = batches.back();
    batches.pop_back();
    std::sort(batches.begin(), batches.end());
    const auto at = [&](double q) { return batches.empty() ? 0 : batches[std::size_t(q * double(batches.size() - 1))]; };
    std::printf("\nan older store of %zu messages with short bodies, opened\n", count);
    std::printf("  %-52s %8.2f s\n", "held while the index was made again (openings before)", whole);
    std::printf("  %-52s %8.3f s  (%.0fx less)\n", "held now (the index set aside)", opening, whole / opening);
    std::printf("  %-52s %8.2f s in %zu batches of 250\n", "carried over in the background", carried, batches.size());
    std::printf("  %-52s %8.0f ms median, %.0f ms p95, %.0f ms longest\n", "  each batch holding the store", at(0.5) * 1000,
                at(0.95) * 1000, at(1) * 1000);
    std::printf("  %-52s %8.0f ms\n", "  the end, dropping the index set aside", dropped * 1000);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 10'000;
    const std::size_t storeCount = argc > 2 ? std::stoul(argv[2]) : 50'000;
    const fs::path keep = argc > 3 ? fs::path(argv[3]) : fs::path();
    char pattern[] = "/tmp/bench-search-index-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    {
        Database db((dir / "index.sqlite").string());
        searchtokenizer::registerWith(db.connection());
        registerPairsOnly(db.connection(), "pairs_only");
        auto indexBytes = [&](const std::string& table) {
            return db.query("SELECT sum(length(block)) FROM " + table + "_data", {},
                            [](const DBRow& row) { return row.integer(0); })
                .front();
        };
        std::printf("search index of %zu bodies per language (bytes of index data)\n", count);
        std::printf("%-10s %14s %14s %8s %14s\n", "language", "pairs only", "with run ends", "ratio", "retokenize s");
        for (const Language& language : languages()) {
            const auto texts = bodies(language, count, 7);
            for (const char* tokenizer : {"pairs_only", searchtokenizer::name}) {
                const std::string table = std::string("t_") + tokenizer;
                db.exec("DROP TABLE IF EXISTS " + table);
                db.exec("CREATE VIRTUAL TABLE " + table + " USING fts5(body, tokenize = '" + tokenizer +
                        " remove_diacritics 2', prefix = '2 3')");
                db.transaction([&] {
                    for (const auto& text : texts) db.run("INSERT INTO " + table + " (body) VALUES (?)", {text});
                });
            }
            const std::string current = std::string("t_") + searchtokenizer::name;
            const auto before = indexBytes("t_pairs_only"), after = indexBytes(current);
            // An older store's index tokenized again, as on its first opening by this version.
            const double rebuild =
                secondsOf([&] { db.exec("INSERT INTO " + current + " (" + current + ") VALUES ('rebuild')"); });
            std::printf("%-10s %14lld %14lld %8.3f %14.2f\n", language.name, static_cast<long long>(before),
                        static_cast<long long>(after), static_cast<double>(after) / static_cast<double>(before),
                        rebuild);
        }
    }
    olderStoreOpened(storeCount, dir, keep);
    fs::remove_all(dir);
    return 0;
}

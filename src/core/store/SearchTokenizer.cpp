#include "store/SearchTokenizer.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "store/Database.h"

namespace nimbra::searchtokenizer {
namespace {

using EmitToken = int (*)(void* context, int flags, const char* token, int size, int start, int end);

// unicode61 with the table's arguments, which handles everything outside CJK runs.
struct Tokenizer {
    fts5_tokenizer unicode61{};
    Fts5Tokenizer* inner = nullptr;
};

// Hands tokens of a piece of the text on with offsets in the whole text.
struct Shifted {
    void* context;
    EmitToken emit;
    int offset;
};

int emitShifted(void* shifted, int flags, const char* token, int size, int start, int end) {
    auto* s = static_cast<Shifted*>(shifted);
    return s->emit(s->context, flags, token, size, start + s->offset, end + s->offset);
}

int create(void* api, const char** arguments, int count, Fts5Tokenizer** out) {
    auto* fts5 = static_cast<fts5_api*>(api);
    auto tokenizer = std::make_unique<Tokenizer>();
    void* unicode61Context = nullptr;
    int rc = fts5->xFindTokenizer(fts5, "unicode61", &unicode61Context, &tokenizer->unicode61);
    if (rc != SQLITE_OK) return rc;
    rc = tokenizer->unicode61.xCreate(unicode61Context, arguments, count, &tokenizer->inner);
    if (rc != SQLITE_OK) return rc;
    *out = reinterpret_cast<Fts5Tokenizer*>(tokenizer.release());
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer* handle) {
    std::unique_ptr<Tokenizer> tokenizer(reinterpret_cast<Tokenizer*>(handle));
    tokenizer->unicode61.xDelete(tokenizer->inner);
}

// A run of CJK characters [start, end) as overlapping pairs; a lone character as itself.
// In the text indexed (not in a query) the run's last character is also a token of its own,
// at the place of the last pair, so that it is found alone as every other character is, as
// the start of a pair.
int emitPairs(void* context, EmitToken emit, const char* text, int start, int end, bool indexed) {
    int first = start;
    int second = first;
    UChar32 c;
    U8_NEXT(text, second, end, c);
    if (second == end) return emit(context, 0, text + first, end - first, first, end);
    while (second < end) {
        int third = second;
        U8_NEXT(text, third, end, c);
        if (int rc = emit(context, 0, text + first, third - first, first, third); rc != SQLITE_OK) return rc;
        first = second;
        second = third;
    }
    return indexed ? emit(context, FTS5_TOKEN_COLOCATED, text + first, end - first, first, end) : SQLITE_OK;
}

int tokenizeRuns(Fts5Tokenizer* handle, void* context, int flags, const char* text, int size, EmitToken emit) {
    auto* tokenizer = reinterpret_cast<Tokenizer*>(handle);
    auto other = [&](int start, int end) {
        if (start == end) return SQLITE_OK;
        Shifted shifted{context, emit, start};
        return tokenizer->unicode61.xTokenize(tokenizer->inner, &shifted, flags, text + start, end - start,
                                              emitShifted);
    };
    const bool indexed = (flags & FTS5_TOKENIZE_QUERY) == 0;
    int segment = 0;      // where the current run, CJK or not, began
    bool inCJK = false;
    int position = 0;
    while (position < size) {
        const int at = position;
        UChar32 c;
        U8_NEXT(text, position, size, c);
        const bool cjk = c >= 0 && isCJK(static_cast<char32_t>(c));
        if (cjk == inCJK) continue;
        const int rc = inCJK ? emitPairs(context, emit, text, segment, at, indexed) : other(segment, at);
        if (rc != SQLITE_OK) return rc;
        segment = at;
        inCJK = cjk;
    }
    return inCJK ? emitPairs(context, emit, text, segment, size, indexed) : other(segment, size);
}

// The length of the character at `at` when it is one that joins what stands on either side
// into one word (soft hyphen, combining grapheme joiner, zero-width non-joiner and joiner,
// word joiner, zero-width no-break space), else 0. A reader draws no break there, so the
// word is found whole, whether the joiner is in the text or in the query.
int joinerAt(const char* text, int at, int size) {
    auto byte = [&](int k) { return at + k < size ? static_cast<unsigned char>(text[at + k]) : 0u; };
    if (byte(0) == 0xC2 && byte(1) == 0xAD) return 2;                                           // U+00AD
    if (byte(0) == 0xCD && byte(1) == 0x8F) return 2;                                           // U+034F
    if (byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0x8C || byte(2) == 0x8D)) return 3;  // U+200C, U+200D
    if (byte(0) == 0xE2 && byte(1) == 0x81 && byte(2) == 0xA0) return 3;                       // U+2060
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return 3;                       // U+FEFF
    return 0;
}

// The text without its joiners, and where each of its bytes stands in the text.
struct Joined {
    std::string text;
    std::vector<int> origin;
    void* context;
    EmitToken emit;
};

int emitJoined(void* joined, int flags, const char* token, int size, int start, int end) {
    auto* j = static_cast<Joined*>(joined);
    const int from = j->origin[static_cast<std::size_t>(start)];
    const int to = end > start ? j->origin[static_cast<std::size_t>(end - 1)] + 1 : from;
    return j->emit(j->context, flags, token, size, from, to);
}

int tokenize(Fts5Tokenizer* handle, void* context, int flags, const char* text, int size, EmitToken emit) {
    int first = 0;
    while (first < size && joinerAt(text, first, size) == 0) ++first;
    if (first == size) return tokenizeRuns(handle, context, flags, text, size, emit);
    Joined joined{{}, {}, context, emit};
    joined.text.reserve(static_cast<std::size_t>(size));
    joined.origin.reserve(static_cast<std::size_t>(size));
    for (int at = 0; at < size;) {
        if (const int joiner = joinerAt(text, at, size)) {
            at += joiner;
            continue;
        }
        joined.text += text[at];
        joined.origin.push_back(at++);
    }
    return tokenizeRuns(handle, &joined, flags, joined.text.data(), static_cast<int>(joined.text.size()), emitJoined);
}

}  // namespace

// Ideographs, kana and Hangul syllables, and the kana length mark (script Common).
bool isCJK(char32_t c) {
    if (c == 0x30FC) return true;
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(c, &status)) {
        case USCRIPT_HAN:
        case USCRIPT_HIRAGANA:
        case USCRIPT_KATAKANA:
        case USCRIPT_KATAKANA_OR_HIRAGANA:
        case USCRIPT_HANGUL: return true;
        default: return false;
    }
}

bool endsWithCJK(std::string_view text) {
    auto end = static_cast<std::int32_t>(text.size());
    while (end > 0) {
        UChar32 c;
        U8_PREV(text.data(), 0, end, c);
        if (c >= 0 && u_isalnum(c)) return isCJK(static_cast<char32_t>(c));
    }
    return false;
}

void registerWith(sqlite3* connection) {
    fts5_api* api = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        throw DBError(sqlite3_errmsg(connection));
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> owned(statement, &sqlite3_finalize);
    sqlite3_bind_pointer(statement, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    if (!api) throw DBError("FTS5 is not available");
    fts5_tokenizer methods{create, destroy, tokenize};
    if (api->xCreateTokenizer(api, name, api, &methods, nullptr) != SQLITE_OK)
        throw DBError(sqlite3_errmsg(connection));
}

}  // namespace nimbra::searchtokenizer

#pragma once
// The tokenizer of the search index. Chinese, Japanese and Korean write words without
// spaces between them, so unicode61 would keep a whole run of such text as one token and
// no word inside it could be found. This tokenizer cuts those runs into overlapping pairs
// of characters ("周末聚餐" gives 周末, 末聚, 聚餐); a query is cut the same way, so any
// two or more characters of a run match as a phrase. The last character of each run is
// indexed alone as well (at the place of the last pair), so that one character searched as
// a prefix finds every run that holds it. All other text goes to unicode61 with the
// arguments the table declares. Characters that join a word without drawing a break (soft
// hyphens, zero-width joiners and non-joiners, word joiners) are taken out before either:
// "add&zwnj;ress" is the word "address" in the index and in a query alike.
#include <string_view>

struct sqlite3;

namespace nimbra::searchtokenizer {

inline constexpr const char* name = "unicode61_cjk";
// Changes whenever the tokens of a text change: an index made by another version is
// tokenized again.
inline constexpr const char* version = "3";

// Ideographs, kana, Hangul syllables and the kana length mark.
bool isCJK(char32_t c);
// Whether the last letter or digit of `text` is a CJK character: such a query term is
// searched as a prefix, which a pair matches only as itself and a lone character matches in
// every pair it begins and at the end of every run.
bool endsWithCJK(std::string_view text);

// Makes the tokenizer known to one connection; throws DBError when FTS5 is missing.
void registerWith(sqlite3* connection);

}  // namespace nimbra::searchtokenizer

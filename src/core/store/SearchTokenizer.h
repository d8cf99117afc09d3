#pragma once
// The tokenizer of the search index. Chinese, Japanese and Korean write words without
// spaces between them, so unicode61 would keep a whole run of such text as one token and
// no word inside it could be found. This tokenizer cuts those runs into overlapping pairs
// of characters ("周末聚餐" gives 周末, 末聚, 聚餐); a query is cut the same way, so any
// two or more characters of a run match as a phrase. All other text goes to unicode61
// with the arguments the table declares, token for token as before.
struct sqlite3;

namespace nimbra::searchtokenizer {

inline constexpr const char* name = "unicode61_cjk";

// Makes the tokenizer known to one connection; throws DBError when FTS5 is missing.
void registerWith(sqlite3* connection);

}  // namespace nimbra::searchtokenizer

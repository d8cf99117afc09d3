#pragma once
// Message body text: HTML to plain text, character references and list previews.
#include <cstddef>
#include <string>
#include <string_view>

namespace nimbra {

// Readable plain text of an HTML body, laid out as a browser shows it: comments and hidden
// elements dropped, a line break for "<br>" and where a block begins or ends, a tab between
// table cells, references decoded, blank runs collapsed, at most one empty line in a row.
std::string htmlToText(std::string_view html);

// Character references replaced as a browser reads them in text, in one pass: numeric ones
// and every named one, the older names also without their ";".
std::string decodeHTMLEntities(std::string_view text);

// A one-line preview of at most `limit` characters; quoted lines are skipped and the
// preview stops at the start of a quoted reply or forward.
std::string makeSnippet(std::string_view text, std::size_t limit);

}  // namespace nimbra

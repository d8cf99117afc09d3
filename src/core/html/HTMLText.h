#pragma once
// The text of a mail's HTML: what a preview, search, the assistant and a plain reply read.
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

}  // namespace nimbra

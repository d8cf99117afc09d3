#pragma once
// The inline part of Markdown (emphasis, strong emphasis, code spans, links, autolinks
// and strikethrough), turned into HTML built from escaped runs. Block syntax is not
// interpreted and white space stays where it is: line breaks become <br>, runs of blanks
// stay blanks. Only http, https and mailto links become anchors; any other target
// leaves its text without a link.
#include <string>
#include <string_view>

namespace nimbra::app::reader::InlineMarkdown {

std::string toHTML(std::string_view text);

// Whether a link target may open from the reader: http, https or mailto.
bool isOpenableURL(std::string_view url);

}  // namespace nimbra::app::reader::InlineMarkdown

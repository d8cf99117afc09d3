#pragma once
// Text written by the AI (summaries, the daily brief, Ask answers) in its loose Markdown
// style, turned into styled text: "- " and "* " lines become bullets, "#" lines bold
// lines, and the inline marks are interpreted. The result is HTML built from escaped
// runs, so nothing in the text can become markup of its own.
#include <string>
#include <string_view>

namespace nimbra::app::reader::AssistantText {

// The line rewriting alone (bullets and headings), before the inline parse.
std::string rewriteLines(std::string_view text);

// The styled text as HTML.
std::string render(std::string_view text);

}  // namespace nimbra::app::reader::AssistantText

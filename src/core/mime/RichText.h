#pragma once
// The composer's styled text, as runs of equal style, turned into the HTML body.
#include <optional>
#include <string>
#include <vector>

namespace nimbra {

struct RichRun {
    std::string text;  // may contain line breaks
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    std::optional<std::string> link;  // the address the run links to

    friend bool operator==(const RichRun&, const RichRun&) = default;
};

namespace RichText {

// Bold, italic, underline, strike-through and web or mail links survive; paragraphs that
// begin with ">" become quotation blocks; runs of spaces and tabs stay visible.
// Links with any other scheme are written as plain text. Never fails.
std::string html(const std::vector<RichRun>& runs);

}  // namespace RichText

}  // namespace nimbra

/*
 * Rewrites loose Markdown one line at a time, then passes the joined lines to the inline parser.
 * The line pass must run first, because it marks headings with "**" for that parser to read.
 */
#include "reader/AssistantText.h"

#include "platform/Text.h"
#include "reader/InlineMarkdown.h"

namespace nimbra::app::reader::AssistantText {

namespace {

std::string rewriteLine(const std::string& line) {
    const std::string trimmed = text::trimmed(line);
    const std::size_t indent = line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' ');
    // The indent, counted in spaces, is kept: "  - milk" becomes "  •  milk".
    if (trimmed.rfind("- ", 0) == 0 || trimmed.rfind("* ", 0) == 0)
        return line.substr(0, indent) + "\u2022  " + trimmed.substr(2);
    if (!trimmed.empty() && trimmed.front() == '#') {
        const std::string rest = text::trimmed(trimmed.substr(trimmed.find_first_not_of('#') == std::string::npos
                                                                  ? trimmed.size()
                                                                  : trimmed.find_first_not_of('#')));
        if (rest.empty()) return {};
        // Inner marks are dropped first, or they would close the bold early: "## Plan **B**"
        // becomes "**Plan B**".
        return "**" + text::replaceAll(rest, "**", "") + "**";
    }
    return line;
}

}  // namespace

std::string rewriteLines(std::string_view input) {
    std::vector<std::string> lines = text::split(input, "\n");
    if (lines.empty()) lines.emplace_back();
    for (auto& line : lines) line = rewriteLine(line);
    return text::join(lines, "\n");
}

std::string render(std::string_view input) { return InlineMarkdown::toHTML(rewriteLines(input)); }

}  // namespace nimbra::app::reader::AssistantText

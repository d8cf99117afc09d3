#include "mime/BodyText.h"
#include "mime/TextScan.h"
#include "platform/Regex.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

bool startsQuotedReply(std::string_view line) {
    return (line.starts_with("On ") && line.ends_with("wrote:")) || line.starts_with("-----Original Message") ||
           line.starts_with("________________________________");
}

const Regex& blankRun() {
    static const Regex pattern(R"([\s\u00A0\u200B]+)");
    return pattern;
}

// Characters that say only where a word may or may not be broken: the preview leaves them
// out and the word whole. Zero-width joiners and non-joiners shape what is around them
// and stay.
const Regex& wordBreakHints() {
    static const Regex pattern(R"([\u00AD\u034F\u2060\uFEFF]+)");
    return pattern;
}

}  // namespace

std::string makeSnippet(std::string_view text, std::size_t limit) {
    std::string joined;
    std::size_t count = 0;
    // Lines are read only until the preview has enough characters.
    textscan::forEachNonEmptyLine(text, [&](std::string_view line) {
        std::string_view look = textscan::trimmed(line);
        if (look.empty() || look.starts_with('>')) return true;
        if (startsQuotedReply(look)) return false;
        if (!joined.empty()) joined += ' ';
        joined += line;
        count += text::graphemeCount(line);
        return count <= 2 * limit;
    });
    std::string single = blankRun().replaceAll(wordBreakHints().replaceAll(joined, std::string_view()), std::string_view(" "));
    return text::prefixGraphemes(textscan::trimmed(single), limit);
}

}  // namespace nimbra

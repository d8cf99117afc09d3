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
    static const Regex pattern(R"([\s\u00A0\u200B\u200C\u200D\u034F\uFEFF\u00AD]+)");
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
    std::string single = blankRun().replaceAll(joined, std::string_view(" "));
    return text::prefixGraphemes(textscan::trimmed(single), limit);
}

}  // namespace nimbra

#include "calendar/ICalendarLines.h"

#include "platform/Text.h"

namespace nimbra::ICalendar {
namespace {

constexpr std::size_t maxLineOctets = 75;

// Pieces of `s` between separators, empty pieces left out; at most `maxSplits` splits
// are made (counting only splits that produced a piece), the rest stays whole.
std::vector<std::string> splitOmittingEmpty(std::string_view s, char separator, std::size_t maxSplits) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != separator) continue;
        bool appended = i > start;
        if (appended) pieces.emplace_back(s.substr(start, i - start));
        start = i + 1;
        if (appended && pieces.size() == maxSplits) break;
    }
    if (start < s.size()) pieces.emplace_back(s.substr(start));
    return pieces;
}

// Where the property name and its parameters end: the first colon outside double quotes,
// or the first colon at all when every colon is quoted.
std::optional<std::size_t> nameEnd(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (line[i] == ':' && !quoted) return i;
    }
    std::size_t first = line.find(':');
    if (first == std::string_view::npos) return std::nullopt;
    return first;
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::vector<std::string> unfoldedLines(std::string_view text) {
    std::string normalized = text::replaceAll(text::replaceAll(text, "\r\n", "\n"), "\r", "\n");
    std::vector<std::string> lines;
    for (std::string& line : text::split(normalized, "\n")) {
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back().append(line, 1);
        else
            lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<ContentLine> contentLine(std::string_view line) {
    auto colon = nameEnd(line);
    if (!colon) return std::nullopt;
    ContentLine result;
    result.value = std::string(line.substr(*colon + 1));
    auto pieces = splitOmittingEmpty(line.substr(0, *colon), ';', std::string_view::npos);
    if (pieces.empty()) return result;
    result.name = text::uppercased(pieces[0]);
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        auto keyValue = splitOmittingEmpty(pieces[i], '=', 1);
        if (keyValue.size() != 2) continue;
        result.parameters[text::uppercased(keyValue[0])] = keyValue[1];
    }
    return result;
}

std::string trimmedValue(std::string_view value) {
    const std::size_t begin = value.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    return std::string(value.substr(begin, value.find_last_not_of(" \t") - begin + 1));
}

std::string folded(std::string_view line) {
    std::string out;
    std::size_t limit = maxLineOctets;  // the first physical line has no leading space
    while (line.size() > limit) {
        std::size_t cut = limit;
        while (cut > 0 && isContinuationByte(line[cut])) --cut;
        if (cut == 0) cut = limit;  // not UTF-8 at all: cut where the limit falls
        out.append(line.substr(0, cut));
        out.append("\r\n ");
        line.remove_prefix(cut);
        limit = maxLineOctets - 1;
    }
    out.append(line);
    return out;
}

}  // namespace nimbra::ICalendar

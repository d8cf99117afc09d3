#include "reader/BriefText.h"

#include <unicode/utf8.h>

#include <charconv>

#include "platform/Regex.h"
#include "platform/Text.h"

namespace nimbra::app::reader::BriefText {

namespace {

// Hands each line to `use` until it returns false. Lines end at LF, CR, and the other
// Unicode line and paragraph separators.
template <typename Use>
void forEachLine(std::string_view text, Use use) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<std::int64_t>(text.size());
    std::int64_t start = 0, at = 0;
    while (at < size) {
        const std::int64_t before = at;
        UChar32 c;
        U8_NEXT(bytes, at, size, c);
        if (c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029) {
            if (!use(text.substr(start, before - start))) return;
            start = at;
        }
    }
    use(text.substr(start));
}

bool isTitleEdge(char32_t c) { return c == U':' || c == U' ' || c == U'.' || c == 0x2026 || text::isHorizontalSpace(c); }

// Trims characters matched by `edge` at both ends.
template <typename Edge>
std::string trimmedBy(std::string_view s, Edge edge) {
    std::u32string wide = text::toUTF32(s);
    std::size_t b = 0, e = wide.size();
    while (b < e && edge(wide[b])) ++b;
    while (e > b && edge(wide[e - 1])) --e;
    return text::fromUTF32(std::u32string_view(wide).substr(b, e - b));
}

Kind kindOf(const std::string& title) {
    const std::string lower = text::lowercased(title);
    if (text::contains(lower, "need")) return Kind::needsYou;
    if (text::contains(lower, "today")) return Kind::today;
    if (text::contains(lower, "wait")) return Kind::canWait;
    return Kind::other;
}

// The text without its handle markers ("[#12]", also in brackets) and the white space
// before each. The markers are found without that white space and then widened back over
// it: a pattern that began with the white space went over a long run of blanks again from
// each of its characters.
std::string withoutMarkers(std::string_view input) {
    static const Regex marker(R"(\(?\[#\d+\]\)?)");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.data());
    // The start of the white space character that ends at `end`, or `end` when none does.
    const auto spaceBefore = [&](std::size_t end, std::size_t floor) {
        std::size_t start = end;
        while (start > floor && end - start < 4) {
            --start;
            if ((bytes[start] & 0xC0) != 0x80) break;
        }
        std::size_t at = start;
        UChar32 c;
        U8_NEXT(bytes, at, input.size(), c);
        return at == end && c >= 0 && text::isWhiteSpace(static_cast<char32_t>(c)) ? start : end;
    };
    std::string out;
    std::size_t copied = 0;
    for (const auto& match : marker.allMatches(input)) {
        std::size_t begin = match[0].begin;
        for (std::size_t before; begin > copied && (before = spaceBefore(begin, copied)) < begin;) begin = before;
        out.append(input.substr(copied, begin - copied));
        copied = match[0].end;
    }
    out.append(input.substr(copied));
    return out;
}

}  // namespace

std::string cleaned(std::string_view input) {
    std::string out = withoutMarkers(input);
    out = text::replaceAll(out, " .", ".");
    out = text::replaceAll(out, " ,", ",");
    return trimmedBy(out, [](char32_t c) { return c == U' ' || c == U'\t'; });
}

Item item(std::string_view line) {
    static const Regex handle(R"(\[#(\d+)\])");
    Item result;
    for (const auto& match : handle.allMatches(line)) {
        const std::string digits = match.group(1);
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error == std::errc() && end == digits.data() + digits.size()) result.handles.push_back(value);
    }
    result.text = cleaned(line);
    return result;
}

Shown shown(std::string_view text, std::size_t maxItems) {
    Shown result;
    std::vector<Section>& sections = result.sections;
    std::size_t items = 0;
    // Adds an item, or notes that there was one too many.
    const auto add = [&](Section& section, Item item) {
        if (items == maxItems) {
            result.cut = true;
            return false;
        }
        ++items;
        section.items.push_back(std::move(item));
        return true;
    };
    forEachLine(text, [&](std::string_view raw) {
        std::string line = trimmedBy(raw, [](char32_t c) { return c == U' ' || c == U'\t' || text::isHorizontalSpace(c); });
        if (line.empty()) return true;
        if (line.rfind("**", 0) == 0) {
            const auto close = line.find("**", 2);
            if (close != std::string::npos) {
                Section section;
                section.title = trimmedBy(std::string_view(line).substr(2, close - 2), isTitleEdge);
                section.kind = kindOf(section.title);
                const std::string rest = trimmedBy(std::string_view(line).substr(close + 2), [](char32_t c) {
                    return c == U':' || c == U' ' || text::isHorizontalSpace(c);
                });
                sections.push_back(std::move(section));
                return rest.empty() || add(sections.back(), item(rest));
            }
        }
        for (std::string_view marker : {std::string_view("- "), std::string_view("* "), std::string_view("\u2022 ")})
            if (line.rfind(marker, 0) == 0) line.erase(0, marker.size());
        if (sections.empty()) sections.push_back({"Today", Kind::other, {}});
        return add(sections.back(), item(line));
    });
    std::erase_if(sections, [](const Section& s) { return s.items.empty(); });
    return result;
}

std::vector<Section> sections(std::string_view text) { return shown(text, SIZE_MAX).sections; }

std::string rawValue(Kind kind) {
    switch (kind) {
        case Kind::needsYou: return "needsYou";
        case Kind::today: return "today";
        case Kind::canWait: return "canWait";
        case Kind::other: return "other";
    }
    return "other";
}

}  // namespace nimbra::app::reader::BriefText

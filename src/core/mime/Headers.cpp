#include "mime/Headers.h"

#include "mime/EncodedWords.h"
#include "mime/TextScan.h"
#include "platform/Charset.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

bool isBlankId(std::string_view id) { return textscan::isBlank(id); }

enum class LineKind { blank, headerLine, other };

// The separator line of an mbox file ("From someone@example.com Sat Jan  3 01:05:34 1996"),
// which a message saved from one starts with: no field, though it may hold colons in its
// time or none at all. Other readers skip it wherever it stands in the block.
bool isMboxSeparator(std::string_view line) {
    if (!line.starts_with("From ")) return false;
    const auto colon = line.find(':');
    return colon == std::string_view::npos || textscan::trimmed(line.substr(0, colon)) != "From";
}

// A line of a header block, LF-terminated with or without CR: empty, a field or the
// continuation of one, or neither (no colon), which ends the block.
LineKind lineKind(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) return LineKind::blank;
    if (line.front() == ' ' || line.front() == '\t' || line.find(':') != std::string_view::npos ||
        isMboxSeparator(line))
        return LineKind::headerLine;
    return LineKind::other;
}

// Calls `visit(kind, lineStart, nextLineStart)` for each line until it returns false.
template <typename Visitor>
void forEachLine(std::string_view text, Visitor&& visit) {
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const std::size_t lf = text.find('\n', lineStart);
        const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        if (!visit(lineKind(text.substr(lineStart, end - lineStart)), lineStart, next)) return;
        lineStart = next;
    }
}

}  // namespace

HeaderExtent headerExtent(std::string_view entity) {
    HeaderExtent extent{entity.size(), entity.size()};
    forEachLine(entity, [&](LineKind kind, std::size_t start, std::size_t next) {
        if (kind == LineKind::headerLine) return true;
        extent = {start, kind == LineKind::blank ? next : start};
        return false;
    });
    return extent;
}

MIMEHeaders::MIMEHeaders(std::string_view block) {
    // A block handed over alone may hold stray empty lines; only a line that is not a
    // header line ends it.
    std::size_t end = block.size();
    forEachLine(block, [&](LineKind kind, std::size_t start, std::size_t) {
        if (kind != LineKind::other) return true;
        end = start;
        return false;
    });
    const std::string_view data = block.substr(0, end);
    std::string latin1;
    std::string_view text = data;
    if (!text::isValidUTF8(data)) {
        latin1 = charset::latin1ToUTF8(data);
        text = latin1;
    }

    HeaderField current;
    bool hasCurrent = false;
    auto complete = [&] {
        if (!hasCurrent) return;
        std::string_view value = textscan::trimmed(current.raw);
        if (value.size() != current.raw.size()) current.raw = std::string(value);
        fields.push_back(std::move(current));
        hasCurrent = false;
    };

    textscan::forEachNonEmptyLine(text, [&](std::string_view line) {
        if (line.front() == ' ' || line.front() == '\t') {
            if (hasCurrent) {
                auto start = line.find_first_not_of(" \t");
                current.raw += ' ';
                if (start != std::string_view::npos) current.raw.append(line.substr(start));
            }
            return true;
        }
        complete();
        if (fields.size() == maxFields) return false;
        auto colon = line.find(':');
        // Dropped with its continuation lines.
        if (colon == std::string_view::npos || isMboxSeparator(line)) return true;
        current = HeaderField{std::string(textscan::trimmed(line.substr(0, colon))),
                              std::string(textscan::trimmed(line.substr(colon + 1)))};
        hasCurrent = true;
        return true;
    });
    complete();
}

std::optional<std::string> MIMEHeaders::raw(std::string_view name) const {
    for (const auto& field : fields)
        if (text::equalsIgnoreCaseASCII(field.name, name)) return field.raw;
    return std::nullopt;
}

std::optional<std::string> MIMEHeaders::decoded(std::string_view name) const {
    auto value = raw(name);
    if (!value) return std::nullopt;
    return decodeEncodedWords(*value);
}

std::vector<Address> MIMEHeaders::addresses(std::string_view name) const {
    const bool isSender = text::equalsIgnoreCaseASCII(name, "From") || text::equalsIgnoreCaseASCII(name, "Sender");
    std::vector<Address> result;
    for (const auto& field : fields) {
        if (!text::equalsIgnoreCaseASCII(field.name, name)) continue;
        auto list = parseAddressHeader(field.raw, isSender);
        result.insert(result.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
        // A message has one sender: a second From field (a forged or a broken one) names
        // no second author, and other readers show the first.
        if (isSender) break;
        if (result.size() >= maxHeaderAddresses) {
            result.resize(maxHeaderAddresses);
            break;
        }
    }
    return result;
}

std::vector<std::string> MIMEHeaders::messageIDs(std::string_view name) const {
    std::vector<std::string> ids;
    auto value = raw(name);
    if (!value) return ids;
    std::string_view text = *value;
    // Some mailers leave out the brackets, or the closing one: a single word standing alone,
    // or after the last "<", is still that id, as other readers take it.
    const auto word = [](std::string_view piece) -> std::optional<std::string_view> {
        const std::string_view trimmed = textscan::trimmed(piece);
        if (trimmed.empty() || trimmed.find_first_of(" \t\r\n<>") != std::string_view::npos) return std::nullopt;
        return trimmed;
    };
    std::size_t position = 0;
    if (text.find('<') == std::string_view::npos) {
        if (auto bare = word(text)) ids.emplace_back(*bare);
        return ids;
    }
    while (true) {
        auto open = text.find('<', position);
        if (open == std::string_view::npos) break;
        auto close = text.find('>', open + 1);
        if (close == std::string_view::npos) {
            if (auto unclosed = word(text.substr(open + 1))) ids.emplace_back(*unclosed);
            break;
        }
        auto id = text.substr(open + 1, close - open - 1);
        // An empty id would join unrelated messages into one thread.
        if (!isBlankId(id)) ids.emplace_back(id);
        position = close + 1;
    }
    return ids;
}

}  // namespace nimbra

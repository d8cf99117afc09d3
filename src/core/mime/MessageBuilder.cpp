/*
 * Turns header values, mailboxes, dates and plain text into the strings a mail message is put
 * together from. encodeHeader() and format() neutralise their text first, then keep it or pass it
 * to encodedWords(), which gets its pieces from graphemes() by way of encodingChunks().
 * foldHeader() comes last, over the complete field: it keeps the CR LF breaks already there and
 * adds more to lines that are still too long.
 */
#include "mime/MessageBuilder.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/Base64.h"
#include "platform/QuotedPrintable.h"
#include "platform/Text.h"

namespace nimbra::MessageBuilder {

namespace {

// 42 bytes are 14 groups of three, so 56 Base64 characters; with the 12 of "=?UTF-8?B?" and "?=" a
// word takes 68, under the 75 that RFC 2047 allows.
constexpr std::size_t maxEncodedChunk = 42;    // UTF-8 bytes per encoded word
constexpr std::size_t foldWidth = 78;          // preferred line length
constexpr std::size_t longestUnfoldedRun = 900;  // keeps every line under 998 octets

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool hasNonASCII(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
}

std::size_t longestRunWithoutBlank(std::string_view s) {
    std::size_t longest = 0, run = 0;
    for (char c : s) {
        run = isBlank(c) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// Text that can go into a header only as encoded words: non-ASCII, or so long without
// white space that it could not be folded under the line limit.
bool mustEncode(std::string_view s) { return hasNonASCII(s) || longestRunWithoutBlank(s) > longestUnfoldedRun; }

// Header text on one line: controls (CR, LF, NUL, …) become spaces; bad UTF-8 is repaired.
std::string neutralised(std::string_view value) { return text::replacingControls(text::repairUTF8(value)); }

// The text cut into user-perceived characters, as byte ranges of the UTF-8 text.
std::vector<std::string_view> graphemes(std::string_view s) {
    std::vector<std::string_view> out;
    UErrorCode status = U_ZERO_ERROR;
    // Indexes of a UTF-8 UText are byte offsets, so the boundaries found below can go straight
    // into substr(). ICU calls do nothing once status holds a failure, so one check covers them.
    UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) it->setText(ut, status);
    // The iterator may be null here and is not touched. The text comes back as one piece, which
    // encodingChunks() cuts between code points if it is over 42 bytes.
    if (U_FAILURE(status)) {
        utext_close(ut);
        out.push_back(s);
        return out;
    }
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    utext_close(ut);
    return out;
}

// Byte length of the UTF-8 sequence a lead byte starts.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Chunks of whole characters of at most 42 bytes. A single character longer than that
// (a pathological run of combining marks) is cut between code points so that no encoded
// word outgrows the line limit.
std::vector<std::string> encodingChunks(std::string_view value) {
    std::vector<std::string> chunks;
    std::string current;
    // Flushes before adding, so a chunk never passes 42 bytes: with 40 held, a 2-byte piece still
    // fits, while a 3-byte one starts the next chunk. This relies on no single piece being longer
    // than 42.
    auto push = [&](std::string_view piece) {
        if (!current.empty() && current.size() + piece.size() > maxEncodedChunk) {
            chunks.push_back(std::move(current));
            current.clear();
        }
        current += piece;
    };
    for (auto g : graphemes(value)) {
        if (g.size() <= maxEncodedChunk) {
            push(g);
            continue;
        }
        for (std::size_t i = 0; i < g.size();) {
            std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(g[i])), g.size() - i);
            push(g.substr(i, n));
            i += n;
        }
    }
    if (!current.empty()) chunks.push_back(std::move(current));
    return chunks;
}

// White space between neighbouring encoded words is dropped on decoding, so the line breaks add
// nothing to the text. Each word is decoded by itself, which is why a chunk must hold complete
// UTF-8 sequences.
std::string encodedWords(std::string_view value) {
    std::string out;
    for (const auto& chunk : encodingChunks(value)) {
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?";
        out += base64::encode(chunk);
        out += "?=";
    }
    return out;
}

std::string quotedString(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// One physical line folded before white space. Fold points lie after `contentStart`
// with text on both sides, so no line is left empty or blank.
std::string foldLine(std::string_view line, std::size_t contentStart) {
    std::string out;
    while (line.size() > foldWidth) {
        auto lastText = line.find_last_not_of(" \t");
        auto firstText = line.find_first_not_of(" \t", contentStart);
        if (lastText == std::string_view::npos || firstText == std::string_view::npos) break;
        // Demanding text before the blank also guarantees progress: after a cut the rest starts
        // with the blank it was cut at, and that blank can't be picked again.
        auto usable = [&](std::size_t i) { return isBlank(line[i]) && i > firstText && i < lastText; };
        std::size_t point = std::string_view::npos;
        // Finds the last blank with at most 78 characters before it: with blanks at 70 and 85 in a
        // line of 100, the cut is at 70 and 30 characters remain.
        for (std::size_t i = std::min(foldWidth, line.size() - 1); i > firstText; --i)
            if (usable(i)) {
                point = i;
                break;
            }
        // Nothing fits within the width, so the first blank beyond it is taken; a line with none
        // stays long.
        for (std::size_t i = foldWidth + 1; point == std::string_view::npos && i < lastText; ++i)
            if (usable(i)) point = i;
        if (point == std::string_view::npos) break;
        out.append(line.substr(0, point));
        out += "\r\n";
        line.remove_prefix(point);
        contentStart = 0;
    }
    out.append(line);
    return out;
}

}  // namespace

// A single pass keeps the "&" of a new entity from being escaped again.
std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string simpleHTML(std::string_view text) {
    static constexpr std::string_view open =
        "<div style=\"font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:14px;line-height:1.5\">";
    static constexpr std::string_view quoteOpen =
        "<blockquote style=\"margin:0 0 0 8px;padding-left:12px;border-left:2px solid #ccc;color:#555\">";
    std::string out(open);
    const std::string unified = text::replaceAll(text, "\r\n", "\n");
    bool quoting = false;
    for (std::string_view line : text::split(unified, "\n")) {
        bool quote = line.starts_with('>');
        if (quote != quoting) {
            out += quote ? quoteOpen : std::string_view("</blockquote>");
            quoting = quote;
        }
        if (quote) {
            // Done before escaping, while the mark is still a ">". Only one level goes: ">> x" is
            // shown as "> x" in the same blockquote.
            line.remove_prefix(1);
            while (line.starts_with(' ')) line.remove_prefix(1);
        }
        out += escapeHTML(line);
        out += "<br>";
    }
    if (quoting) out += "</blockquote>";
    out += "</div>";
    return out;
}

std::string encodeHeader(std::string_view value) {
    std::string clean = neutralised(value);
    if (!mustEncode(clean)) return clean;
    return encodedWords(clean);
}

std::string format(const Address& address) {
    const std::string name = neutralised(address.name);
    if (name.empty()) return address.email;
    std::string shown;
    // Encoding is tested first because an encoded word isn't recognised inside a quoted string. A
    // plain name such as "Sales, North" needs the quotes, or its comma would end the mailbox.
    if (mustEncode(name))
        shown = encodedWords(name);
    else if (name.find_first_of("()<>[]:;@\\,.\"") != std::string::npos)
        shown = quotedString(name);
    else
        shown = name;
    return shown + " <" + address.email + ">";
}

std::string rfc5322Date(Date date) {
    static constexpr const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Years 1 to 9999: a stored date outside that range cannot be written as four digits.
    double seconds = std::isfinite(date.secondsSince1970) ? date.secondsSince1970 : 0;
    // floor() rounds down before 1970 too: -0.5 becomes -1, where a bare cast would give 0.
    seconds = std::clamp(std::floor(seconds), -62135596800.0, 253402300799.0);
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // localtime_r() need not read the time zone setting itself, so tzset() does. If the conversion
    // fails, UTC is used instead.
    tzset();
    if (!localtime_r(&t, &local)) gmtime_r(&t, &local);
    long offsetMinutes = local.tm_gmtoff / 60;
    char sign = offsetMinutes < 0 ? '-' : '+';
    // The sign is already kept, so hours and minutes are split from a positive number: -12600
    // seconds give -210 minutes, written "-0330".
    offsetMinutes = std::labs(offsetMinutes);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", weekdays[local.tm_wday],
                  local.tm_mday, months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, sign, offsetMinutes / 60, offsetMinutes % 60);
    return buffer;
}

std::string quotedPrintable(std::string_view text) { return qp::encode(text); }

std::string foldHeader(std::string_view field) {
    std::string out;
    bool first = true;
    while (true) {
        auto end = field.find("\r\n");
        auto line = field.substr(0, end);
        std::size_t contentStart = 0;
        if (first) {
            auto colon = line.find(':');
            // Fold points lie beyond the first text after the colon, so the blank in "Subject: x"
            // is never used and the field name can't end up alone on its line.
            contentStart = colon == std::string_view::npos ? 0 : colon + 1;
        }
        out += foldLine(line, contentStart);
        if (end == std::string_view::npos) break;
        out += "\r\n";
        field.remove_prefix(end + 2);
        first = false;
    }
    return out;
}

}  // namespace nimbra::MessageBuilder

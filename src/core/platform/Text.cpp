/*
 * Measures, cuts, trims, converts and searches UTF-8 text. Work on user-perceived characters goes
 * through forEachGraphemeBoundary, which points a break iterator kept per thread at the text and
 * reports byte offsets. Work on code points goes through nextCodePoint and previousCodePoint,
 * which read an invalid sequence as U+FFFD, while appendUTF8 is the way back to bytes. Case
 * mapping and caseless search pass through ICU's UTF-16 strings, and the ASCII helpers, split,
 * join and replaceAll work on plain bytes.
 */
#include "platform/Text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace nimbra::text {
namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes one code point at `i` (advancing it); invalid sequences give U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    // `i` must be below s.size(). An invalid sequence still moves it by at least one byte, so
    // loops that run until the end of the text do finish.
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    auto length = static_cast<std::int32_t>(s.size());
    auto index = static_cast<std::int32_t>(i);
    UChar32 c;
    U8_NEXT(p, index, length, c);
    i = static_cast<std::size_t>(index);
    return c < 0 ? replacementCharacter : static_cast<char32_t>(c);
}

// Decodes the code point that ends at `end` (moving it to the code point's start).
char32_t previousCodePoint(std::string_view s, std::size_t& end) {
    // `end` must be above 0, since at least one byte before it is read.
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    auto index = static_cast<std::int32_t>(end);
    UChar32 c;
    U8_PREV(p, 0, index, c);
    end = static_cast<std::size_t>(index);
    return c < 0 ? replacementCharacter : static_cast<char32_t>(c);
}

icu::UnicodeString toUnicodeString(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
}

std::string toStdString(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

// A character break iterator per thread: creating one loads rules, which is slow.
icu::BreakIterator& characterIterator() {
    // The iterator holds a text and a position, so threads can't share one. If creating it throws,
    // the variable stays uninitialised and the thread's next call tries again.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !it) throw std::runtime_error("ICU character break iterator unavailable");
        return it;
    }();
    return *iterator;
}

// Calls `boundary(byteOffset)` for every grapheme boundary after the start, in order,
// until it returns false. Offsets are UTF-8 byte offsets into `s`.
template <typename F>
void forEachGraphemeBoundary(std::string_view s, F&& boundary) {
    // An empty text has no boundary after its start, so `boundary` is not called and graphemeCount
    // gives 0.
    if (s.empty()) return;
    UErrorCode status = U_ZERO_ERROR;
    // Opened over the UTF-8 bytes themselves, which is why the iterator's positions are byte
    // offsets and need no conversion.
    UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<std::int64_t>(s.size()), &status);
    if (U_FAILURE(status)) return;
    // The thread's one iterator is in use until this function returns, so `boundary` must not
    // start another walk over graphemes.
    auto& it = characterIterator();
    it.setText(ut, status);
    if (U_SUCCESS(status)) {
        // The first next() gives the end of the first cluster and the last one gives s.size(). For
        // "e", U+0301, "x" the boundaries are 3 and 4.
        for (std::int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next())
            if (!boundary(static_cast<std::size_t>(b))) break;
    }
    // Detach the iterator from the text before it is closed.
    UText* empty = utext_openUTF8(nullptr, "", 0, &status);
    UErrorCode ignored = U_ZERO_ERROR;
    it.setText(empty, ignored);
    utext_close(ut);
    utext_close(empty);
}

}  // namespace

std::size_t graphemeCount(std::string_view s) {
    std::size_t count = 0;
    forEachGraphemeBoundary(s, [&](std::size_t) { ++count; return true; });
    return count;
}

std::size_t utf16Count(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size();) count += nextCodePoint(s, i) > 0xFFFF ? 2 : 1;
    return count;
}

std::string prefixGraphemes(std::string_view s, std::size_t n) {
    // `seen` is already 1 at the first boundary and would never equal 0, so without this line the
    // whole text would be returned.
    if (n == 0) return {};
    // `end` starts at the full size, so a text with fewer than `n` clusters is returned whole.
    std::size_t end = s.size(), seen = 0;
    forEachGraphemeBoundary(s, [&](std::size_t b) {
        if (++seen == n) { end = b; return false; }
        return true;
    });
    return std::string(s.substr(0, end));
}

std::string prefixUTF16(std::string_view s, std::size_t n) {
    std::size_t units = 0, i = 0;
    while (i < s.size()) {
        std::size_t next = i;
        std::size_t width = nextCodePoint(s, next) > 0xFFFF ? 2 : 1;
        // A pair that only half fits is left out: "a" followed by U+1F600 with n = 2 gives "a".
        if (units + width > n) break;
        units += width;
        i = next;
    }
    return std::string(s.substr(0, i));
}

std::string prefixBytes(std::string_view s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return std::string(s);
    std::size_t end = 0;
    forEachGraphemeBoundary(s, [&](std::size_t b) {
        // Boundaries come in rising order, so the first one past the limit ends the walk. If the
        // very first cluster is too long, `end` is still 0 and the result is empty: "e" with
        // U+0301 takes 3 bytes and doesn't fit in 2.
        if (b > maxBytes) return false;
        end = b;
        return true;
    });
    return std::string(s.substr(0, end));
}

bool isHorizontalSpace(char32_t c) {
    // The no-break space U+00A0 is a space separator and counts; the zero width space U+200B is a
    // format character and does not.
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhiteSpace(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

namespace {
template <typename Pred>
std::string trimmedBy(std::string_view s, Pred strip) {
    // `begin` moves forward by whole code points, then `end` moves back. For the bytes 20 C2 A0 61
    // 20, `begin` goes 0, 1, 3 and `end` goes 5, 4, which leaves "a". An invalid sequence reads as
    // U+FFFD, which neither predicate strips, so it stays.
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!strip(nextCodePoint(s, next))) break;
        begin = next;
    }
    std::size_t end = s.size();
    // Stopping at `begin` keeps a text that was stripped entirely from being walked again, and the
    // length below from going negative.
    while (end > begin) {
        std::size_t prev = end;
        if (!strip(previousCodePoint(s, prev))) break;
        end = prev;
    }
    return std::string(s.substr(begin, end - begin));
}
}  // namespace

std::string trimmed(std::string_view s) { return trimmedBy(s, isHorizontalSpace); }

std::string trimmedWhitespaceAndNewlines(std::string_view s) { return trimmedBy(s, isWhiteSpace); }

std::string lowercased(std::string_view s) {
    auto u = toUnicodeString(s);
    // The root locale keeps the result the same on every machine: "I" becomes "i" even where the
    // user's language is Turkish.
    u.toLower(icu::Locale::getRoot());
    return toStdString(u);
}

std::string uppercased(std::string_view s) {
    auto u = toUnicodeString(s);
    // The length can change: "ß" becomes "SS".
    u.toUpper(icu::Locale::getRoot());
    return toStdString(u);
}

// Bytes from 0x80 up are left alone, so multi-byte characters survive and the length stays the
// same.
std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string asciiUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool equalsIgnoreCaseASCII(std::string_view a, std::string_view b) {
    // Letters outside ASCII have to agree byte for byte, so "É" and "é" differ here. Comparing the
    // sizes first avoids two copies.
    return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

bool startsWithIgnoreCaseASCII(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsIgnoreCaseASCII(s.substr(0, prefix.size()), prefix);
}

bool isValidUTF8(std::string_view s) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    auto length = static_cast<std::int32_t>(s.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(p, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::string repairUTF8(std::string_view s) {
    if (isValidUTF8(s)) return std::string(s);
    std::string out;
    // Each U+FFFD takes three bytes, so a lone bad byte grows by two; the extra room covers a few
    // of them, and the string grows by itself after that.
    out.reserve(s.size() + 8);
    for (std::size_t i = 0; i < s.size();) appendUTF8(out, nextCodePoint(s, i));
    return out;
}

std::u16string toUTF16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = nextCodePoint(s, i);
        // Above U+FFFF a code point is written as a lead and a trail unit: U+1F600 becomes D83D
        // DE00.
        if (c > 0xFFFF) {
            out.push_back(static_cast<char16_t>(U16_LEAD(c)));
            out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string fromUTF16(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // The bounds check comes before s[i + 1] is read. A lead unit at the end, or one without a
        // trail after it, falls to the branch below, and the unit after it is then read on its
        // own.
        if (U16_IS_LEAD(c) && i + 1 < s.size() && U16_IS_TRAIL(s[i + 1])) {
            c = static_cast<char32_t>(U16_GET_SUPPLEMENTARY(c, s[i + 1]));
            ++i;
        } else if (U16_IS_SURROGATE(c)) {
            c = replacementCharacter;  // an unpaired surrogate has no UTF-8 form
        }
        appendUTF8(out, c);
    }
    return out;
}

std::u32string toUTF32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(nextCodePoint(s, i));
    return out;
}

std::string fromUTF32(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) appendUTF8(out, c);
    return out;
}

void appendUTF8(std::string& out, char32_t c) {
    // Surrogates and values above U+10FFFF have no valid UTF-8 form. Replacing them here covers
    // fromUTF32, which passes its input on unchecked.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacementCharacter;
    // The first byte holds the high bits and tells the length; each following byte holds six bits.
    // U+00E9 gives C3 A9, U+20AC gives E2 82 AC and U+1F600 gives F0 9F 98 80.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string replacingControls(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Plain char may be signed, and then the bytes of multi-byte characters would be negative
        // and count as below 0x20.
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) c = ' ';
    }
    return out;
}

std::string withoutBidiControls(std::string_view s) {
    // Each is E2 80 8E/8F, E2 80 AA-AE or E2 81 A6-A9 in UTF-8, and the Arabic letter
    // mark D8 9C; E2 and D8 only ever lead a sequence.
    const auto isLetterMark = [&](std::size_t i) {
        return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xD8 && static_cast<unsigned char>(s[i + 1]) == 0x9C;
    };
    const auto isControl = [&](std::size_t i) {
        if (i + 2 >= s.size() || static_cast<unsigned char>(s[i]) != 0xE2) return false;
        const auto second = static_cast<unsigned char>(s[i + 1]), third = static_cast<unsigned char>(s[i + 2]);
        if (second == 0x80) return third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE);
        return second == 0x81 && third >= 0xA6 && third <= 0xA9;
    };
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (isControl(i)) {
            i += 3;
            continue;
        }
        if (isLetterMark(i)) {
            i += 2;
            continue;
        }
        // Any other byte is copied singly, so "a", E2 80 AE, "b" gives "ab".
        out += s[i++];
    }
    return out;
}

std::vector<std::string> split(std::string_view s, std::string_view separator) {
    std::vector<std::string> parts;
    // An empty separator would be found at `start` over and over without moving on, so the text is
    // returned as a single part.
    if (separator.empty()) {
        parts.emplace_back(s);
        return parts;
    }
    std::size_t start = 0;
    for (std::size_t found; (found = s.find(separator, start)) != std::string_view::npos; start = found + separator.size())
        parts.emplace_back(s.substr(start, found - start));
    // The rest is added even when it is empty, so there is at least one part: "a,,b," at "," gives
    // "a", "", "b" and "".
    parts.emplace_back(s.substr(start));
    return parts;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // An empty `from` would match without moving on, and the loop would not end.
    if (from.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t start = 0;
    // The search goes on after the match in `s`, so the inserted text is not searched again:
    // replacing "aa" by "a" in "aaa" gives "aa".
    for (std::size_t found; (found = s.find(from, start)) != std::string_view::npos; start = found + from.size()) {
        out.append(s.substr(start, found - start));
        out.append(to);
    }
    out.append(s.substr(start));
    return out;
}

bool contains(std::string_view s, std::string_view needle) { return s.find(needle) != std::string_view::npos; }

bool containsIgnoreCase(std::string_view haystack, std::string_view needle) {
    // ICU's indexOf reports an empty string as not found, whereas here it counts as contained.
    if (needle.empty()) return true;
    auto h = toUnicodeString(haystack);
    auto n = toUnicodeString(needle);
    // Both sides are folded, and folding may lengthen them: "ß" becomes "ss", so "STRASSE" is
    // found in "straße".
    h.foldCase();
    n.foldCase();
    return h.indexOf(n) >= 0;
}

std::string byteCount(std::int64_t bytes) {
    if (bytes < 1000) return bytes == 1 ? "1 byte" : std::to_string(bytes) + " bytes";
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes);
    int unit = -1;
    // The limit is 999.5 because that rounds to 1000: 999,600 bytes become 0.9996 MB and read "1
    // MB", not "1000 KB". At least 1000 bytes get this far, so the loop runs once or more and
    // `unit` is a valid index.
    while (value >= 999.5 && unit < 4) {
        value /= 1000;
        ++unit;
    }
    const int decimals = unit == 0 || value >= 100 ? 0 : 1;
    char number[32];
    std::snprintf(number, sizeof number, "%.*f", decimals, value);
    std::string text = number;
    // A zero decimal is dropped, also one that rounding produced: 99.96 MB is printed as "100.0"
    // and ends as "100 MB".
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text + " " + units[unit];
}

}  // namespace nimbra::text

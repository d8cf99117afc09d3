#include "mime/LoginCode.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "platform/Regex.h"
#include "platform/Text.h"

namespace nimbra::LoginCode {
namespace {

// The body is cut after this many characters: codes stand near the top of a message,
// and the bound keeps the search cheap when it runs over a whole thread list.
constexpr std::size_t bodyCharacters = 600;
// Candidates further than this (in UTF-16 units) from every keyword are unrelated numbers.
constexpr std::size_t maxDistance = 80;
// How far back (in UTF-16 units) a card or account mask is looked for.
constexpr std::size_t maskWindow = 20;

const Regex& keywordPattern() {
    static const Regex r(
        R"(\b(code|codes|otp|one[- ]time|verification|verify|passcode|pin|login|log in|sign[- ]in|2fa|two[- ]factor|authenticat\w*|security)\b)",
        Regex::CaseInsensitive);
    return r;
}

// Four to eight digits, or two groups of three joined by a space or a hyphen, that are
// not part of a larger number, an amount, a reference or a word.
const Regex& pattern() {
    static const Regex r(R"((?<![\p{L}\p{N}.,$€£₹#/-])(\d{3}[ -]\d{3}|\d{4,8})(?![\p{L}\p{N}%]|[.,]\d))");
    return r;
}

// The end of "card ending in", "account xx", "****", "••••" just before a number.
const Regex& maskedNumber() {
    static const Regex r(R"((ending( in| with)?|x{2,}|\*{2,}|•{2,})\s*$)", Regex::CaseInsensitive);
    return r;
}

struct Range {
    std::size_t begin = 0;  // UTF-16 units
    std::size_t end = 0;
};

std::size_t distance(Range a, Range b) {
    if (a.begin < b.end && b.begin < a.end) return 0;
    return a.end <= b.begin ? b.begin - a.end : a.begin - b.end;
}

bool isYear(const std::string& digits) {
    if (digits.size() != 4 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    int year = std::stoi(digits);
    return year >= 1900 && year <= 2100;
}

}  // namespace

std::optional<std::string> find(std::string_view subject, std::string_view text) {
    std::string haystack(subject);
    haystack += '\n';
    haystack += text::prefixGraphemes(text, bodyCharacters);

    std::vector<Range> keywords;
    for (const auto& m : keywordPattern().allMatches(haystack)) keywords.push_back({m[0].begin16, m[0].end16});
    if (keywords.empty()) return std::nullopt;

    std::u16string haystack16;  // built only when a mask must be looked for
    std::optional<std::string> best;
    std::size_t bestDistance = std::numeric_limits<std::size_t>::max();
    for (const auto& m : pattern().allMatches(haystack)) {
        const RegexGroup& whole = m[0];
        std::string digits;
        for (char c : whole.text)
            if (c != ' ' && c != '-') digits += c;
        if (isYear(digits)) continue;

        if (haystack16.empty()) haystack16 = text::toUTF16(haystack);
        std::size_t windowStart = whole.begin16 > maskWindow ? whole.begin16 - maskWindow : 0;
        std::string window = text::fromUTF16(std::u16string_view(haystack16).substr(windowStart, whole.begin16 - windowStart));
        if (maskedNumber().matches(window)) continue;

        std::size_t nearest = std::numeric_limits<std::size_t>::max();
        for (Range k : keywords) nearest = std::min(nearest, distance({whole.begin16, whole.end16}, k));
        if (nearest > maxDistance) continue;
        if (!best || nearest < bestDistance) {
            best = digits;
            bestDistance = nearest;
        }
    }
    return best;
}

}  // namespace nimbra::LoginCode

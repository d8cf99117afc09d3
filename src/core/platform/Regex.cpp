/*
 * Runs ICU regular expressions over UTF-8 text. The constructor compiles the pattern once; each
 * search then decodes its text into a Subject, which holds the UTF-16 that ICU reads and, where
 * positions are needed, a table leading from UTF-16 units back to bytes. makeMatch turns a
 * matcher's current match into groups with both kinds of offset, and forEachMatch repeats that
 * through the text for allMatches and the callback form of replaceAll.
 */
#include "platform/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <new>
#include <stdexcept>

namespace nimbra {

struct Regex::Impl {
    // A compiled pattern is shared by all threads; every search makes its own matcher.
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// The searched text in UTF-16 together with the UTF-8 byte offset of every UTF-16 unit
// (one extra entry for the end), so that matches can be reported in both units. A search
// that only asks whether there is a match goes without the offsets.
struct Subject {
    icu::UnicodeString text;
    std::vector<std::size_t> byteOffsets;

    // Without offsets the table stays empty, so neither unitOffset nor makeMatch may be used on
    // such a Subject. With them, "a" followed by U+1F600 (bytes 61 F0 9F 98 80) gives 0, 1, 1, 5.
    explicit Subject(std::string_view s, bool withOffsets = true) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
        auto length = static_cast<std::int32_t>(s.size());
        if (withOffsets) byteOffsets.reserve(s.size() + 1);
        // Never more UTF-16 units than UTF-8 bytes: written in place, not a unit at a time.
        UChar* units = text.getBuffer(length + 1);
        if (!units) throw std::bad_alloc();
        std::int32_t written = 0;
        for (std::int32_t i = 0; i < length;) {
            std::int32_t start = i;
            UChar32 c;
            U8_NEXT(p, i, length, c);
            if (c < 0) c = 0xFFFD;  // an invalid byte sequence is searched as U+FFFD
            U16_APPEND_UNSAFE(units, written, c);
            if (!withOffsets) continue;
            byteOffsets.push_back(static_cast<std::size_t>(start));
            // A surrogate pair takes two units, so its start is entered twice; otherwise the
            // table's index would fall behind the unit number.
            if (c > 0xFFFF) byteOffsets.push_back(static_cast<std::size_t>(start));
        }
        // The string has no usable contents between getBuffer and this call, which also sets its
        // length.
        text.releaseBuffer(written);
        // A match may end at the end of the text, and makeMatch looks that position up too.
        if (withOffsets) byteOffsets.push_back(s.size());
    }

    // A byte inside a character leads to the next character: for "é=" the table is 0, 2, 3, so
    // byte 1 gives unit 1, the "=". The size of the text gives the last entry.
    std::int32_t unitOffset(std::size_t byte) const {
        std::size_t lo = 0, hi = byteOffsets.size() - 1;
        while (lo < hi) {  // first unit whose byte offset is >= byte
            std::size_t mid = (lo + hi) / 2;
            if (byteOffsets[mid] < byte) lo = mid + 1; else hi = mid;
        }
        return static_cast<std::int32_t>(lo);
    }
};

// The matcher must stand on a match, and `text` must be the very text `subject` was built from,
// since the byte offsets are used to slice it.
RegexMatch makeMatch(const icu::RegexMatcher& m, const Subject& subject, std::string_view text) {
    RegexMatch match;
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t groups = m.groupCount();
    match.groups.resize(static_cast<std::size_t>(groups) + 1);
    for (std::int32_t g = 0; g <= groups; ++g) {
        std::int32_t b = m.start(g, status), e = m.end(g, status);
        // A group that took no part in the match starts at -1. Its entry stays with matched false,
        // so the later groups keep their numbers.
        if (U_FAILURE(status) || b < 0) { status = U_ZERO_ERROR; continue; }
        RegexGroup& group = match.groups[static_cast<std::size_t>(g)];
        group.matched = true;
        group.begin16 = static_cast<std::size_t>(b);
        group.end16 = static_cast<std::size_t>(e);
        group.begin = subject.byteOffsets[group.begin16];
        group.end = subject.byteOffsets[group.end16];
        // Cut from the original bytes, so an invalid sequence that was searched as U+FFFD is
        // reported as it was written.
        group.text = std::string(text.substr(group.begin, group.end - group.begin));
    }
    return match;
}

template <typename F>
void forEachMatch(const icu::RegexPattern& pattern, std::string_view text, F&& onMatch) {
    Subject subject(text);
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to subject.text without copying it, so the Subject has to outlive it.
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(subject.text, status));
    if (U_FAILURE(status)) return;
    while (m->find(status) && U_SUCCESS(status)) onMatch(makeMatch(*m, subject, text));
}

}  // namespace

Regex::Regex(std::string_view pattern, unsigned options) : impl_(std::make_unique<Impl>()) {
    std::uint32_t flags = 0;
    if (options & CaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & DotAll) flags |= UREGEX_DOTALL;
    if (options & Multiline) flags |= UREGEX_MULTILINE;
    if (options & Comments) flags |= UREGEX_COMMENTS;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
    impl_->pattern.reset(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || !impl_->pattern)
        throw std::invalid_argument("bad regular expression (" + std::string(u_errorName(status)) + "): " + std::string(pattern));
}

// These are defaulted here, where Impl is complete, because unique_ptr needs the whole type to
// delete it. A moved-from Regex has no Impl and may only be assigned to or destroyed.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::matches(std::string_view text) const {
    Subject subject(text, false);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(subject.text, status));
    if (U_FAILURE(status)) return false;
    bool found = m->find(status);
    return U_SUCCESS(status) && found;
}

// The pattern has to account for the text from start to end: "[0-9]+" is found in "12a" by
// matches, but fails here.
bool Regex::matchesEntirely(std::string_view text) const {
    Subject subject(text, false);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(subject.text, status));
    if (U_FAILURE(status)) return false;
    bool result = m->matches(status);
    return U_SUCCESS(status) && result;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text, std::size_t fromByte) const {
    if (fromByte > text.size()) return std::nullopt;
    Subject subject(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(subject.text, status));
    if (U_FAILURE(status)) return std::nullopt;
    // The matcher gets the whole text and a starting unit, not a cut-off tail, so the offsets
    // reported count from the start of the text. A start at the very end is allowed and can still
    // find an empty match.
    if (!m->find(subject.unitOffset(fromByte), status) || U_FAILURE(status)) return std::nullopt;
    return makeMatch(*m, subject, text);
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
    std::vector<RegexMatch> matches;
    forEachMatch(*impl_->pattern, text, [&](RegexMatch&& m) { matches.push_back(std::move(m)); });
    return matches;
}

// The result is converted back from UTF-16 as a whole, so invalid bytes outside the matches come
// out as U+FFFD as well. The callback form copies those bytes unchanged.
std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const {
    Subject subject(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl_->pattern->matcher(subject.text, status));
    if (U_FAILURE(status)) return std::string(text);
    auto rep = icu::UnicodeString::fromUTF8(icu::StringPiece(replacement.data(), static_cast<std::int32_t>(replacement.size())));
    icu::UnicodeString result = m->replaceAll(rep, status);
    if (U_FAILURE(status)) throw std::invalid_argument("bad regular expression replacement: " + std::string(replacement));
    std::string out;
    result.toUTF8String(out);
    return out;
}

// `copied` is the end of the last match, and the text between matches is taken over from there.
// With "[0-9]" on "a1b2" and a replacer giving "#", it goes 0, 2, 4 and the result is "a#b#". The
// replacer's string goes in literally; "$1" has no meaning in it.
std::string Regex::replaceAll(std::string_view text, const std::function<std::string(const RegexMatch&)>& replacer) const {
    std::string out;
    std::size_t copied = 0;
    forEachMatch(*impl_->pattern, text, [&](RegexMatch&& m) {
        out.append(text.substr(copied, m.groups[0].begin - copied));
        out.append(replacer(m));
        copied = m.groups[0].end;
    });
    out.append(text.substr(copied));
    return out;
}

}  // namespace nimbra

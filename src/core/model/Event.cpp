/*
 * Turns date text into moments in time and maps event kinds to and from their raw values and
 * titles. parseDate splits the text into a date piece and a time piece, checks the numbers, and
 * hands them to localMoment, which asks an ICU calendar for the moment in the given zone.
 */
#include "model/Event.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <charconv>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/Text.h"

namespace nimbra {

namespace {

struct KindInfo {
    const char* raw;
    const char* title;
};

// Indexed by the kind's ordinal, so the order must follow the enum.
constexpr KindInfo kinds[] = {
    {"bill", "Payment due"}, {"delivery", "Delivery"}, {"travel", "Travel"},
    {"meeting", "Meeting"},  {"deadline", "Deadline"}, {"renewal", "Renewal"},
};

std::vector<std::string_view> splitDroppingEmpty(std::string_view s, std::string_view separators) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Runs one step past the last character so that the final piece is added too; the end test
    // comes first, so s[i] is not read there.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || separators.find(s[i]) != std::string_view::npos) {
            if (i > start) pieces.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

// An optional sign and decimal digits, nothing else, within the 64-bit range.
std::optional<std::int64_t> decimalInteger(std::string_view s) {
    // from_chars accepts a minus sign but not a plus, so the plus is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s == "-") return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // Requiring the parse to reach the end rejects text such as "12a".
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Pieces that are not numbers are skipped without notice, so the caller checks how many came back.
std::vector<std::int64_t> integersOf(std::string_view s, std::string_view separators) {
    std::vector<std::int64_t> numbers;
    for (auto piece : splitDroppingEmpty(s, separators))
        if (auto n = decimalInteger(piece)) numbers.push_back(*n);
    return numbers;
}

std::optional<Date> localMoment(std::string_view timeZoneID, std::int64_t year, std::int64_t month,
                                std::int64_t day, std::int64_t hour, std::int64_t minute) {
    if (year > 5000000) return std::nullopt;  // far beyond what a calendar can place
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> zone(
        timeZoneID.empty()
            ? icu::TimeZone::createDefault()
            : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                  icu::StringPiece(timeZoneID.data(), static_cast<int32_t>(timeZoneID.size())))));
    // ICU answers an unrecognised id with its unknown zone, not with null.
    if (!zone || *zone == icu::TimeZone::getUnknown()) return std::nullopt;
    // The calendar takes ownership of the zone, hence release().
    icu::GregorianCalendar calendar(zone.release(), status);
    if (U_FAILURE(status)) return std::nullopt;
    // Lenient, like the user's calendar: 30 February becomes 2 March.
    calendar.clear();
    // ICU counts months from zero, so March goes in as 2.
    calendar.set(static_cast<int32_t>(year), static_cast<int32_t>(month - 1), static_cast<int32_t>(day),
                 static_cast<int32_t>(hour), static_cast<int32_t>(minute), 0);
    UDate ms = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Date{ms / 1000.0};
}

}  // namespace

std::string rawValue(MailEvent::Kind k) { return kinds[static_cast<int>(k)].raw; }
std::string title(MailEvent::Kind k) { return kinds[static_cast<int>(k)].title; }

template <>
std::optional<MailEvent::Kind> fromRawValue<MailEvent::Kind>(std::string_view raw) {
    for (auto k : MailEvent::allKinds)
        if (raw == kinds[static_cast<int>(k)].raw) return k;
    return std::nullopt;
}

std::optional<MailEvent::ParsedDate> MailEvent::parseDate(std::string_view text, std::string_view timeZoneID) {
    // Kept in a named local because the pieces are views into it.
    const std::string trimmedText = text::trimmed(text);
    const auto pieces = splitDroppingEmpty(trimmedText, "T ");
    if (pieces.empty()) return std::nullopt;

    const auto ymd = integersOf(pieces[0], "-");
    if (ymd.size() != 3) return std::nullopt;
    const auto [year, month, day] = std::tuple(ymd[0], ymd[1], ymd[2]);
    // 2001 is the first year accepted. The day is checked only against 31, so "2025-02-30" passes
    // here and localMoment rolls it over to 2 March.
    if (year <= 2000 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;

    std::int64_t hour = 9, minute = 0;
    bool hasTime = false;
    if (pieces.size() > 1) {
        // Only the first five characters count: "18:45:30Z" reads as 18:45.
        const auto hm = integersOf(text::prefixGraphemes(pieces[1], 5), ":");
        // A time such as "25:10" fails this test, which leaves 09:00 and hasTime false.
        if (hm.size() == 2 && hm[0] >= 0 && hm[0] <= 23 && hm[1] >= 0 && hm[1] <= 59) {
            hour = hm[0];
            minute = hm[1];
            hasTime = true;
        }
    }
    auto moment = localMoment(timeZoneID, year, month, day, hour, minute);
    if (!moment) return std::nullopt;
    return ParsedDate{*moment, hasTime};
}

}  // namespace nimbra

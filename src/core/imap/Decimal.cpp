/*
 * Turns protocol text into integers through one digit loop that is told the largest magnitude
 * allowed. Each reader strips at most one sign and passes the limit of its type, so a second sign
 * fails as a non-digit.
 */
#include "imap/Decimal.h"

#include <limits>

namespace nimbra::decimal {

namespace {

// Magnitude of an unsigned run of ASCII digits, or nothing when empty, not digits, or above `limit`.
std::optional<std::uint64_t> magnitude(std::string_view digits, std::uint64_t limit) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so the sum cannot wrap. For a limit of 4294967295 and a value
        // of 429496729, the digit 5 passes, while 6 lowers the quotient to 429496728 and is
        // refused.
        if (value > (limit - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    return value;
}

}  // namespace

std::optional<std::int64_t> readInt64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : std::uint64_t{std::numeric_limits<std::int64_t>::max()};
    const auto value = magnitude(text, limit);
    if (!value) return std::nullopt;
    // The magnitude 2^63 does not fit a signed 64-bit integer, so the minimum is returned directly
    // instead of by negation.
    if (negative) return *value == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(*value);
    return static_cast<std::int64_t>(*value);
}

std::optional<std::uint64_t> readUInt64(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return magnitude(text, std::numeric_limits<std::uint64_t>::max());
}

std::optional<std::uint32_t> readUInt32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto value = magnitude(text, std::numeric_limits<std::uint32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

}  // namespace nimbra::decimal

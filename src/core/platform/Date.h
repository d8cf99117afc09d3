#pragma once
// One point in time: seconds since 1970-01-01 00:00:00 UTC as a double.
#include <compare>
#include <string>

namespace nimbra {

struct Date {
    double secondsSince1970 = 0;

    static constexpr double referenceOffset = 978307200.0;  // 1970 -> 2001-01-01

    static Date now();
    static Date fromSince2001(double s) { return Date{s + referenceOffset}; }
    static Date distantPast() { return Date{-62135769600.0}; }
    static Date distantFuture() { return Date{64092211200.0}; }
    double since2001() const { return secondsSince1970 - referenceOffset; }
    Date adding(double seconds) const { return Date{secondsSince1970 + seconds}; }
    double timeIntervalSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }

    // ISO 8601 in UTC with a "Z": 2026-01-31T09:05:00Z
    std::string iso8601() const;

    friend auto operator<=>(const Date&, const Date&) = default;
    friend bool operator==(const Date&, const Date&) = default;
};

}  // namespace nimbra

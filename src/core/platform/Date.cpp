/*
 * Reads the system clock as fractional seconds and formats a time as UTC text in whole seconds.
 */
#include "platform/Date.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace nimbra {

Date Date::now() {
    using namespace std::chrono;
    auto since = duration_cast<duration<double>>(system_clock::now().time_since_epoch());
    return Date{since.count()};
}

std::string Date::iso8601() const {
    // Floor rounds toward the past: -0.5 becomes -1, the last second of 1969, where a bare cast
    // would give 0.
    std::time_t t = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace nimbra

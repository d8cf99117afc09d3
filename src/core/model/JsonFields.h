#pragma once
// Stricter readers than json::required for the model's documents: an integer field must
// hold a JSON number with an integral value (a boolean or a fraction is the wrong type),
// and an enumeration field must hold one of its raw value strings.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "model/RawValue.h"
#include "platform/Json.h"

namespace nimbra::json {

inline std::int64_t integerValue(const Json& v, std::string_view key) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() &&
            v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodeError("number out of range for key \"" + std::string(key) + "\"");
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // 2^63 is the first double past the int64 range.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    throw DecodeError("wrong type for key \"" + std::string(key) + "\"");
}

inline std::int64_t requiredInteger(const Json& j, std::string_view key) {
    auto it = j.is_object() ? j.find(key) : j.end();
    if (!j.is_object() || it == j.end() || it->is_null())
        throw DecodeError("missing key \"" + std::string(key) + "\"");
    return integerValue(*it, key);
}

template <typename E>
E enumValue(const Json& v, std::string_view what) {
    if (!v.is_string()) throw DecodeError(std::string(what) + " must be a string");
    const auto& text = v.get_ref<const std::string&>();
    auto e = fromRawValue<E>(text);
    if (!e) throw DecodeError("unknown " + std::string(what) + " \"" + text + "\"");
    return *e;
}

}  // namespace nimbra::json

/*
 * Reads and writes dates and byte strings as JSON values, and turns the library's parse errors
 * into DecodeError. Dates travel as seconds since 2001 and bytes as Base64 text. The keyed readers
 * check presence and type first, so that those errors name the key, then hand the value to the
 * shared decoder.
 */
#include "platform/Json.h"

#include <cmath>

#include "platform/Base64.h"

namespace nimbra::json {

Json encodeDate2001(Date d) { return d.since2001(); }

// Takes integers and fractions alike; 86400 becomes 978393600 seconds since 1970.
Date decodeDate2001(const Json& value) {
    if (!value.is_number()) throw DecodeError("expected a date as a number of seconds");
    double seconds = value.get<double>();
    if (!std::isfinite(seconds)) throw DecodeError("expected a finite date");
    return Date::fromSince2001(seconds);
}

Date requiredDate2001(const Json& j, std::string_view key) {
    // A value that is not an object is reported as a missing key here, whereas optionalDate2001
    // has a separate error for it.
    auto it = j.is_object() ? j.find(key) : j.end();
    if (!j.is_object() || it == j.end() || it->is_null()) throw DecodeError("missing key \"" + std::string(key) + "\"");
    if (!it->is_number()) throw DecodeError("wrong type for key \"" + std::string(key) + "\"");
    return decodeDate2001(*it);
}

std::optional<Date> optionalDate2001(const Json& j, std::string_view key) {
    if (!j.is_object()) throw DecodeError("expected an object");
    auto it = j.find(key);
    // Null counts as absent, but a value of another type still throws.
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) throw DecodeError("wrong type for key \"" + std::string(key) + "\"");
    return decodeDate2001(*it);
}

Json encodeData(std::string_view bytes) { return base64::encode(bytes); }

std::string requiredData(const Json& j, std::string_view key) {
    auto text = required<std::string>(j, key);
    // Strict decoding, so stray characters such as line breaks are an error rather than skipped.
    auto bytes = base64::decodeStrict(text);
    if (!bytes) throw DecodeError("key \"" + std::string(key) + "\" is not valid Base64");
    return *bytes;
}

Json parse(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Syntax errors, and numbers too large for a double ("1e999"), which the library
        // reports as out of range rather than as a parse error.
        throw DecodeError(std::string("malformed JSON: ") + e.what());
    }
}

}  // namespace nimbra::json

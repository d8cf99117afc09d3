#pragma once
// JSON over nlohmann::json with the coding rules every stored form follows: the field
// names are the keys; an optional field is left out when absent and may be missing or
// null when read; every other key is required; unknown keys are ignored.
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Date.h"

namespace nimbra::json {

using Json = nlohmann::json;

// A required key that is missing or of the wrong type.
struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Required fields.
template <typename T>
T required(const Json& j, std::string_view key) {
    auto it = j.find(key);
    if (!j.is_object() || it == j.end() || it->is_null())
        throw DecodeError("missing key \"" + std::string(key) + "\"");
    try {
        return it->template get<T>();
    } catch (const nlohmann::json::exception&) {
        throw DecodeError("wrong type for key \"" + std::string(key) + "\"");
    }
}

// Optional fields: missing or null gives nothing; a wrong type is an error.
template <typename T>
std::optional<T> optional(const Json& j, std::string_view key) {
    if (!j.is_object()) throw DecodeError("expected an object");
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    try {
        return it->template get<T>();
    } catch (const nlohmann::json::exception&) {
        throw DecodeError("wrong type for key \"" + std::string(key) + "\"");
    }
}

template <typename T>
void putOptional(Json& j, std::string_view key, const std::optional<T>& value) {
    if (value) j[std::string(key)] = *value;
}

// Dates in the platform's default encoding: seconds since 2001-01-01 as a number.
Json encodeDate2001(Date d);
Date decodeDate2001(const Json& value);
Date requiredDate2001(const Json& j, std::string_view key);
std::optional<Date> optionalDate2001(const Json& j, std::string_view key);

// Bytes in the platform's default encoding: standard Base64 text.
Json encodeData(std::string_view bytes);
std::string requiredData(const Json& j, std::string_view key);

// Parses text; throws DecodeError on malformed JSON.
Json parse(std::string_view text);

}  // namespace nimbra::json

/*
 * Converts the connection security setting to and from the strings that represent it in JSON.
 */
#pragma once
// How a connection to a mail server is secured; stored in every account's server settings.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace nimbra {

enum class TransportSecurity { tls, startTLS, none };

inline std::string rawValue(TransportSecurity s) {
    switch (s) {
        case TransportSecurity::tls: return "tls";
        case TransportSecurity::startTLS: return "startTLS";
        case TransportSecurity::none: return "none";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast.
    return "none";
}

// The match is exact and case-sensitive: “startTLS” is accepted, “starttls” gives nullopt.
inline std::optional<TransportSecurity> transportSecurityFromRawValue(std::string_view raw) {
    if (raw == "tls") return TransportSecurity::tls;
    if (raw == "startTLS") return TransportSecurity::startTLS;
    if (raw == "none") return TransportSecurity::none;
    return std::nullopt;
}

inline void to_json(json::Json& j, TransportSecurity s) { j = rawValue(s); }
// Throws for a non-string or an unknown name and assigns `s` only at the end, so a failed decode
// leaves the old value in place.
inline void from_json(const json::Json& j, TransportSecurity& s) {
    if (!j.is_string()) throw json::DecodeError("transport security must be a string");
    auto v = transportSecurityFromRawValue(j.get<std::string>());
    if (!v) throw json::DecodeError("unknown transport security \"" + j.get<std::string>() + "\"");
    s = *v;
}

}  // namespace nimbra

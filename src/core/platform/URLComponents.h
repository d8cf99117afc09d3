#pragma once
// The parts of an absolute URL as the platform's URL reader sees them. Used wherever mail
// content names a web address whose host, scheme or path must be judged.
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

struct URLComponents {
    std::string scheme;  // lower-cased
    std::string host;    // as written (no IPv6 brackets); empty when the URL has none
    std::string path;    // percent-decoded; "/" when the URL names no path
    std::string query;   // as written, without "?"

    friend bool operator==(const URLComponents&, const URLComponents&) = default;

    // None when the text is not an absolute URL (spaces, control characters or a
    // malformed authority make it unreadable).
    static std::optional<URLComponents> parse(std::string_view url);
};

}  // namespace nimbra

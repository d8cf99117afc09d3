/*
 * Splits an absolute URL with libcurl's URL parser into a lower-cased scheme, a host, a decoded
 * path and a raw query, giving nothing when the text can't be parsed.
 */
#include "platform/URLComponents.h"

#include <curl/curl.h>

#include <memory>

namespace nimbra {
namespace {

struct URLHandleDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// libcurl allocates the string it returns, so it is copied and then released with curl_free.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
    std::string result(value);
    curl_free(value);
    return result;
}

}  // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
    std::string url(text);
    // c_str() would end at an embedded NUL, and only the part before it would be parsed.
    if (url.find('\0') != std::string::npos) return std::nullopt;
    std::unique_ptr<CURLU, URLHandleDeleter> handle(curl_url());
    if (!handle) return std::nullopt;
    // Any scheme is read, not only those the transfer library speaks; nothing is guessed.
    if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    URLComponents result;
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    if (!scheme) return std::nullopt;
    for (char& c : *scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    result.scheme = *scheme;
    if (auto host = part(handle.get(), CURLUPART_HOST)) {
        // libcurl returns an IPv6 host in brackets: "[::1]" becomes "::1".
        if (host->size() >= 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
        result.host = *host;
    }
    result.path = part(handle.get(), CURLUPART_PATH, CURLU_URLDECODE).value_or("/");
    result.query = part(handle.get(), CURLUPART_QUERY).value_or("");
    return result;
}

}  // namespace nimbra

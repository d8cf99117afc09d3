/*
 * Sends the one-click unsubscribe POST over https and returns the HTTP status, connecting only to
 * addresses that count as public or, when an option allows it, to loopback. The poster sets up a
 * fresh curl handle for each call, and curl calls back into openCheckedSocket with the resolved
 * address before a connection is made. That callback asks the address checks, which compare IPv4
 * against a table of blocked ranges and unwrap IPv6 forms that carry an IPv4 address. The handle
 * borrows the guard, headers, body and CA file name, so these must outlive the transfer.
 */
#include "sync/UnsubscribePost.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/Text.h"

namespace nimbra {
namespace {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool inV4(std::uint32_t address, std::uint32_t network, int prefix) {
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    return (address & mask) == (network & mask);
}

constexpr std::uint32_t v4(int a, int b, int c, int d) {
    return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | std::uint32_t(d);
}

bool isPublicV4(std::uint32_t a) {
    struct Range {
        std::uint32_t network;
        int prefix;
    };
    static constexpr std::array<Range, 15> blocked{{
        {v4(0, 0, 0, 0), 8},        // this network
        {v4(10, 0, 0, 0), 8},       // private
        {v4(100, 64, 0, 0), 10},    // shared address space
        {v4(127, 0, 0, 0), 8},      // loopback
        {v4(169, 254, 0, 0), 16},   // link-local
        {v4(172, 16, 0, 0), 12},    // private
        {v4(192, 0, 0, 0), 24},     // protocol assignments
        {v4(192, 0, 2, 0), 24},     // documentation
        {v4(192, 88, 99, 0), 24},   // relay anycast
        {v4(192, 168, 0, 0), 16},   // private
        {v4(198, 18, 0, 0), 15},    // benchmarking
        {v4(198, 51, 100, 0), 24},  // documentation
        {v4(203, 0, 113, 0), 24},   // documentation
        {v4(224, 0, 0, 0), 4},      // multicast
        {v4(240, 0, 0, 0), 4},      // reserved and broadcast
    }};
    for (const auto& range : blocked)
        if (inV4(a, range.network, range.prefix)) return false;
    return true;
}

// Reads network byte order whatever the machine's own, giving the host-order value inV4 expects.
std::uint32_t v4From(const unsigned char* bytes) {
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

bool isPublicV6(const in6_addr& address) {
    const unsigned char* b = address.s6_addr;
    static constexpr unsigned char zeros[16] = {};
    // ::ffff:a.b.c.d and the NAT64 prefix 64:ff9b::/96 carry an IPv4 address.
    static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    static constexpr unsigned char nat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::memcmp(b, mapped, 12) == 0 || std::memcmp(b, nat64, 12) == 0) return isPublicV4(v4From(b + 12));
    if (std::memcmp(b, zeros, 15) == 0) return false;           // :: and ::1
    if (std::memcmp(b, zeros, 12) == 0) return false;           // IPv4-compatible (deprecated)
    // The mask keeps the top two bits of the second byte, so fe80 to febf match here and fec0 to
    // feff on the next line.
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;    // fe80::/10 link-local
    if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return false;    // fec0::/10 site-local
    if ((b[0] & 0xfe) == 0xfc) return false;                    // fc00::/7 unique local
    if (b[0] == 0xff) return false;                             // multicast
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) return false;  // documentation
    if (b[0] == 0x20 && b[1] == 0x02) return isPublicV4(v4From(b + 2));              // 6to4
    return true;
}

struct Guard {
    bool allowLoopback = false;
};

// Checking here, on the address about to be connected to, covers redirects too and leaves no gap
// in which the host name could resolve to something else. A refusal fails that connection attempt.
curl_socket_t openCheckedSocket(void* user, curlsocktype, curl_sockaddr* address) {
    const auto* guard = static_cast<const Guard*>(user);
    const auto* target = reinterpret_cast<const sockaddr*>(&address->addr);
    const bool allowed =
        isPublicUnicastAddress(target) || (guard->allowLoopback && isLoopbackAddress(target));
    if (!allowed) return CURL_SOCKET_BAD;
    return socket(address->family, address->socktype, address->protocol);
}

// Adds the file's certificates to the store curl has set up, so those already in it still count. A
// file that does not load ends the transfer with an error.
CURLcode addExtraCA(CURL*, void* sslctx, void* user) {
    auto* file = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    if (X509_STORE_load_file(store, file->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

// Reporting the full size keeps the transfer going; a smaller number would make curl abort it.
size_t discardBody(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

bool isPublicUnicastAddress(const sockaddr* address) {
    if (!address) return false;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return isPublicV4(ntohl(in->sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6) return isPublicV6(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return false;
}

bool isPublicUnicastAddress(std::string_view text) {
    const std::string s(text);
    sockaddr_in in{};
    if (inet_pton(AF_INET, s.c_str(), &in.sin_addr) == 1) {
        in.sin_family = AF_INET;
        return isPublicUnicastAddress(reinterpret_cast<const sockaddr*>(&in));
    }
    sockaddr_in6 in6{};
    if (inet_pton(AF_INET6, s.c_str(), &in6.sin6_addr) == 1) {
        in6.sin6_family = AF_INET6;
        return isPublicUnicastAddress(reinterpret_cast<const sockaddr*>(&in6));
    }
    return false;
}

bool isLoopbackAddress(const sockaddr* address) {
    if (!address) return false;
    if (address->sa_family == AF_INET)
        return inV4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr), v4(127, 0, 0, 0), 8);
    if (address->sa_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        // Loopback in IPv6 is ::1 or an IPv4-mapped 127.x.x.x; isPublicUnicastAddress refuses
        // both, so only the guard's option lets them through.
        return IN6_IS_ADDR_LOOPBACK(&a) ||
               (IN6_IS_ADDR_V4MAPPED(&a) && inV4(v4From(a.s6_addr + 12), v4(127, 0, 0, 0), 8));
    }
    return false;
}

// None means no answer was obtained: another scheme, a failed setup or a failed transfer. A status
// is returned whatever it is, so the caller must tell a 404 from a 200.
std::optional<long> HttpsUnsubscribePoster::postOneClick(const std::string& url) const {
    if (!text::asciiLower(url).starts_with("https://")) return std::nullopt;
    static std::once_flag once;
    // Global setup must run once, before the first handle is made; call_once keeps that true for
    // concurrent posts.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return std::nullopt;
    CURL* c = easy.get();
    Guard guard{options_.allowLoopbackForTesting};
    const std::string body(Unsubscriber::oneClickBody);

    if (curl_easy_setopt(c, CURLOPT_URL, url.c_str()) != CURLE_OK) return std::nullopt;
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // the address check must see the real target
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, openCheckedSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &guard);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Seconds become milliseconds; the limit covers the whole transfer, redirects included.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout * 1000));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discardBody);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Tandor");
    if (options_.extraCAFile) {
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, addExtraCA);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &*options_.extraCAFile);
    }
    std::unique_ptr<curl_slist, ListDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    // No cookie engine is switched on: nothing is sent or stored.

    if (curl_easy_perform(c) != CURLE_OK) return std::nullopt;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

}  // namespace nimbra

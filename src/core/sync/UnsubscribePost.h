#pragma once
// The one-click unsubscribe POST over libcurl. Mail content chooses the address, so the
// request is held tight: https only (redirects too), no cookies, no proxy, a 20-second
// limit, and never to an address of this machine or of a private network — checked on
// every address the name resolved to, just before connecting.
#include <optional>
#include <string>
#include <string_view>

#include "sync/Unsubscriber.h"

struct sockaddr;

namespace nimbra {

class HttpsUnsubscribePoster : public UnsubscribePoster {
public:
    struct Options {
        // A PEM file of extra trusted certificates (tests trust their own CA this way).
        std::optional<std::string> extraCAFile;
        // Test-only: lets the POST reach a server on loopback. Never set in the program.
        bool allowLoopbackForTesting = false;
        double timeout = 20;
    };

    HttpsUnsubscribePoster() = default;
    explicit HttpsUnsubscribePoster(Options options) : options_(std::move(options)) {}

    std::optional<long> postOneClick(const std::string& url) const override;

private:
    Options options_;
};

// Whether an address may receive a request that mail content asked for: false for
// unspecified, loopback, link-local, private, shared, multicast, reserved and
// documentation ranges, also when written as an IPv4-mapped IPv6 address.
bool isPublicUnicastAddress(const sockaddr* address);
// The same for an address in text form ("10.0.0.1", "::1"); false when not an address.
bool isPublicUnicastAddress(std::string_view text);
bool isLoopbackAddress(const sockaddr* address);

}  // namespace nimbra

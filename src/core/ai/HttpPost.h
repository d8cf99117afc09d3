#pragma once
// One HTTPS POST over libcurl, performed on the calling thread with its own easy handle.
// TLS always verifies the peer's chain and host name; tests trust their own CA through
// `extraCAFile`, never by switching verification off.
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbra {

// The exchange failed below HTTP: no connection, TLS refused, time-out, cut short,
// cancelled. what() is the sentence for the user; the HTTP library's own words stay in
// `detail` (for the log: they name the host, never a key).
class PostError : public std::runtime_error {
public:
    PostError(std::string message, bool cancelled, std::string detail = {})
        : std::runtime_error(std::move(message)), cancelled_(cancelled), detail_(std::move(detail)) {}
    bool cancelled() const noexcept { return cancelled_; }
    const std::string& detail() const noexcept { return detail_; }

private:
    bool cancelled_;
    std::string detail_;
};

// The user's sentences for failures below HTTP.
namespace transport {
inline constexpr const char* unreachable = "Tandor can't reach Claude. Check your internet connection, then try again.";
inline constexpr const char* timedOut = "Claude took too long to answer. Try again in a moment.";
inline constexpr const char* cutOff = "The answer from Claude was cut off. Try again.";
inline constexpr const char* insecure = "Tandor could not make a secure connection to Claude.";
inline constexpr const char* failed = "The connection to Claude failed. Try again in a moment.";
}  // namespace transport

// How connections are made, beyond the defaults. Empty for real use.
struct HttpOptions {
    std::string extraCAFile;            // PEM certificates trusted besides the system's
    // "host:port:connect-host:connect-port" entries: the named host is reached at another
    // address, while TLS still verifies the named host.
    std::vector<std::string> connectTo;

    friend bool operator==(const HttpOptions&, const HttpOptions&) = default;
};

struct PostRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeoutSeconds = 600;

    friend bool operator==(const PostRequest&, const PostRequest&) = default;
};

// Receives the response body as it arrives, with the response's status; returning false
// stops the exchange at once (the call then returns normally). An exception thrown by
// the sink ends the exchange and leaves httpPost unchanged.
using HttpBodySink = std::function<bool(long status, std::string_view chunk)>;

// Whether an address may carry requests: https anywhere, plain http only to a loopback host.
bool isAllowedEndpoint(std::string_view url);
bool isLoopbackHost(std::string_view host);

// Posts the request and feeds the body to `sink`. Returns the HTTP status (0 when the
// peer sent no HTTP status). Throws PostError; a stop request cancels the exchange
// and throws a cancelled PostError. Redirects are not followed.
long httpPost(const PostRequest& request, const HttpOptions& options, const HttpBodySink& sink,
              std::stop_token stop = {});

}  // namespace nimbra

#pragma once
// A small blocking HTTP(S) client over libcurl: one easy handle per request, certificate
// and host-name verification always on. Callers that must not block run it on a worker.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nimbra {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeout = 60;               // seconds for the whole exchange
    bool followRedirects = false;      // https targets only
    std::size_t maxResponseBytes = 8 * 1024 * 1024;
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

// The platform's network error: name lookup, connection, TLS, time-out, oversized reply.
// what() is libcurl's own description.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpClient {
public:
    struct Options {
        // A PEM file of extra trusted certificates, added to the system's store (tests
        // trust their own CA this way; nothing ever switches verification off).
        std::optional<std::string> extraCAFile;
        // "HOST:PORT:CONNECT-HOST:CONNECT-PORT" entries: connect elsewhere while the URL's
        // host is still the one verified against the certificate (loopback test peers).
        std::vector<std::string> connectTo;
    };

    HttpClient() = default;
    explicit HttpClient(Options options) : options_(std::move(options)) {}
    virtual ~HttpClient() = default;

    // Throws HttpError when no HTTP response arrives; any status is a response.
    // Virtual so that tests can stand in for the network.
    virtual HttpResponse perform(const HttpRequest& request) const;

private:
    Options options_;
};

}  // namespace nimbra

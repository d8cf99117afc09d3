#pragma once
// Finds the IMAP and SMTP settings of an account from its address: provider presets, then
// the domain's MX records, then autoconfiguration documents over HTTPS, then probing the
// usual host names. Never fails: nothing found is an empty result. Blocking; callers run it
// on a worker thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accounts/DiscoveredAccount.h"
#include "accounts/MXLookup.h"
#include "net/Http.h"
#include "net/Transport.h"

namespace nimbra {

struct DiscoveryOptions {
    MXLookup::Options dns;
    std::shared_ptr<HttpClient> http;  // a default client when empty
    // The public ISP database, ending in "/".
    std::string ispDatabase = "https://autoconfig.thunderbird.net/v1.1/";
    // Options of the probe connections (an extra CA for tests).
    TransportOptions transport;
    // Where a probe of (host, port) really connects; tests send the guessed names to
    // local servers. Identity when empty.
    std::function<std::pair<std::string, int>(const std::string& host, int port)> probeTarget;
    double probeTimeout = 5;
    double autoconfigTimeout = 6;
};

class Discovery {
public:
    explicit Discovery(DiscoveryOptions options = {});

    static const ServerConfig& google();
    static const ServerConfig& microsoft();
    // The preset row of a lower-case domain; no network access.
    static std::optional<DiscoveredAccount> preset(std::string_view domain);

    std::optional<DiscoveredAccount> discover(const std::string& email) const;

    // MX host names of a domain, lowest preference first; empty on any failure.
    std::vector<std::string> mxHosts(const std::string& domain) const;
    // Whether an IMAP connection with implicit TLS opens within the probe time.
    bool canConnect(const std::string& host, int port) const;
    // Whether an implicit-TLS connection is established and the server greets within the
    // probe time (no SMTP exchange).
    bool canGreet(const std::string& host, int port) const;

    // The autoconfiguration addresses tried for an address, in order.
    std::vector<std::string> autoconfigCandidates(const std::string& email, const std::string& domain,
                                                  const std::vector<std::string>& mxHosts) const;

    // The domain of a typed address (after the last "@", lower-cased, IDNA), when usable.
    static std::optional<std::string> domainOf(const std::string& email);

private:
    std::optional<ServerConfig> fetchAutoconfig(const std::string& url) const;
    std::pair<std::string, int> target(const std::string& host, int port) const;

    DiscoveryOptions options_;
    std::shared_ptr<HttpClient> http_;
};

}  // namespace nimbra

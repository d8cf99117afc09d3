#pragma once
// DNS MX records of a domain through the system resolver (or a given name server).
#include <optional>
#include <string>
#include <vector>

namespace nimbra {

struct MXRecord {
    int preference = 0;
    std::string host;  // lower-case, without the final dot

    friend bool operator==(const MXRecord&, const MXRecord&) = default;
};

class MXLookup {
public:
    struct Options {
        // "ADDRESS" or "ADDRESS:PORT" (IPv4) of the name server to ask instead of the
        // system's; tests point it at a local server.
        std::optional<std::string> nameServer;
        double budget = 3;  // seconds for the whole lookup
    };

    MXLookup() = default;
    explicit MXLookup(Options options) : options_(std::move(options)) {}

    // The records of `domain` in answer order; empty on any failure or time-out.
    std::vector<MXRecord> records(const std::string& domain) const;
    // The exchanger names, lowest preference first (equal preferences keep answer order).
    std::vector<std::string> hosts(const std::string& domain) const;

    // Reads the MX records of a DNS answer (names may be compressed). Exposed for tests.
    static std::vector<MXRecord> parseAnswer(const unsigned char* answer, int length);

private:
    Options options_;
};

}  // namespace nimbra

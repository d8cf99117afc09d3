#pragma once
// Reader of account autoconfiguration documents (clientConfig XML with incomingServer and
// outgoingServer elements).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Account.h"

namespace nimbra {

class AutoconfigParser {
public:
    struct Server {
        std::string kind;    // the "type" attribute, lower-cased
        std::string host;
        long port = 0;       // 0 until a port element is read
        std::string socket;  // the socket type as written

        friend bool operator==(const Server&, const Server&) = default;
    };

    // The first IMAP and the first SMTP server with a host, each over SSL or STARTTLS;
    // nothing when either is missing, a socket type asks for plain text, or the document
    // is not well-formed XML. Missing ports become 993 and 465.
    static std::optional<ServerConfig> parse(std::string_view document);

    // Every server element in document order.
    static std::optional<std::vector<Server>> servers(std::string_view document);
};

}  // namespace nimbra

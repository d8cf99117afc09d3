// Server bytes framed as the connection frames them (CR LF lines, literal announcements
// followed by that many bytes), each response parsed and read as a FETCH.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "imap/IMAPConnection.h"
#include "imap/IMAPParser.h"
#include "net/MailError.h"

namespace {

// The next response of the stream, as IMAPConnection::readResponse reads it; false at the
// end of the stream.
bool nextResponse(std::string_view& stream, std::vector<nimbra::IMAPPart>& parts) {
    parts.clear();
    for (;;) {
        const auto end = stream.find("\r\n");
        if (end == std::string_view::npos) return !parts.empty();
        std::string line(stream.substr(0, end));
        stream.remove_prefix(end + 2);
        const auto size = nimbra::trailingLiteralSize(line);
        parts.push_back(nimbra::IMAPPart::text(std::move(line)));
        if (!size) return true;
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(*size, static_cast<std::int64_t>(stream.size())));
        parts.push_back(nimbra::IMAPPart::literal(std::string(stream.substr(0, count))));
        stream.remove_prefix(count);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view stream(reinterpret_cast<const char*>(data), size);
    std::vector<nimbra::IMAPPart> parts;
    while (nextResponse(stream, parts)) {
        try {
            nimbra::IMAPResponse response(std::move(parts));
            (void)response.keyword();
            (void)response.number("EXISTS");
            (void)nimbra::parseFetch(std::move(response));
        } catch (const nimbra::MailError&) {
            // Refused as a protocol error: the connection would close here.
        }
    }
    return 0;
}

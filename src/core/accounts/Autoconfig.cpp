/*
 * Reads an autoconfiguration document with expat and picks a pair of servers from it. The
 * callbacks share one state object: a server's start tag opens an entry, the elements inside fill
 * it, and its end tag moves it to the list. The choice is made after the whole document has
 * parsed, so a broken document yields nothing, even when complete servers came before the error.
 */
#include "accounts/Autoconfig.h"

#include <expat.h>

#include <charconv>
#include <cstring>
#include <memory>

#include "platform/Text.h"

namespace nimbra {
namespace {

struct ParserState {
    XML_Parser parser = nullptr;
    std::vector<AutoconfigParser::Server> servers;
    // Set only between the start and end tag of a server, so a hostname elsewhere in the document
    // is ignored.
    std::optional<AutoconfigParser::Server> current;
    std::string text;
};

bool isServerElement(const char* name) {
    return std::strcmp(name, "incomingServer") == 0 || std::strcmp(name, "outgoingServer") == 0;
}

void XMLCALL startElement(void* user, const XML_Char* name, const XML_Char** attributes) {
    auto* state = static_cast<ParserState*>(user);
    // Drops the text before a child element, so the child's value begins empty.
    state->text.clear();
    if (!isServerElement(name)) return;
    AutoconfigParser::Server server;
    // Expat passes names and values in turn, ended by a null pointer, hence the step of two. A
    // server without a type keeps an empty kind and is not chosen later.
    for (int i = 0; attributes[i]; i += 2)
        if (std::strcmp(attributes[i], "type") == 0) server.kind = text::lowercased(attributes[i + 1]);
    state->current = std::move(server);
}

void XMLCALL endElement(void* user, const XML_Char* name) {
    auto* state = static_cast<ParserState*>(user);
    const std::string value = text::trimmedWhitespaceAndNewlines(state->text);
    if (state->current) {
        if (std::strcmp(name, "hostname") == 0) {
            state->current->host = value;
        } else if (std::strcmp(name, "port") == 0) {
            long port = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
            // The whole text must be a number: "993" is taken, while "993x" and "70000" become 0,
            // which later means the default port.
            const bool number = error == std::errc() && end == value.data() + value.size();
            state->current->port = number && port > 0 && port <= 65535 ? port : 0;
        } else if (std::strcmp(name, "socketType") == 0) {
            state->current->socket = value;
        }
    }
    if (isServerElement(name) && state->current) {
        state->servers.push_back(std::move(*state->current));
        state->current.reset();
    }
    // Keeps this element's text out of the one that encloses it.
    state->text.clear();
}

void XMLCALL characters(void* user, const XML_Char* data, int length) {
    auto* state = static_cast<ParserState*>(user);
    // Expat may deliver one text in several pieces, so they are joined. The size is checked before
    // a piece is added, so the last one may go past 64 KiB, and what follows is dropped.
    if (state->text.size() < 64 * 1024) state->text.append(data, static_cast<std::size_t>(length));
}

// Declarations would allow entity expansion; a configuration document never needs one.
void XMLCALL refuseDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    // Stops for good, with no resuming, which makes XML_Parse report an error and servers() return
    // nothing.
    XML_StopParser(static_cast<ParserState*>(user)->parser, XML_FALSE);
}

// Frees the parser on every way out of servers(), early returns included.
struct ParserDeleter {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

std::optional<TransportSecurity> securityOf(const std::string& socket) {
    const std::string upper = text::asciiUpper(socket);
    if (upper == "SSL") return TransportSecurity::tls;
    if (upper == "STARTTLS") return TransportSecurity::startTLS;
    // Anything else, such as "plain", has no accepted security and makes parse() fail.
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<AutoconfigParser::Server>> AutoconfigParser::servers(std::string_view document) {
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser) return std::nullopt;
    ParserState state;
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler(parser.get(), characters);
    XML_SetStartDoctypeDeclHandler(parser.get(), refuseDoctype);
    // The final flag tells expat that no more data follows, so a document cut off in the middle is
    // an error.
    if (XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE) != XML_STATUS_OK)
        return std::nullopt;
    return std::move(state.servers);
}

std::optional<ServerConfig> AutoconfigParser::parse(std::string_view document) {
    auto found = servers(document);
    if (!found) return std::nullopt;
    // These point into the list in `found`, which must stay unchanged while they are used.
    const Server* imap = nullptr;
    const Server* smtp = nullptr;
    for (const auto& s : *found) {
        if (!imap && s.kind == "imap" && !s.host.empty()) imap = &s;
        if (!smtp && s.kind == "smtp" && !s.host.empty()) smtp = &s;
    }
    if (!imap || !smtp) return std::nullopt;
    auto imapSecurity = securityOf(imap->socket);
    auto smtpSecurity = securityOf(smtp->socket);
    // The first server of each kind decides: when its socket type is not accepted, later ones are
    // not tried.
    if (!imapSecurity || !smtpSecurity) return std::nullopt;
    // A missing or unusable port is 0 here, so IMAP falls back to 993 and SMTP to 465.
    auto port = [](long p, long fallback) { return p == 0 ? fallback : p; };
    return ServerConfig{imap->host, port(imap->port, 993), *imapSecurity,
                        smtp->host, port(smtp->port, 465), *smtpSecurity};
}

}  // namespace nimbra

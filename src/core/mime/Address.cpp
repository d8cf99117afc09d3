#include "mime/Address.h"

#include <limits>

#include "mime/EncodedWords.h"
#include "mime/TextScan.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

bool needsQuoting(std::string_view name) {
    return name.find_first_of(",;<>@\"():\\[]") != std::string_view::npos;
}

std::string quotedString(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Pass 1: cut at "," and ";" outside quotes, comments and angle brackets. A backslash
// escapes the character after it, so an escaped backslash does not protect a quote.
std::vector<std::string_view> splitPieces(std::string_view text,
                                         std::size_t limit = std::numeric_limits<std::size_t>::max()) {
    std::vector<std::string_view> pieces;
    bool quoted = false;
    bool escaped = false;
    int commentDepth = 0;
    int angleDepth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool wasEscaped = escaped;
        escaped = !wasEscaped && c == '\\';
        if (c == '"' && !wasEscaped) {
            if (quoted || commentDepth == 0) quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        switch (c) {
            case '(': ++commentDepth; break;
            case ')': if (commentDepth > 0) --commentDepth; break;
            case '<': ++angleDepth; break;
            case '>': if (angleDepth > 0) --angleDepth; break;
            case ',':
            case ';':
                if (commentDepth == 0 && angleDepth == 0) {
                    pieces.push_back(text.substr(start, i - start));
                    if (pieces.size() == limit) return pieces;
                    start = i + 1;
                }
                break;
            default: break;
        }
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// The content of a quoted display name: \" and \\ unescaped.
std::string unquoted(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 1 < name.size() && (name[i + 1] == '"' || name[i + 1] == '\\')) ++i;
        out += name[i];
    }
    return out;
}

// Decoded display names stay on one line whatever the encoded words carried.
std::string decodedName(std::string_view name) {
    return text::replacingControls(decodeEncodedWords(name));
}

// With `forSender`, a name before empty angle brackets ("MAILER DAEMON <>", the null
// reverse-path of bounces) is the sender's name with no address.
std::optional<Address> angleForm(std::string_view piece, std::size_t open, std::size_t close, bool forSender) {
    std::string email(textscan::trimmed(piece.substr(open + 1, close - open - 1)));
    std::string_view name = textscan::trimmed(piece.substr(0, open));
    if (!name.starts_with('"')) {
        auto colon = name.rfind(':');
        if (colon != std::string_view::npos) name = textscan::trimmed(name.substr(colon + 1));
    }
    std::string plain = name.size() >= 2 && name.front() == '"' && name.back() == '"'
                            ? unquoted(name.substr(1, name.size() - 2))
                            : std::string(name);
    std::string displayName(textscan::trimmed(decodedName(plain)));
    if (email.empty()) {
        if (!forSender || displayName.empty()) return std::nullopt;
        return Address{std::move(displayName), std::string()};
    }
    if (displayName == email) displayName.clear();
    return Address{std::move(displayName), std::move(email)};
}

// A sender written as a name alone ("From: \"Foo Bar\""): the name, unquoted and
// decoded, with no address. A group label on its own is no name.
std::optional<Address> nameOnly(std::string_view rest) {
    std::string_view name = textscan::trimmed(rest);
    if (!name.starts_with('"')) {
        auto colon = name.rfind(':');
        if (colon != std::string_view::npos) name = textscan::trimmed(name.substr(colon + 1));
    }
    std::string plain = name.size() >= 2 && name.front() == '"' && name.back() == '"'
                            ? unquoted(name.substr(1, name.size() - 2))
                            : std::string(name);
    std::string displayName(textscan::trimmed(decodedName(plain)));
    if (displayName.empty()) return std::nullopt;
    return Address{std::move(displayName), std::string()};
}

// With `forSender`, a lone word without "@" is the address, as mail readers show
// "From: foo", and words that cannot be an address are the sender's name; typed
// recipients need the at sign.
std::optional<Address> bareForm(std::string_view piece, bool forSender) {
    std::string name;
    std::string rest(piece);
    auto open = piece.find('(');
    if (open != std::string_view::npos) {
        auto close = piece.find(')', open + 1);
        if (close != std::string_view::npos) {
            name = decodedName(piece.substr(open + 1, close - open - 1));
            rest = std::string(piece.substr(0, open)) + std::string(piece.substr(close + 1));
        }
    }
    std::string_view address = rest;
    auto colon = address.rfind(':');
    if (colon != std::string_view::npos) address = address.substr(colon + 1);
    address = textscan::trimmed(address);
    if (address.find('@') == std::string_view::npos &&
        (!forSender || address.empty() || address.find_first_of(" \t\"<>()[]\\") != std::string_view::npos ||
         address.find("=?") != std::string_view::npos))
        return forSender ? nameOnly(rest) : std::nullopt;
    return Address{std::move(name), std::string(address)};
}

std::optional<Address> addressOfPiece(std::string_view rawPiece, bool forSender = false) {
    std::string_view piece = textscan::trimmed(rawPiece);
    if (piece.empty()) return std::nullopt;
    auto open = piece.rfind('<');
    if (open != std::string_view::npos) {
        auto close = piece.find('>', open + 1);
        if (close != std::string_view::npos) return angleForm(piece, open, close, forSender);
    }
    return bareForm(piece, forSender);
}

bool hasDomain(const Address& address) { return address.email.find('@') != std::string::npos; }

}  // namespace

std::string Address::full() const {
    if (name.empty()) return email;
    return (needsQuoting(name) ? quotedString(name) : name) + " <" + email + ">";
}

std::vector<Address> parseAddressList(std::string_view text) {
    std::vector<Address> result;
    for (auto piece : splitPieces(text))
        if (auto address = addressOfPiece(piece)) result.push_back(std::move(*address));
    return result;
}

std::vector<Address> parseAddressHeader(std::string_view raw, bool forSender) {
    std::vector<Address> result;
    for (auto piece : splitPieces(raw, maxHeaderAddresses)) {
        auto address = addressOfPiece(piece, forSender);
        if ((!address || !hasDomain(*address)) && piece.find("=?") != std::string_view::npos) {
            // The whole mailbox sent as one encoded word: decoded, it is read again as one
            // mailbox. What the word carried stays on one line, and an address has no blanks.
            auto decoded = addressOfPiece(text::replacingControls(decodeEncodedWords(piece)));
            if (decoded && hasDomain(*decoded) && decoded->email.find_first_of(" \t") == std::string::npos) {
                result.push_back(std::move(*decoded));
                continue;
            }
        }
        if (address) result.push_back(std::move(*address));
    }
    return result;
}

void to_json(json::Json& j, const Address& a) {
    j = json::Json{{"name", a.name}, {"email", a.email}};
}

void from_json(const json::Json& j, Address& a) {
    a.name = json::required<std::string>(j, "name");
    a.email = json::required<std::string>(j, "email");
}

}  // namespace nimbra

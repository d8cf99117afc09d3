/*
 * Reads address lists from header or typed text and writes single addresses back.
 * parseAddressList() cuts the text at its separators, and each piece is then read either as a name
 * with an address in angle brackets or as a bare address. Names are decoded on the way in, and
 * full() quotes them again on the way out where their characters would otherwise be taken for
 * address syntax.
 */
#include "mime/Address.h"

#include "mime/AddressPieces.h"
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

std::optional<Address> angleForm(std::string_view piece, std::size_t open, std::size_t close) {
    // Needs `open` < `close`, the positions of the brackets within `piece`.
    std::string email(textscan::trimmed(piece.substr(open + 1, close - open - 1)));
    std::string_view name = textscan::trimmed(piece.substr(0, open));
    // An unquoted name may carry a group's label, so "Friends: Ann" is cut to "Ann". A name that
    // starts with a quote keeps its colons, as they belong to it.
    if (!name.starts_with('"')) {
        auto colon = name.rfind(':');
        if (colon != std::string_view::npos) name = textscan::trimmed(name.substr(colon + 1));
    }
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    // Unquoting comes before decoding, so backslashes produced by an encoded word are left alone.
    std::string plain = name.size() >= 2 && name.front() == '"' && name.back() == '"'
                            ? unquotedString(name.substr(1, name.size() - 2))
                            : std::string(name);
    std::string displayName(textscan::trimmed(decodedDisplayName(plain)));
    if (email.empty()) return std::nullopt;
    // A name that only repeats the address is dropped, so full() does not print it twice.
    if (displayName == email) displayName.clear();
    return Address{std::move(displayName), std::move(email)};
}

// A bare address, possibly with its name in a parenthesised comment; typed recipients
// need the at sign.
std::optional<Address> bareForm(std::string_view piece) {
    std::string name;
    std::string rest(piece);
    auto open = piece.find('(');
    if (open != std::string_view::npos) {
        auto close = piece.find(')', open + 1);
        if (close != std::string_view::npos) {
            name = decodedDisplayName(piece.substr(open + 1, close - open - 1));
            // The text on both sides of the comment is joined, so the address may stand before or
            // after it.
            rest = std::string(piece.substr(0, open)) + std::string(piece.substr(close + 1));
        }
    }
    std::string_view address = rest;
    // Cuts a group's label here too, up to the last colon.
    auto colon = address.rfind(':');
    if (colon != std::string_view::npos) address = address.substr(colon + 1);
    address = textscan::trimmed(address);
    if (address.find('@') == std::string_view::npos) return std::nullopt;
    return Address{std::move(name), std::string(address)};
}

std::optional<Address> addressOfPiece(std::string_view rawPiece) {
    std::string_view piece = textscan::trimmed(rawPiece);
    if (piece.empty()) return std::nullopt;
    // The last "<" is taken, so one inside the name does not start the address. Without a ">"
    // after it the piece is read as a bare address.
    auto open = piece.rfind('<');
    if (open != std::string_view::npos) {
        auto close = piece.find('>', open + 1);
        if (close != std::string_view::npos) return angleForm(piece, open, close);
    }
    return bareForm(piece);
}

}  // namespace

// Splits at commas and semicolons outside quotes, comments and angle brackets. The pieces are
// views into `text`, which must outlive them. Once `limit` pieces are found the rest of the text
// is left out.
std::vector<std::string_view> splitAddressPieces(std::string_view text, std::size_t limit) {
    std::vector<std::string_view> pieces;
    bool quoted = false;
    bool escaped = false;
    int commentDepth = 0;
    int angleDepth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool wasEscaped = escaped;
        // A backslash that is itself escaped does not escape the next character, so in "\\" the
        // final quote still closes the string.
        escaped = !wasEscaped && c == '\\';
        if (c == '"' && !wasEscaped) {
            // A quote inside a comment opens nothing; otherwise a single inch mark there would
            // hide every later separator.
            if (quoted || commentDepth == 0) quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        switch (c) {
            case '(': ++commentDepth; break;
            // A stray closing bracket is ignored: a negative depth would stop the splitting for
            // the text after it.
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
    // The remainder is added even when empty, as after a trailing comma; addressOfPiece() drops
    // such pieces.
    pieces.push_back(text.substr(start));
    return pieces;
}

std::string unquotedString(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Only an escaped quote or backslash loses its backslash, which undoes quotedString();
        // before other characters, or at the end, it stays.
        if (name[i] == '\\' && i + 1 < name.size() && (name[i + 1] == '"' || name[i + 1] == '\\')) ++i;
        out += name[i];
    }
    return out;
}

// Decoding comes first because an encoded word can carry control characters that show up only once
// it is decoded.
std::string decodedDisplayName(std::string_view name) { return text::replacingControls(decodeEncodedWords(name)); }

std::string Address::full() const {
    if (name.empty()) return email;
    // "Lee, Ann" needs its quotes, or splitAddressPieces() would cut the name at the comma.
    return (needsQuoting(name) ? quotedString(name) : name) + " <" + email + ">";
}

// Keeps the order and any duplicates; pieces that hold no address are skipped without an error.
std::vector<Address> parseAddressList(std::string_view text) {
    std::vector<Address> result;
    for (auto piece : splitAddressPieces(text))
        if (auto address = addressOfPiece(piece)) result.push_back(std::move(*address));
    return result;
}

void to_json(json::Json& j, const Address& a) {
    j = json::Json{{"name", a.name}, {"email", a.email}};
}

// The keys must match those of to_json(), or what one writes the other cannot read.
void from_json(const json::Json& j, Address& a) {
    a.name = json::required<std::string>(j, "name");
    a.email = json::required<std::string>(j, "email");
}

}  // namespace nimbra

// Reading the address fields of a message (From, To, Cc, Reply-To) as other mail readers
// read them: comments are no part of a name or an address, a source route and blanks
// around dots are dropped, words before an address in angle brackets are its name, and
// what follows a complete mailbox without a comma is dropped.
#include <algorithm>

#include "mime/Address.h"
#include "mime/AddressPieces.h"
#include "mime/EncodedWords.h"
#include "mime/TextScan.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The piece with each comment outside quoted strings turned into one space: a comment
// separates words but belongs to neither name nor address. An unclosed comment runs to
// the end; a backslash escapes the character after it in comments and quoted strings.
std::string withoutComments(std::string_view piece) {
    std::string out;
    out.reserve(piece.size());
    bool quoted = false;
    int depth = 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c == '\\' && (quoted || depth > 0) && i + 1 < piece.size()) {
            if (depth == 0) out.append(piece.substr(i, 2));
            ++i;
            continue;
        }
        if (depth > 0) {
            if (c == '(') ++depth;
            else if (c == ')' && --depth == 0) out += ' ';
            continue;
        }
        if (c == '(' && !quoted) {
            depth = 1;
            continue;
        }
        if (c == '"') quoted = !quoted;
        out += c;
    }
    return out;
}

// The first `wanted` outside quoted strings at or after `from`, or npos.
std::size_t findUnquoted(std::string_view text, char wanted, std::size_t from = 0) {
    bool quoted = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && quoted) {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == wanted && !quoted) {
            return i;
        }
    }
    return std::string_view::npos;
}

// A phrase as read: quoted strings anywhere in it lose their quotes and escapes.
std::string phraseText(std::string_view phrase) {
    std::string out;
    out.reserve(phrase.size());
    bool quoted = false;
    for (std::size_t i = 0; i < phrase.size(); ++i) {
        const char c = phrase[i];
        if (c == '\\' && quoted && i + 1 < phrase.size()) {
            out += phrase[++i];
        } else if (c == '"') {
            quoted = !quoted;
        } else {
            out += c;
        }
    }
    return out;
}

// An address as written with blanks around its dots and at sign ("a @ b . c"): the blanks
// go, as they do between the words of an address; quoted local parts stay as written.
std::string compactAddress(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) out += text[++i];
            else if (c == '"') quoted = false;
            continue;
        }
        if (isBlank(c)) {
            std::size_t next = i;
            while (next < text.size() && isBlank(text[next])) ++next;
            const bool besideSeparator = (!out.empty() && (out.back() == '.' || out.back() == '@')) ||
                                         (next < text.size() && (text[next] == '.' || text[next] == '@'));
            if (!besideSeparator) out.append(text.substr(i, next - i));
            i = next - 1;
            continue;
        }
        if (c == '"') quoted = true;
        out += c;
    }
    return std::string(textscan::trimmed(out));
}

// Where the mailbox's address in angle brackets starts: at the first bracket that holds an
// at sign (what follows it is dropped), else at the last bracket ("MAILER DAEMON <>"), so a
// name with brackets of its own ("<i>Prize</i> <prize@spam.example>") keeps them. npos when
// there is none.
std::size_t angleAddressStart(std::string_view piece) {
    std::size_t last = std::string_view::npos;
    // The next ">" and "@" are found once for all brackets before them: a field of many
    // brackets costs its length, not its length squared.
    std::size_t close = 0;
    std::size_t at = 0;
    for (std::size_t open = findUnquoted(piece, '<'); open != std::string_view::npos;
         open = findUnquoted(piece, '<', open + 1)) {
        if (close <= open) close = std::min(piece.find('>', open + 1), piece.size());
        if (at <= open) at = std::min(piece.find('@', open + 1), piece.size());
        if (at < close) return open;
        last = open;
    }
    return last;
}

std::optional<Address> nameWithoutAddress(std::string_view phrase) {
    std::string name(textscan::trimmed(decodedDisplayName(phraseText(phrase))));
    if (name.empty()) return std::nullopt;
    return Address{std::move(name), std::string()};
}

// One mailbox of a piece, or nothing. With `forSender`, a name without an address (the
// "MAILER DAEMON <>" of a bounce, a quoted name alone) is an Address with an empty email.
std::optional<Address> mailboxOfPiece(std::string_view rawPiece, bool forSender) {
    const std::string cleaned = withoutComments(rawPiece);
    std::string_view piece = textscan::trimmed(cleaned);
    if (piece.empty()) return std::nullopt;

    // A group's label ends at its colon; a colon inside angle brackets is a source route's.
    const std::size_t open = angleAddressStart(piece);
    std::size_t labelEnd = std::string_view::npos;
    for (std::size_t colon = findUnquoted(piece, ':'); colon < open; colon = findUnquoted(piece, ':', colon + 1))
        labelEnd = colon;
    std::size_t start = labelEnd == std::string_view::npos ? 0 : labelEnd + 1;

    if (open != std::string_view::npos) {
        // Other readers take what stands inside an unclosed bracket, and drop what follows
        // the closing one (a second mailbox with no comma before it).
        const std::size_t close = std::min(piece.find('>', open + 1), piece.size());
        std::string_view inside = textscan::trimmed(piece.substr(open + 1, close - open - 1));
        if (inside.starts_with('@'))
            if (const auto routeEnd = inside.find(':'); routeEnd != std::string_view::npos)
                inside = inside.substr(routeEnd + 1);  // "@relay.example:" is the obsolete route
        std::string email = compactAddress(inside);
        const std::string_view phrase = piece.substr(start, open - start);
        if (email.empty()) return forSender ? nameWithoutAddress(phrase) : std::nullopt;
        std::string name(textscan::trimmed(decodedDisplayName(phraseText(phrase))));
        if (name == email) name.clear();
        return Address{std::move(name), std::move(email)};
    }

    const std::string_view bare = textscan::trimmed(piece.substr(start));
    if (bare.empty()) return std::nullopt;
    const std::string compact = compactAddress(bare);
    if (const auto at = findUnquoted(compact, '@'); at != std::string::npos) {
        // The address ends at the first blank of its domain: words after it are dropped.
        auto end = std::find_if(compact.begin() + static_cast<std::ptrdiff_t>(at), compact.end(), isBlank);
        return Address{std::string(), std::string(compact.begin(), end)};
    }
    // A lone word is an address without a domain ("To: baz"); several words, quotes or an
    // encoded word make a name.
    const bool loneWord = compact.find_first_of(" \t\"<>[]\\") == std::string::npos &&
                          compact.find("=?") == std::string::npos;
    if (loneWord) return Address{std::string(), compact};
    return forSender ? nameWithoutAddress(bare) : std::nullopt;
}

bool hasDomain(const Address& address) { return address.email.find('@') != std::string::npos; }

}  // namespace

std::vector<Address> parseAddressHeader(std::string_view raw, bool forSender) {
    std::vector<Address> result;
    for (auto piece : splitAddressPieces(raw, maxHeaderAddresses)) {
        auto address = mailboxOfPiece(piece, forSender);
        if ((!address || !hasDomain(*address)) && piece.find("=?") != std::string_view::npos) {
            // The whole mailbox sent as one encoded word: decoded, it is read again as one
            // mailbox. What the word carried stays on one line, and an address has no blanks.
            auto decoded = mailboxOfPiece(text::replacingControls(decodeEncodedWords(piece)), false);
            if (decoded && hasDomain(*decoded) && decoded->email.find_first_of(" \t") == std::string::npos) {
                result.push_back(std::move(*decoded));
                continue;
            }
        }
        if (address) result.push_back(std::move(*address));
    }
    return result;
}

}  // namespace nimbra

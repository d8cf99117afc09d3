/*
 * Turns the raw parts of one server response into a continuation text, a status with its code and
 * text, or a list of tokens. The IMAPResponse constructor drives this: it reads the first two
 * words, and when the second is no status word it hands the parts to an IMAPTokenizer that starts
 * right after the first. The tokenizer keeps one position, a part index and a byte offset, which
 * its reading methods advance together; nextToken and listToken call each other for nested lists.
 * Malformed input is read as far as it goes, while too many tokens or too deep nesting throw.
 */
#include "imap/IMAPParser.h"

#include <algorithm>

#include "imap/Decimal.h"
#include "net/MailError.h"
#include "platform/Text.h"

namespace nimbra {

namespace {

constexpr unsigned char space = 0x20;

std::string upperASCII(std::string_view s) { return text::asciiUpper(s); }

// A position in the parts: which part and which byte inside it.
struct Cursor {
    std::size_t index = 0;
    std::size_t position = 0;
};

// The next run of non-space bytes at or after `cursor`, scanning text parts in order and
// stopping at a literal part. On success `cursor` ends right after the word.
std::optional<std::string_view> nextWord(const std::vector<IMAPPart>& parts, Cursor& cursor) {
    while (cursor.index < parts.size()) {
        const auto& part = parts[cursor.index];
        // The cursor stays on the literal. A word also ends where its part ends, so it never spans
        // two parts.
        if (part.kind == IMAPPart::Kind::literal) return std::nullopt;
        const std::string_view bytes = part.bytes;
        while (cursor.position < bytes.size() && static_cast<unsigned char>(bytes[cursor.position]) == space)
            ++cursor.position;
        if (cursor.position < bytes.size()) {
            const auto start = cursor.position;
            while (cursor.position < bytes.size() && static_cast<unsigned char>(bytes[cursor.position]) != space)
                ++cursor.position;
            return bytes.substr(start, cursor.position - start);
        }
        ++cursor.index;
        cursor.position = 0;
    }
    return std::nullopt;
}

// What follows the status word: the rest of its part after leading spaces, or the next
// text part when that part is used up; a literal part ends the text.
std::string_view statusRest(const std::vector<IMAPPart>& parts, Cursor cursor) {
    while (cursor.index < parts.size()) {
        const auto& part = parts[cursor.index];
        if (part.kind == IMAPPart::Kind::literal) return {};
        const std::string_view bytes = part.bytes;
        while (cursor.position < bytes.size() && static_cast<unsigned char>(bytes[cursor.position]) == space)
            ++cursor.position;
        if (cursor.position < bytes.size()) return bytes.substr(cursor.position);
        ++cursor.index;
        cursor.position = 0;
    }
    return {};
}

}  // namespace

// --- IMAPToken -------------------------------------------------------------------------

std::optional<std::string> IMAPToken::stringValue() const {
    switch (kind) {
        case Kind::atom: return bytes;
        // String tokens keep the bytes as received and are repaired on each read, while atomToken
        // has already repaired what it stores.
        case Kind::string: return text::repairUTF8(bytes);
        case Kind::list:
        case Kind::null: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::int64_t> IMAPToken::intValue() const {
    if (kind != Kind::atom && kind != Kind::string) return std::nullopt;
    // Digits and a sign are ASCII, so the raw bytes read the same as the repaired text.
    return decimal::readInt64(bytes);
}

// Gives the bytes unrepaired, as message data needs, since it may be in encodings other than
// UTF-8. An empty string gives an empty value, and NIL gives none.
std::optional<std::string> IMAPToken::dataValue() const {
    if (kind != Kind::atom && kind != Kind::string) return std::nullopt;
    return bytes;
}

// --- IMAPStatus ------------------------------------------------------------------------

std::string rawValue(IMAPStatus status) {
    switch (status) {
        case IMAPStatus::ok: return "OK";
        case IMAPStatus::no: return "NO";
        case IMAPStatus::bad: return "BAD";
        case IMAPStatus::bye: return "BYE";
        case IMAPStatus::preauth: return "PREAUTH";
    }
    return "OK";
}

// Compares exactly, so the caller must upper-case first, as the IMAPResponse constructor does.
std::optional<IMAPStatus> imapStatusFromRawValue(std::string_view raw) {
    if (raw == "OK") return IMAPStatus::ok;
    if (raw == "NO") return IMAPStatus::no;
    if (raw == "BAD") return IMAPStatus::bad;
    if (raw == "BYE") return IMAPStatus::bye;
    if (raw == "PREAUTH") return IMAPStatus::preauth;
    return std::nullopt;
}

// --- IMAPTokenizer ---------------------------------------------------------------------

IMAPTokenizer::Peek IMAPTokenizer::peek() {
    const auto& parts = *parts_;
    while (index_ < parts.size()) {
        const auto& part = parts[index_];
        // Checked before the size, so an empty literal still becomes an empty string token instead
        // of being skipped like an empty text part.
        if (part.kind == IMAPPart::Kind::literal) return {PeekKind::literal};
        if (position_ < part.bytes.size())
            return {PeekKind::byte, static_cast<unsigned char>(part.bytes[position_])};
        ++index_;
        position_ = 0;
    }
    return {PeekKind::end};
}

void IMAPTokenizer::skipSpaces() {
    for (;;) {
        const auto p = peek();
        if (p.kind != PeekKind::byte || p.byte != space) return;
        ++position_;
    }
}

std::size_t IMAPTokenizer::tokenLimit(const std::vector<IMAPPart>& parts) {
    constexpr std::size_t bytesPerToken = 4;
    constexpr std::size_t alwaysAllowed = 4096;
    std::size_t size = 0;
    for (const IMAPPart& part : parts) size += part.bytes.size();
    // 4,000 bytes give 1,000, raised to 4,096; 100,000 bytes give 25,000; 2 MiB gives 524,288, cut
    // to 262,144.
    return std::clamp(size / bytesPerToken, alwaysAllowed, maxTokens);
}

void IMAPTokenizer::countToken() {
    // Exactly tokenLimit_ tokens pass and the next one throws. The count covers the whole tree, as
    // list items come through nextToken too.
    if (++tokens_ > tokenLimit_)
        throw MailError::protocolError("a response of more than " + std::to_string(tokenLimit_) + " items");
}

std::optional<IMAPToken> IMAPTokenizer::nextToken() {
    for (;;) {
        skipSpaces();
        const auto p = peek();
        // Counted before the token is built. The end and a ")" make no token and are not counted,
        // so "()" counts as one.
        if (p.kind != PeekKind::end && !(p.kind == PeekKind::byte && p.byte == ')')) countToken();
        switch (p.kind) {
            case PeekKind::end: return std::nullopt;
            case PeekKind::literal: {
                // Moving empties the part's bytes, which is harmless to the walk because the index
                // goes past that part at once.
                auto token = owned_ ? IMAPToken::string(std::move((*owned_)[index_].bytes))
                                    : IMAPToken::string((*parts_)[index_].bytes);
                ++index_;
                position_ = 0;
                return token;
            }
            case PeekKind::byte: break;
        }
        switch (p.byte) {
            // Reached just outside lists, because listToken takes a ")" itself before it asks for
            // another token.
            case ')': ++position_; continue;  // closes no list: ignored
            case '"': return quoted();
            case '(': return listToken();
            default: return atomToken();
        }
    }
}

// Starts on the opening quote. A backslash makes the next byte plain, so a\"b inside the quotes
// gives a"b. Without a closing quote the string runs to the end of the part, and a backslash as
// the last byte is kept.
IMAPToken IMAPTokenizer::quoted() {
    const std::string& bytes = (*parts_)[index_].bytes;
    std::size_t i = position_ + 1;
    std::string collected;
    while (i < bytes.size()) {
        const char c = bytes[i];
        if (c == '"') {
            ++i;
            break;
        }
        if (c == '\\' && i + 1 < bytes.size()) {
            collected += bytes[i + 1];
            i += 2;
            continue;
        }
        collected += c;
        ++i;
    }
    position_ = i;
    return IMAPToken::string(std::move(collected));
}

IMAPToken IMAPTokenizer::listToken() {
    // Checked before the depth is raised, so 256 lists may be open at once and the 257th throws.
    if (depth_ >= maxListDepth)
        throw MailError::protocolError("lists nested deeper than " + std::to_string(maxListDepth) + " levels");
    ++position_;
    ++depth_;
    std::vector<IMAPToken> items;
    for (;;) {
        skipSpaces();
        const auto p = peek();
        if (p.kind == PeekKind::byte && p.byte == ')') {
            ++position_;
            break;
        }
        auto token = nextToken();
        // The response ended before the closing parenthesis: the items read so far make up the
        // list.
        if (!token) break;
        items.push_back(std::move(*token));
    }
    --depth_;
    return IMAPToken::list(std::move(items));
}

// Square brackets hold spaces and parentheses together, so BODY[HEADER.FIELDS (MESSAGE-ID)] is one
// atom, and an unclosed "[" takes the rest of the part. nextToken calls this on a byte that cannot
// end an atom, so at least one byte is consumed and its callers' loops move on.
IMAPToken IMAPTokenizer::atomToken() {
    const std::string& bytes = (*parts_)[index_].bytes;
    const std::size_t start = position_;
    std::size_t i = start;
    int depth = 0;
    for (; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (depth > 0) --depth;
        } else if (depth == 0 && (c == ' ' || c == '(' || c == ')')) {
            break;
        }
    }
    position_ = i;
    std::string value = text::repairUTF8(std::string_view(bytes).substr(start, i - start));
    // Just the bare word, in any case, is NIL; a quoted "NIL" goes through quoted and stays a
    // string.
    if (value.size() == 3 && upperASCII(value) == "NIL") return IMAPToken::nil();
    return IMAPToken::atom(std::move(value));
}

// --- IMAPResponse ----------------------------------------------------------------------

IMAPResponse::IMAPResponse(std::vector<IMAPPart> parts) {
    // Leaves the defaults: an untagged response without status or tokens, for which keyword and
    // number return nothing.
    if (parts.empty() || parts.front().kind == IMAPPart::Kind::literal) return;

    const std::string_view first = parts.front().bytes;
    if (!first.empty() && first.front() == '+') {
        kind = Kind::continuation();
        auto rest = first.substr(1);
        while (!rest.empty() && static_cast<unsigned char>(rest.front()) == space) rest.remove_prefix(1);
        text = text::repairUTF8(rest);
        return;
    }

    Cursor cursor;
    const auto firstWord = nextWord(parts, cursor);
    if (firstWord && *firstWord == "*") kind = Kind::untagged();
    else kind = Kind::tagged(firstWord ? text::repairUTF8(*firstWord) : std::string());
    // The next call moves cursor past the second word. If that is no status, as 12 in "* 12
    // FETCH", it has to become the first token, so the tokenizer starts from this saved place.
    const Cursor afterFirst = cursor;

    if (const auto secondWord = nextWord(parts, cursor)) status = imapStatusFromRawValue(upperASCII(*secondWord));

    if (!status) {
        // The parts are this constructor's own by-value parameter, so literals can be moved out of
        // them.
        auto tokenizer = IMAPTokenizer::consuming(parts, afterFirst.index, afterFirst.position);
        while (auto token = tokenizer.nextToken()) tokens.push_back(std::move(*token));
        return;
    }

    std::string_view rest = statusRest(parts, cursor);
    if (!rest.empty() && rest.front() == '[') {
        // For "[UIDNEXT 5] ready" the code is "UIDNEXT 5" and the text "ready". "[]" gives an
        // empty code, not a missing one; without a "]" everything stays in the text.
        if (const auto close = rest.find(']'); close != std::string_view::npos) {
            code = text::repairUTF8(rest.substr(1, close - 1));
            rest.remove_prefix(close + 1);
        }
    }
    text = text::trimmed(text::repairUTF8(rest));
}

std::optional<std::string> IMAPResponse::keyword() const {
    if (tokens.empty()) return std::nullopt;
    const auto first = tokens[0].stringValue();
    if (!first) return std::nullopt;
    // "* 12 FETCH" gives FETCH and "* LIST" gives LIST. A number with nothing after it is returned
    // as the keyword itself.
    if (tokens[0].intValue() && tokens.size() > 1) {
        const auto second = tokens[1].stringValue();
        if (!second) return std::nullopt;
        return upperASCII(*second);
    }
    return upperASCII(*first);
}

std::optional<std::int64_t> IMAPResponse::number(std::string_view word) const {
    if (tokens.size() < 2) return std::nullopt;
    const auto value = tokens[0].intValue();
    if (!value) return std::nullopt;
    const auto second = tokens[1].stringValue();
    // Just the response's side is upper-cased, so word must be passed in capitals:
    // number("EXISTS") on "* 23 exists" gives 23, while number("exists") finds nothing.
    if (!second || upperASCII(*second) != word) return std::nullopt;
    return value;
}

}  // namespace nimbra

/*
 * Cuts preprocessed CSS into tokens, choosing the kind from the first character and a few
 * characters of lookahead. Each call skips comments, marks where the token begins and hands over
 * to a reader for strings, numbers, names or urls, which moves the shared position and sets the
 * token's end and flags. Names and units go through one name reader, and a name followed by "("
 * may turn into a function or a url. Escapes are measured by a single routine, used both for
 * stepping over them and for decoding a name's value.
 */
#include "html/CSSTokenizer.h"

#include "platform/Text.h"

namespace nimbra {
namespace {

using Type = CSSToken::Type;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// CR and FF are missing because preprocessing has turned them into LF.
bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// Every code point from U+0080 up starts a name, so every byte of its UTF-8 does too.
bool isNameStart(char c) {
    // The cast matters where char is signed: a byte from 0x80 up would be negative and fail the
    // comparison.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '-'; }
// Controls an unquoted url may not hold.
bool isNonPrintable(char c) {
    const auto u = static_cast<unsigned char>(c);
    // The gaps are tab, LF, FF and CR; the first two are handled as white space and the others do
    // not survive preprocessing.
    return u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
}

// Lookahead only: it takes positions and never moves one, so the tokenizer alone decides what is
// consumed.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    // The byte `offset` past `at`, or NUL past the end (the preprocessed text holds none).
    char at(std::size_t position, std::size_t offset = 0) const {
        return position + offset < text_.size() ? text_[position + offset] : '\0';
    }
    bool isEnd(std::size_t position) const { return position >= text_.size(); }
    // "\" that starts an escape: anything but a line break may follow, the end included.
    bool validEscape(std::size_t position) const { return at(position) == '\\' && at(position, 1) != '\n'; }
    // A single "-" is not enough: "-a", "--" and "-\" with a valid escape start a name, "-" before
    // a blank does not.
    bool startsName(std::size_t position) const {
        const char c = at(position);
        if (c == '-') return isNameStart(at(position, 1)) || at(position, 1) == '-' || validEscape(position + 1);
        return isNameStart(c) || validEscape(position);
    }
    // Accepts "5", ".5", "-5" and "+.5"; "+." and a lone "." are left to become delimiters.
    bool startsNumber(std::size_t position) const {
        const char c = at(position);
        if (c == '+' || c == '-') {
            if (isDigit(at(position, 1))) return true;
            return at(position, 1) == '.' && isDigit(at(position, 2));
        }
        if (c == '.') return isDigit(at(position, 1));
        return isDigit(c);
    }

private:
    std::string_view text_;
};

// One "\" escape, read where its "\" stands at `at`: the tokenizer steps over it and a name's
// value decodes it, so both end it in the same place.
struct EscapeReading {
    std::size_t end;             // one past the escape
    bool loneBackslash = false;  // the text ends right after the "\"
    bool hex = false;            // hex digits, which `codePoint` holds
    bool openHex = false;        // hex digits that no blank ended
    // This default is what a lone "\" at the end of the text decodes to.
    char32_t codePoint = 0xFFFD;
};

// Takes the position of the "\" and never reads past the end of `text`. For "\41 b" the digits
// give 4 * 16 + 1 = 65, the letter A; the blank is swallowed and the end lands on "b".
EscapeReading readEscape(std::string_view text, std::size_t at) {
    ++at;  // the "\"
    if (at >= text.size()) return {.end = at, .loneBackslash = true};
    // Any other code point stands for itself; the bytes after a multi-byte lead byte are
    // read on as name bytes.
    if (!isHexDigit(text[at])) return {.end = at + 1};
    char32_t value = 0;
    // Six digits at most: "\0000411" is the letter A followed by an ordinary "1".
    for (int digits = 0; digits < 6 && at < text.size() && isHexDigit(text[at]); ++digits) {
        const char c = text[at++];
        // Setting bit 0x20 lower-cases a letter, so "F" and "f" both give 15.
        value = value * 16 + static_cast<char32_t>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    // Just one blank belongs to the escape; a second one is white space of its own. At the end of
    // the text the escape counts as open.
    const bool closedByBlank = at < text.size() && isWhitespace(text[at]);
    if (closedByBlank) ++at;
    // Zero, surrogates and values past the Unicode range have no character to stand for, so they
    // become U+FFFD.
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) value = 0xFFFD;
    return {.end = at, .hex = true, .openHex = !closedByBlank, .codePoint = value};
}

}  // namespace

std::string CSSTokenizer::preprocessed(std::string_view css) {
    std::string repaired;
    if (!text::isValidUTF8(css)) {
        repaired = text::repairUTF8(css);
        // The view now points into `repaired`, which is declared outside the block so that it
        // lives through the loop.
        css = repaired;
    }
    std::string out;
    out.reserve(css.size());
    for (std::size_t i = 0; i < css.size(); ++i) {
        const char c = css[i];
        if (c == '\r') {
            // Skips the LF of a pair, so CR LF gives one line break, not two.
            if (i + 1 < css.size() && css[i + 1] == '\n') ++i;
            out += '\n';
        } else if (c == '\f') {
            out += '\n';
        } else if (c == '\0') {
            out += "\xEF\xBF\xBD";
        } else {
            out += c;
        }
    }
    return out;
}

void CSSTokenizer::skipComments() {
    // A loop, as comments may follow one another directly.
    while (at_ + 1 < text_.size() && text_[at_] == '/' && text_[at_ + 1] == '*') {
        const std::size_t close = text_.find("*/", at_ + 2);
        at_ = close == std::string_view::npos ? text_.size() : close + 2;
    }
}

CSSTokenizer::Escape CSSTokenizer::consumeEscape() {
    const EscapeReading escape = readEscape(text_, at_);
    at_ = escape.end;
    return escape.loneBackslash ? Escape::loneBackslash : escape.openHex ? Escape::openHex : Escape::closed;
}

// Sets the end and both escape flags but not the type. It consumes nothing if no name character
// stands here, so callers look ahead first.
void CSSTokenizer::consumeName(CSSToken& token) {
    const Reader r(text_);
    Escape last = Escape::closed;
    while (!r.isEnd(at_)) {
        if (isNameChar(text_[at_])) {
            ++at_;
            // An ordinary character clears the memory of an earlier escape: the flags describe
            // only how the name ends.
            last = Escape::closed;
        } else if (r.validEscape(at_)) {
            last = consumeEscape();
        } else {
            break;
        }
    }
    token.end = at_;
    token.endsInLoneBackslash = last == Escape::loneBackslash;
    token.endsInOpenHexEscape = last == Escape::openHex;
}

// Each call moves on by at least one byte until the end of the text, where it keeps returning the
// end token. Cases whose lookahead fails break out of the switch and become a delimiter.
CSSToken CSSTokenizer::next() {
    CSSToken token;
    // Taken before comments are skipped; the distance to `begin` is how a later reader knows a
    // comment stood here.
    token.from = at_;
    skipComments();
    token.begin = at_;
    const Reader r(text_);
    auto single = [&](Type type) {
        token.type = type;
        token.end = ++at_;
        return token;
    };
    if (r.isEnd(at_)) {
        token.type = Type::end;
        token.end = at_;
        return token;
    }
    const char c = text_[at_];
    switch (c) {
        case ' ':
        case '\t':
        case '\n':
            while (!r.isEnd(at_) && isWhitespace(text_[at_])) ++at_;
            token.type = Type::whitespace;
            token.end = at_;
            return token;
        case '"':
        case '\'': return stringToken(token);
        case '#':
            // Tests for a name character, not a name start, so "#1a" is a hash too.
            if (isNameChar(r.at(at_, 1)) || r.validEscape(at_ + 1)) {
                ++at_;
                token.type = Type::hash;
                consumeName(token);
                return token;
            }
            break;
        case '(': return single(Type::openParen);
        case ')': return single(Type::closeParen);
        case ',': return single(Type::comma);
        case ':': return single(Type::colon);
        case ';': return single(Type::semicolon);
        case '[': return single(Type::openSquare);
        case ']': return single(Type::closeSquare);
        case '{': return single(Type::openCurly);
        case '}': return single(Type::closeCurly);
        case '+':
        case '.':
            if (r.startsNumber(at_)) return numericToken(token);
            break;
        case '-':
            if (r.startsNumber(at_)) return numericToken(token);
            // Must come before the name test, because "--" also starts a name and "-->" would be
            // read as one.
            if (r.at(at_, 1) == '-' && r.at(at_, 2) == '>') {
                at_ += 3;
                token.type = Type::cdc;
                token.end = at_;
                return token;
            }
            if (r.startsName(at_)) return identLikeToken(token);
            break;
        case '<':
            if (r.at(at_, 1) == '!' && r.at(at_, 2) == '-' && r.at(at_, 3) == '-') {
                at_ += 4;
                token.type = Type::cdo;
                token.end = at_;
                return token;
            }
            break;
        case '@':
            if (r.startsName(at_ + 1)) {
                ++at_;
                token.type = Type::atKeyword;
                consumeName(token);
                return token;
            }
            break;
        case '\\':
            // Fails only for "\" before a line break, which then becomes a delimiter.
            if (r.validEscape(at_)) return identLikeToken(token);
            break;
        default:
            if (isDigit(c)) return numericToken(token);
            if (isNameStart(c)) return identLikeToken(token);
            break;
    }
    return single(Type::delim);
}

// Entered on the opening quote, which stays part of the token. The quote that closes must be of
// the same kind; the other kind is plain text.
CSSToken CSSTokenizer::stringToken(CSSToken token) {
    const char quote = text_[at_++];
    token.type = Type::string;
    while (true) {
        if (at_ >= text_.size()) {
            token.unclosed = true;
            break;
        }
        const char c = text_[at_];
        if (c == quote) {
            ++at_;
            break;
        }
        if (c == '\n') {  // left for the next token
            token.type = Type::badString;
            break;
        }
        if (c == '\\') {
            if (at_ + 1 >= text_.size()) {
                ++at_;
                token.unclosed = true;
                token.endsInLoneBackslash = true;
                break;
            }
            // Stepping over the escape as a unit keeps an escaped quote from ending the string.
            if (text_[at_ + 1] == '\n') at_ += 2;  // an escaped line break continues the string
            else consumeEscape();
            continue;
        }
        ++at_;
    }
    token.end = at_;
    return token;
}

CSSToken CSSTokenizer::numericToken(CSSToken token) {
    const Reader r(text_);
    if (text_[at_] == '+' || text_[at_] == '-') ++at_;
    while (isDigit(r.at(at_))) ++at_;
    // The point needs a digit after it: "1.5" is one number, while "1." is the number 1 and then a
    // delimiter.
    if (r.at(at_) == '.' && isDigit(r.at(at_, 1))) {
        ++at_;
        while (isDigit(r.at(at_))) ++at_;
    }
    if (r.at(at_) == 'e' || r.at(at_) == 'E') {
        const char sign = r.at(at_, 1);
        const std::size_t digitsAt = (sign == '+' || sign == '-') ? at_ + 2 : at_ + 1;
        // Without a digit the "e" is left for the unit: "1e3" is a number, "1em" a dimension. For
        // "1e-3" the digits are looked for two places on.
        if (isDigit(r.at(digitsAt))) {
            at_ = digitsAt;
            while (isDigit(r.at(at_))) ++at_;
        }
    }
    // In "12px" the digits end at "p" and the name reader takes the unit. In "1-2" the "-" starts
    // no name, so a number 1 is followed by a number -2.
    if (r.startsName(at_)) {
        token.type = Type::dimension;
        consumeName(token);
        return token;
    } else if (r.at(at_) == '%') {
        ++at_;
        token.type = Type::percentage;
    } else {
        token.type = Type::number;
    }
    token.end = at_;
    return token;
}

CSSToken CSSTokenizer::identLikeToken(CSSToken token) {
    consumeName(token);
    token.type = Type::ident;
    if (at_ >= text_.size() || text_[at_] != '(') return token;
    const std::string_view name = text_.substr(token.begin, at_ - token.begin);
    // Decoding is needed only when an escape makes the name longer, as in "u\72l", where 0x72 is
    // "r". This runs while the token is still an ident ending before the "(", the form
    // cssNameValue decodes correctly here.
    const bool isURL = name.size() == 3 ? text::equalsIgnoreCaseASCII(name, "url")
                                        : name.find('\\') != std::string_view::npos &&
                                              text::equalsIgnoreCaseASCII(cssNameValue(text_, token), "url");
    ++at_;  // the "("
    token.end = at_;
    token.type = Type::function;
    // The flags described the end of the name, which is no longer the end of the token.
    token.endsInLoneBackslash = token.endsInOpenHexEscape = false;
    if (!isURL) return token;
    // url( then a quoted address is a function; an unquoted one is a url token.
    std::size_t look = at_;
    while (look < text_.size() && isWhitespace(text_[look])) ++look;
    if (look < text_.size() && (text_[look] == '"' || text_[look] == '\'')) {
        // Blanks before the quote, all but one, belong to the function; the last is whitespace.
        if (look > at_) at_ = look - 1;
        token.end = at_;
        return token;
    }
    return urlToken(token);
}

// Entered just after the "(". Blanks are allowed around the address but not within it, and each
// way out of the loop leaves the position where the token ends.
CSSToken CSSTokenizer::urlToken(CSSToken token) {
    const Reader r(text_);
    token.type = Type::url;
    while (!r.isEnd(at_) && isWhitespace(text_[at_])) ++at_;
    // Consumes the rest through the closing ")", so that what follows is read normally again. An
    // escaped ")" does not count as the closer.
    auto badRemnants = [&] {
        token.type = Type::badURL;
        while (!r.isEnd(at_) && text_[at_] != ')') {
            if (r.validEscape(at_)) consumeEscape();
            else ++at_;
        }
        if (!r.isEnd(at_)) ++at_;
        else token.unclosed = true;
    };
    while (true) {
        if (r.isEnd(at_)) {
            token.unclosed = true;
            break;
        }
        const char c = text_[at_];
        if (c == ')') {
            ++at_;
            break;
        }
        if (isWhitespace(c)) {
            while (!r.isEnd(at_) && isWhitespace(text_[at_])) ++at_;
            if (r.isEnd(at_)) {
                token.unclosed = true;
            } else if (text_[at_] == ')') {
                ++at_;
            } else {
                // Something other than ")" follows the blanks, as in "url(a b)", which makes the
                // whole url bad.
                badRemnants();
            }
            break;
        }
        if (c == '"' || c == '\'' || c == '(' || isNonPrintable(c)) {
            badRemnants();
            break;
        }
        if (c == '\\') {
            if (!r.validEscape(at_)) {
                badRemnants();
                break;
            }
            if (consumeEscape() == Escape::loneBackslash) {
                token.unclosed = true;
                token.endsInLoneBackslash = true;
                break;
            }
            continue;
        }
        ++at_;
    }
    token.end = at_;
    return token;
}

std::string cssNameValue(std::string_view text, const CSSToken& token) {
    std::size_t begin = token.begin;
    std::size_t end = token.end;
    // The leading "@" or "#" is not part of the name.
    if (token.type == CSSToken::Type::atKeyword || token.type == CSSToken::Type::hash) ++begin;
    if (token.type == CSSToken::Type::function) --end;
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end;) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        // Cut at the token's end, so decoding cannot take in bytes that follow it.
        const EscapeReading escape = readEscape(text.substr(0, end), i);
        if (escape.hex || escape.loneBackslash) text::appendUTF8(out, escape.codePoint);
        else out += text[escape.end - 1];
        i = escape.end;
    }
    return out;
}

}  // namespace nimbra

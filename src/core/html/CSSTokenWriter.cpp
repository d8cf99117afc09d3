/*
 * Writes tokens one at a time into a growing style text, deciding before each what must separate
 * it from the last. Two flags carry that state between calls, so a writer and its output string
 * belong together. Strings and urls take their own path, which breaks up any "</style" they hold.
 */
#include "html/CSSTokenWriter.h"

#include "platform/Text.h"

namespace nimbra {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view styleEnd = "</style";

}  // namespace

bool CSSTokenWriter::isBroken(std::string_view text, const CSSToken& token) {
    using Type = CSSToken::Type;
    return token.is(Type::badString) || token.is(Type::badURL) || token.isDelim(text, '\\');
}

void CSSTokenWriter::write(const CSSToken& token, std::string& out) {
    using Type = CSSToken::Type;
    if (token.is(Type::end)) return;
    if (token.is(Type::whitespace)) {
        // White space is only remembered: before the first token it is dropped, and at the end it
        // is never written.
        pendingBlank_ = wroteAny_;
        return;
    }
    if (pendingBlank_) out += ' ';
    else if (wroteAny_ && token.followsComment()) out += "/**/";
    pendingBlank_ = false;
    wroteAny_ = true;
    // "<" then "/": an empty comment between them keeps "</style" from forming.
    if (token.isDelim(text_, '/') && !out.empty() && out.back() == '<') out += "/**/";

    std::size_t end = token.end;
    // The cut-off "\" is left out, as it would escape whatever is written next, such as the
    // closing quote.
    if (token.endsInLoneBackslash) --end;
    if (token.is(Type::string) || token.is(Type::url)) {
        writeEscapingStyleEnd(token.begin, end, out);
        if (token.endsInLoneBackslash && token.is(Type::url)) out += replacementCharacter;
        // The string's first byte is its opening quote, so the same kind closes it.
        if (token.unclosed) out += token.is(Type::string) ? text_[token.begin] : ')';
        return;
    }
    out.append(text_.substr(token.begin, end - token.begin));
    if (token.endsInLoneBackslash) out += replacementCharacter;
    // A blank after "\41" would be read as the end of the escape, not as white space.
    if (token.endsInOpenHexEscape) out += ' ';
}

void CSSTokenWriter::writeEscapingStyleEnd(std::size_t begin, std::size_t end, std::string& out) const {
    // Cut at the token's end but not at its start, so offsets match text_ and the search cannot
    // leave the token.
    const std::string_view token = text_.substr(0, end);
    for (std::size_t at = begin; at < end;) {
        const std::size_t found = token.find('<', at);
        if (found == std::string_view::npos) {
            out.append(text_.substr(at, end - at));
            return;
        }
        out.append(text_.substr(at, found + 1 - at));
        at = found + 1;
        // For "a</STYLE" the "a<" is already out; "\" follows, and the next round copies "/STYLE".
        if (end - found >= styleEnd.size() &&
            text::equalsIgnoreCaseASCII(token.substr(found, styleEnd.size()), styleEnd)) {
            out += '\\';  // "<\/style": the same text to CSS, no end tag to HTML
        }
    }
}

}  // namespace nimbra

/*
 * Cuts HTML into consecutive tokens, each call of next() taking up where the last token ended. At
 * a position read as markup, markupAt() tells what a "<" begins and finds its end, with tagEnd()
 * and attributesEnd() walking the name and attributes; bytes that start no markup are gathered
 * into text. A finished start tag can switch content_ and rawName_, the state carried over to the
 * following call, which then looks for the end of the raw content through rawTextEnd() or
 * scriptDataEnd(). A caller that overrules this switch has to do so before calling next() again.
 */
#include "html/MarkupTokenizer.h"

#include <algorithm>

#include "platform/Text.h"

namespace nimbra {
namespace {

constexpr std::size_t npos = std::string_view::npos;

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `lower` (lower-case ASCII) stands at `at`, ignoring ASCII case.
bool hasAt(std::string_view s, std::size_t at, std::string_view lower) {
    // The first test has to come before the subtraction, which is unsigned and would wrap for an
    // `at` past the end.
    if (at > s.size() || s.size() - at < lower.size()) return false;
    for (std::size_t k = 0; k < lower.size(); ++k)
        if (lowerASCII(s[at + k]) != lower[k]) return false;
    return true;
}

// White space inside tags (a browser reads a CR as a line feed).
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// What may follow the name of an end tag that ends raw text.
bool endsEndTagName(char c) { return isBlank(c) || c == '/' || c == '>'; }

// Elements whose content only their own end tag ends (script has rules of its own).
constexpr std::string_view rawTextElements[] = {"style",    "xmp",      "iframe", "noembed",
                                                "noframes", "noscript", "title",  "textarea"};
// Longer names are none of the above: a name is kept no longer than this and one byte more.
constexpr std::size_t longestKnownName = 16;

}  // namespace

// Each token holds at least one byte, so the loop moves forward and the tokens cover the input
// without gaps. Example: "<b>a</b>" gives a start tag from 0 to 3, text from 3 to 4 and an end tag
// from 4 to 8.
std::optional<MarkupToken> MarkupTokenizer::next() {
    const std::size_t size = html_.size();
    while (at_ < size) {
        if (content_ != Content::markup) {
            const std::size_t end = content_ == Content::plainText    ? size
                                    : content_ == Content::scriptData ? scriptDataEnd(at_)
                                                                      : rawTextEnd(at_);
            // Reset before returning, so that the end tag at `end` is read as markup next.
            // Otherwise the search would find the same end tag again and never get past it.
            content_ = Content::markup;
            if (end == at_) continue;  // the end tag follows at once
            // The values follow the order of MarkupToken's fields; `attributes` is left at its
            // default of 0.
            MarkupToken raw{MarkupToken::Kind::rawText, at_, end, {}, true};
            at_ = end;
            return raw;
        }
        if (auto markup = markupAt(at_)) {
            at_ = markup->end;
            // An unfinished start tag has already taken the rest of the input, so no content
            // follows it.
            if (markup->kind == MarkupToken::Kind::startTag && markup->finished) {
                const std::string& name = markup->name;
                if (name == "script") content_ = Content::scriptData;
                else if (name == "plaintext") content_ = Content::plainText;
                else if (std::ranges::find(rawTextElements, name) != std::end(rawTextElements) &&
                         (name != "noscript" || scripting_ == Scripting::on))
                    content_ = Content::rawText;
                // Set for ordinary elements too, but read only while content_ is rawText or
                // scriptData. It is lower-case already, as hasAt() needs.
                rawName_ = name;
            }
            return markup;
        }
        // Text, up to the next "<" that starts markup.
        std::size_t end = at_ + 1;
        // A "<" that starts no markup stays in the text. In "a < b<p>" the one at 2 stands before
        // a blank and is passed over, the one at 5 starts a tag, and the text runs from 0 to 5.
        for (;; ++end) {
            end = html_.find('<', end);
            if (end == npos) end = size;
            if (end == size || startsMarkup(end)) break;
        }
        MarkupToken text{MarkupToken::Kind::text, at_, end, {}, true};
        at_ = end;
        return text;
    }
    return std::nullopt;
}

// A lone "<" at the end of the input is text. A true result for "</" also promises that a third
// byte exists, which markupAt() reads without testing again.
bool MarkupTokenizer::startsMarkup(std::size_t at) const {
    if (at + 1 >= html_.size() || html_[at] != '<') return false;
    const char first = html_[at + 1];
    if (first == '!' || first == '?' || isAlpha(first)) return true;
    return first == '/' && at + 2 < html_.size();  // "</" at the end is text
}

std::optional<MarkupToken> MarkupTokenizer::markupAt(std::size_t at) {
    if (!startsMarkup(at)) return std::nullopt;  // "<" before a blank, a digit or a sign is text
    const std::size_t size = html_.size();
    const char first = html_[at + 1];
    MarkupToken token;
    token.begin = at;
    // Runs to the first ">" (or takes the rest of the input).
    auto declarationFrom = [&](std::size_t from) {
        token.kind = MarkupToken::Kind::declaration;
        const std::size_t close = html_.find('>', from);
        token.finished = close != npos;
        token.end = close == npos ? size : close + 1;
        return token;
    };
    if (first == '!') {
        // The search starts right behind the two opening bytes, so "<!>" closes at its third byte.
        if (!hasAt(html_, at, "<!--")) return declarationFrom(at + 2);
        token.kind = MarkupToken::Kind::comment;
        const std::size_t inside = at + 4;
        // Both short forms have to be tested before the search for "--", which starts behind the
        // opening dashes: in "<!-->" it would miss this ">" and run on to the end of some later
        // comment.
        if (inside < size && html_[inside] == '>') {
            token.end = inside + 1;  // "<!-->"
            return token;
        }
        if (hasAt(html_, inside, "->")) {
            token.end = inside + 2;  // "<!--->"
            return token;
        }
        // Ends at the first "-->" or "--!>".
        for (std::size_t dashes = html_.find("--", inside);; dashes = html_.find("--", dashes + 1)) {
            if (dashes == npos) {
                token.finished = false;
                token.end = size;
                return token;
            }
            // The search moves on by one byte, so pairs of dashes may overlap. In "<!--a--->" the
            // pair at 5 is followed by a dash, but the pair at 6 by the ">" at 8, and the token
            // ends at 9.
            if (dashes + 2 < size && html_[dashes + 2] == '>') {
                token.end = dashes + 3;
                return token;
            }
            if (dashes + 3 < size && html_[dashes + 2] == '!' && html_[dashes + 3] == '>') {
                token.end = dashes + 4;
                return token;
            }
        }
    }
    if (first == '?') return declarationFrom(at + 2);
    if (first == '/') {
        const char second = html_[at + 2];
        if (second == '>') {
            token.kind = MarkupToken::Kind::declaration;  // "</>": nothing at all
            token.end = at + 3;
            return token;
        }
        // A closing slash before anything but a letter names no element: "</3>" becomes a
        // declaration, not text.
        if (!isAlpha(second)) return declarationFrom(at + 2);
        token.kind = MarkupToken::Kind::endTag;
        const std::size_t end = tagEnd(at + 2, token.name, token.attributes);
        // Without a closing ">" the token keeps the name and the attribute count gathered so far.
        token.finished = end != npos;
        token.end = end == npos ? size : end;
        return token;
    }
    token.kind = MarkupToken::Kind::startTag;
    const std::size_t end = tagEnd(at + 1, token.name, token.attributes);
    token.finished = end != npos;
    token.end = end == npos ? size : end;
    return token;
}

std::size_t MarkupTokenizer::tagEnd(std::size_t nameStart, std::string& name, std::size_t& attributes) const {
    std::size_t at = nameStart;
    while (at < html_.size() && !isBlank(html_[at]) && html_[at] != '/' && html_[at] != '>') ++at;
    // The one byte more keeps a shortened name longer than any known one, so the cut cannot turn
    // it into a match. `at` still stands behind the whole name.
    name = text::asciiLower(html_.substr(nameStart, std::min(at - nameStart, longestKnownName + 1)));
    return attributesEnd(at, attributes);
}

std::vector<std::string> MarkupTokenizer::attributeNames(std::string_view tag) {
    std::vector<std::string> names;
    // Also covers the read of tag[1] below.
    if (tag.size() < 2 || tag[0] != '<') return names;
    // Made only so that attributesEnd() has its input in html_; next() is not called on it.
    const MarkupTokenizer tokens(tag);
    std::size_t at = tag[1] == '/' ? 2 : 1;  // an end tag's attributes are read as a start tag's
    while (at < tag.size() && !isBlank(tag[at]) && tag[at] != '/' && tag[at] != '>') ++at;
    std::size_t attributes = 0;
    // The returned end is dropped, so a tag that is cut off still yields the names completed
    // before the cut. Names keep their written order, repeats included.
    tokens.attributesEnd(at, attributes, &names);
    return names;
}

std::size_t MarkupTokenizer::attributesEnd(std::size_t at, std::size_t& attributes, std::vector<std::string>* names) const {
    // The states of a browser's tokenizer between a tag's name and its end.
    enum class State { beforeName, name, afterName, beforeValue, valueUnquoted, afterQuotedValue, selfClosing };
    State state = State::beforeName;
    const std::size_t size = html_.size();
    std::size_t nameStart = 0;
    while (at < size) {
        const char c = html_[at];
        // Has to run before the switch, which leaves State::name at this same byte. A name that
        // the input cuts off is counted but not collected.
        if (names && state == State::name && (isBlank(c) || c == '/' || c == '>' || c == '='))
            names->push_back(text::asciiLower(html_.substr(nameStart, at - nameStart)));
        switch (state) {
            case State::beforeName:
                if (c == '>') return at + 1;
                if (c == '/') state = State::selfClosing;
                else if (!isBlank(c)) {
                    // The first byte is taken without a test for "=", so "<p =x>" has one
                    // attribute, named "=x".
                    state = State::name;  // "=" here begins a name too
                    ++attributes;
                    nameStart = at;
                }
                ++at;
                break;
            case State::name:
                if (isBlank(c)) state = State::afterName;
                else if (c == '/') state = State::selfClosing;
                else if (c == '>') return at + 1;
                else if (c == '=') state = State::beforeValue;
                ++at;
                break;
            case State::afterName:
                if (c == '>') return at + 1;
                if (c == '/') state = State::selfClosing;
                else if (c == '=') state = State::beforeValue;
                else if (!isBlank(c)) {
                    state = State::name;
                    ++attributes;
                    nameStart = at;
                }
                ++at;
                break;
            case State::beforeValue:
                if (c == '>') return at + 1;
                if (c == '"' || c == '\'') {
                    // Jumps over the whole quoted value, so a ">" or "/" inside it is never looked
                    // at.
                    const std::size_t close = html_.find(c, at + 1);
                    if (close == npos) return npos;
                    at = close + 1;
                    state = State::afterQuotedValue;
                    break;
                }
                // A "/" belongs to an unquoted value: "<a href=/x/>" has the value "/x/" and no
                // self-closing slash.
                if (!isBlank(c)) state = State::valueUnquoted;
                ++at;
                break;
            case State::valueUnquoted:
                if (c == '>') return at + 1;
                if (isBlank(c)) state = State::beforeName;
                ++at;
                break;
            case State::afterQuotedValue:
                if (c == '>') return at + 1;
                if (c == '/') state = State::selfClosing;
                else state = State::beforeName;
                if (isBlank(c) || c == '/') ++at;  // anything else starts the next name
                break;
            case State::selfClosing:
                if (c == '>') return at + 1;
                // `at` stays where it is, so in "<br/class=x>" the "c" is read again as the first
                // byte of a name.
                state = State::beforeName;  // read again as the start of a name
                break;
        }
    }
    return npos;
}

bool MarkupTokenizer::isRawEndTag(std::size_t at) const {
    // A byte has to follow the name: neither "</title" at the very end of the input nor
    // "</titles>" ends a title.
    const std::size_t nameEnd = at + 2 + rawName_.size();
    return hasAt(html_, at, "</") && hasAt(html_, at + 2, rawName_) && nameEnd < html_.size() &&
           endsEndTagName(html_[nameEnd]);
}

std::size_t MarkupTokenizer::rawTextEnd(std::size_t from) const {
    // Moving on by two misses nothing, since "</" cannot overlap itself.
    for (std::size_t at = html_.find("</", from); at != npos; at = html_.find("</", at + 2))
        if (isRawEndTag(at)) return at;
    return html_.size();
}

std::size_t MarkupTokenizer::scriptDataEnd(std::size_t from) const {
    // A script's "<!--" begins a stretch in which "<script" begins another that its own
    // "</script>" ends: only an end tag outside that inner stretch ends the script.
    enum class State { data, escaped, escapedDash, escapedDashDash, doubleEscaped, doubleDash, doubleDashDash };
    // Example: in "<!--<script></script></script>" the "<script>" at 4 opens the inner stretch,
    // the end tag at 12 closes only that, and the result is 21, where the second end tag starts.
    State state = State::data;
    const std::size_t size = html_.size();
    // The letters of a tag name at `at`, and whether they spell "script" followed by an end of name.
    auto isScriptName = [&](std::size_t at, std::size_t& after) {
        after = at;
        while (after < size && isAlpha(html_[after])) ++after;
        // Exactly six letters are asked for, which rules out "scripts". Callers use `after` only
        // when this is true.
        return after - at == 6 && hasAt(html_, at, "script") && after < size && endsEndTagName(html_[after]);
    };
    std::size_t at = from;
    while (at < size) {
        if (state == State::data) {
            at = html_.find('<', at);
            if (at == npos) return size;
            if (isRawEndTag(at)) return at;
            if (hasAt(html_, at, "<!--")) {
                // The opening dashes count as closing ones too, so "<!-->" is back in State::data
                // at its ">".
                state = State::escapedDashDash;
                at += 4;
            } else {
                ++at;
            }
            continue;
        }
        const char c = html_[at];
        const bool inner = state == State::doubleEscaped || state == State::doubleDash || state == State::doubleDashDash;
        if (c == '<') {
            std::size_t after = 0;
            if (!inner) {
                if (isRawEndTag(at)) return at;
                if (isScriptName(at + 1, after)) {
                    state = State::doubleEscaped;
                    at = after + 1;
                    continue;
                }
                // A "<" also breaks a run of dashes, so the count starts over.
                state = State::escaped;
            } else {
                state = State::doubleEscaped;
                if (at + 1 < size && html_[at + 1] == '/' && isScriptName(at + 2, after)) {
                    state = State::escaped;
                    at = after + 1;
                    continue;
                }
            }
            ++at;
            continue;
        }
        // Dashes are counted up to two; further ones leave the state alone, so "--->" closes as
        // "-->" does.
        if (c == '-') {
            if (state == State::escaped) state = State::escapedDash;
            else if (state == State::escapedDash) state = State::escapedDashDash;
            else if (state == State::doubleEscaped) state = State::doubleDash;
            else if (state == State::doubleDash) state = State::doubleDashDash;
        } else if (c == '>' && (state == State::escapedDashDash || state == State::doubleDashDash)) {
            // Leaves both levels at once: after "-->" inside an inner stretch, the next end tag
            // ends the script.
            state = State::data;
        } else {
            state = inner ? State::doubleEscaped : State::escaped;
        }
        ++at;
    }
    // No end tag was found outside an inner stretch, so the content runs to the end of the input.
    return size;
}

}  // namespace nimbra

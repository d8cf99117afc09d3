#include "mime/StyleScope.h"

#include <optional>

#include "mime/CSSTokenWriter.h"
#include "mime/CSSTokenizer.h"
#include "mime/SelectorScope.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

using Type = CSSToken::Type;

// @media and @supports nested deeper than this are dropped with what they hold: real sheets
// nest two or three, and the depth bounds the reading's recursion.
constexpr int maxGroupDepth = 16;

// Tokens with one token of look-ahead, and a way back to a place already read.
class TokenStream {
public:
    explicit TokenStream(std::string_view text) : tokenizer_(text) {}

    const CSSToken& peek() {
        if (!peeked_) peeked_ = tokenizer_.next();
        return *peeked_;
    }
    CSSToken next() {
        CSSToken token = peek();
        peeked_.reset();
        return token;
    }
    std::size_t mark() const { return peeked_ ? peeked_->from : tokenizer_.position(); }
    void rewind(std::size_t mark) {
        peeked_.reset();
        tokenizer_.rewind(mark);
    }
    std::string_view text() const { return tokenizer_.text(); }

private:
    CSSTokenizer tokenizer_;
    std::optional<CSSToken> peeked_;
};

// The blocks a component value opened and has not closed: "(" and functions close with
// ")", "[" with "]", "{" with "}". Inside one, only its own closer closes it (a "}" inside
// "(...)" is an ordinary token), and the end of the text closes them all.
class Nesting {
public:
    // Steps over `token`; returns whether it stood outside every open block.
    bool step(const CSSToken& token) {
        const bool top = closers_.empty();
        switch (token.type) {
            case Type::function:
            case Type::openParen: closers_ += ')'; break;
            case Type::openSquare: closers_ += ']'; break;
            case Type::openCurly: closers_ += '}'; break;
            case Type::closeParen: pop(')'); break;
            case Type::closeSquare: pop(']'); break;
            case Type::closeCurly: pop('}'); break;
            default: break;
        }
        return top;
    }
    bool atTop() const { return closers_.empty(); }
    // Writes what closes the open blocks, innermost first.
    void close(std::string& out) const { out.append(closers_.rbegin(), closers_.rend()); }

private:
    void pop(char closer) {
        if (!closers_.empty() && closers_.back() == closer) closers_.pop_back();
    }
    std::string closers_;
};

bool isKeyframes(const std::string& name) {
    constexpr std::string_view keyframes = "keyframes";
    if (name == keyframes) return true;
    // -webkit-keyframes, -moz-keyframes, -o-keyframes, ...
    const std::string_view suffix = "-keyframes";
    return name.size() > suffix.size() + 1 && name[0] == '-' && name.ends_with(suffix) &&
           name.find('-', 1) == name.size() - suffix.size();
}

// What a keyframe's selectors are made of: "from", "to", "50%", "entry 10%", commas. Any other
// token makes them invalid, and could make the rule read back as a declaration ("a:{...}").
bool isKeyframeSelectorToken(const CSSToken& token) {
    return token.is(Type::ident) || token.is(Type::percentage) || token.is(Type::comma) || token.is(Type::whitespace);
}

bool isPlainClassSelector(std::string_view scope) {
    if (scope.size() < 2 || scope[0] != '.') return false;
    const char first = scope[1];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_' || first == '-')) return false;
    if (first == '-' && (scope.size() < 3 || (scope[2] >= '0' && scope[2] <= '9'))) return false;
    for (char c : scope.substr(2)) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    }
    return true;
}

class StyleScoper {
public:
    StyleScoper(std::string_view text, std::string_view scope, StyleScopeOptions options)
        : stream_(text), text_(text), scope_(scope), options_(options) {}

    // A style sheet's contents.
    std::string sheet() {
        std::string out;
        while (true) {
            const CSSToken& token = stream_.peek();
            switch (token.type) {
                case Type::whitespace:
                case Type::cdo:
                case Type::cdc: stream_.next(); break;
                case Type::end: return out;
                case Type::atKeyword: atRule(0, false, out); break;
                default: qualifiedRule(Block::group, 0, false, out); break;
            }
        }
    }

    // A style attribute's contents: declarations only.
    std::string declarationList() {
        std::string out;
        blockContents(Block::style, 0, out);
        return out;
    }

private:
    // What a block holds, and so what is kept of it.
    enum class Block {
        style,      // a style rule's, @font-face's, a keyframe's: declarations
        group,      // @media's, @supports's (and the sheet's own top): scoped style rules and at-rules
        keyframes,  // @keyframes's: keyframe rules, not scoped
    };
    enum class Declaration { none, dropped, kept };

    // Reads a block's contents up to its "}" (left for the caller) or the end of the text.
    void blockContents(Block block, int depth, std::string& out) {
        const std::size_t start = out.size();
        while (true) {
            const CSSToken& token = stream_.peek();
            switch (token.type) {
                case Type::whitespace:
                case Type::semicolon: stream_.next(); continue;
                case Type::end:
                case Type::closeCurly: return;
                case Type::atKeyword:
                    if (block == Block::group) atRule(depth, true, out);
                    else skipAtRule(true);
                    continue;
                default: break;
            }
            // A declaration if it reads as one, else a nested rule. It is written in place
            // and taken back unless kept.
            const std::size_t mark = stream_.mark();
            const std::size_t written = out.size();
            if (out.size() > start) out += ';';
            const Declaration read = readDeclaration(out);
            if (read != Declaration::kept || block != Block::style) out.resize(written);
            if (read != Declaration::none) continue;
            stream_.rewind(mark);
            qualifiedRule(block, depth, true, out);
        }
    }

    // A declaration ("name: value"), written to the end of `out` (what it wrote is for
    // the caller to take back unless it is kept); `none` when what follows is not one (the
    // caller then goes back and reads a rule there). Its value runs to the next ";" or the
    // block's "}" outside any block of its own.
    Declaration readDeclaration(std::string& out) {
        const CSSToken name = stream_.next();
        if (!name.is(Type::ident)) return Declaration::none;
        while (stream_.peek().is(Type::whitespace)) stream_.next();
        if (!stream_.next().is(Type::colon)) return Declaration::none;
        const std::string nameValue = text::asciiLower(cssNameValue(text_, name));
        const bool custom = nameValue.starts_with("--");

        CSSTokenWriter(text_).write(name, out);
        out += ':';
        CSSTokenWriter writer(text_);
        Nesting nesting;
        bool broken = false;
        // A "{}" block is a value only on its own (then "!important" may follow): with
        // anything else beside it, this is a nested rule such as "a:hover { ... }".
        int beforeBlock = 0;  // top-level values before the block
        int afterBlock = 0;   // and after it
        bool block = false;
        while (true) {
            const CSSToken& next = stream_.peek();
            if (next.is(Type::end)) break;
            if (nesting.atTop() && (next.is(Type::semicolon) || next.is(Type::closeCurly))) break;
            const CSSToken token = stream_.next();
            const bool top = nesting.step(token);
            if (top && !custom && !token.is(Type::whitespace)) {
                if (token.is(Type::openCurly)) {
                    if (block || beforeBlock > 0) return Declaration::none;
                    block = true;
                } else if (block) {
                    ++afterBlock;
                    const bool important = afterBlock == 1 ? token.isDelim(text_, '!')
                                           : afterBlock == 2
                                               ? token.is(Type::ident) && text::asciiLower(cssNameValue(text_, token)) == "important"
                                               : false;
                    if (!important) return Declaration::none;
                } else {
                    ++beforeBlock;
                }
            }
            if (CSSTokenWriter::isBroken(text_, token)) broken = true;
            writer.write(token, out);
        }
        if (block && afterBlock == 1) return Declaration::none;  // a lone "!" beside the block
        nesting.close(out);  // only the end of the text leaves blocks open
        if (broken || (options_.dropsPositioning && nameValue == "position")) return Declaration::dropped;
        return Declaration::kept;
    }

    // A rule: its prelude up to a "{" outside any block, then its block. A nested one
    // (inside a block) ends unread at a ";" or at its parent's "}".
    void qualifiedRule(Block within, int depth, bool nested, std::string& out) {
        const bool kept = within != Block::style;
        std::optional<SelectorListScoper> selectors;
        if (within == Block::group) selectors.emplace(text_, scope_, !options_.withinShadowRoot);
        std::string keyframeSelectors;
        CSSTokenWriter keyframeWriter(text_);
        bool unreadable = false;
        Nesting nesting;
        while (true) {
            const CSSToken& next = stream_.peek();
            if (next.is(Type::end)) return;
            if (nesting.atTop()) {
                if (next.is(Type::openCurly)) break;
                if (nested && (next.is(Type::semicolon) || next.is(Type::closeCurly))) return;
            }
            const CSSToken token = stream_.next();
            const bool top = nesting.step(token);
            if (!kept) continue;
            if (selectors) {
                selectors->add(token, top);
            } else {
                if (!isKeyframeSelectorToken(token)) unreadable = true;
                keyframeWriter.write(token, keyframeSelectors);
            }
        }
        stream_.next();  // "{"
        std::optional<std::string> prelude;
        if (selectors) prelude = selectors->finish();
        else if (kept && !unreadable && !keyframeSelectors.empty()) prelude = std::move(keyframeSelectors);
        if (!prelude) {
            skipBlock();
            return;
        }
        // Written in place, and taken back if the block keeps nothing: a long selector list
        // is held once.
        const std::size_t start = out.size();
        out += *prelude;
        prelude.reset();
        out += '{';
        const std::size_t declarations = out.size();
        blockContents(Block::style, depth, out);
        if (stream_.peek().is(Type::closeCurly)) stream_.next();
        if (out.size() == declarations) {
            out.resize(start);
            return;
        }
        out += "}\n";
    }

    // An at-rule where rules may stand: @media and @supports scoped, @font-face and
    // @keyframes kept, any other dropped.
    void atRule(int depth, bool nested, std::string& out) {
        const CSSToken keyword = stream_.peek();
        const std::string name = text::asciiLower(cssNameValue(text_, keyword));
        std::optional<Block> block;
        if ((name == "media" || name == "supports") && depth < maxGroupDepth) block = Block::group;
        else if (name == "font-face" && !options_.dropsFontFaces) block = Block::style;
        else if (isKeyframes(name) && !options_.dropsKeyframes) block = Block::keyframes;
        if (!block) {
            skipAtRule(nested);
            return;
        }
        stream_.next();
        std::string prelude;
        CSSTokenWriter writer(text_);
        Nesting nesting;
        bool broken = false;
        int names = 0;  // a keyframes rule's prelude is its name: one ident or string
        while (true) {
            const CSSToken& next = stream_.peek();
            if (next.is(Type::end)) return;
            if (nesting.atTop()) {
                if (next.is(Type::openCurly)) break;
                if (next.is(Type::semicolon)) {  // a statement: nothing to keep
                    stream_.next();
                    return;
                }
                if (nested && next.is(Type::closeCurly)) return;
            }
            const CSSToken token = stream_.next();
            const bool top = nesting.step(token);
            if (CSSTokenWriter::isBroken(text_, token) || (top && token.is(Type::closeCurly))) broken = true;
            if (!token.is(Type::whitespace)) {
                ++names;
                if (!token.is(Type::ident) && !token.is(Type::string)) names = 2;
            }
            writer.write(token, prelude);
        }
        stream_.next();  // "{"
        // @font-face takes no prelude, @keyframes a name: a browser drops one with more.
        if (broken || (*block == Block::style && names != 0) || (*block == Block::keyframes && names != 1)) {
            skipBlock();
            return;
        }
        std::string contents;
        blockContents(*block, depth + 1, contents);
        if (stream_.peek().is(Type::closeCurly)) stream_.next();
        if (contents.empty()) return;
        CSSTokenWriter(text_).write(keyword, out);
        if (!prelude.empty()) out += ' ';
        out += prelude;
        out += '{';
        if (*block != Block::style) out += '\n';
        out += contents;
        out += "}\n";
    }

    // An at-rule read and dropped: to its ";", its block's end, or (nested) its parent's "}".
    void skipAtRule(bool nested) {
        stream_.next();
        Nesting nesting;
        while (true) {
            const CSSToken& next = stream_.peek();
            if (next.is(Type::end)) return;
            if (nesting.atTop()) {
                if (next.is(Type::semicolon)) {
                    stream_.next();
                    return;
                }
                if (nested && next.is(Type::closeCurly)) return;
                if (next.is(Type::openCurly)) {
                    stream_.next();
                    skipBlock();
                    return;
                }
            }
            nesting.step(stream_.next());
        }
    }

    // The rest of a block whose "{" was read, its "}" included.
    void skipBlock() {
        Nesting nesting;
        while (true) {
            const CSSToken token = stream_.next();
            if (token.is(Type::end)) return;
            if (nesting.atTop() && token.is(Type::closeCurly)) return;
            nesting.step(token);
        }
    }

    TokenStream stream_;
    std::string_view text_;
    std::string_view scope_;
    StyleScopeOptions options_;
};

}  // namespace

std::string scopedStyleSheet(std::string_view sheet, std::string_view scope, StyleScopeOptions options) {
    if (!isPlainClassSelector(scope)) return {};
    const std::string text = CSSTokenizer::preprocessed(sheet);
    return StyleScoper(text, scope, options).sheet();
}

std::string scopedDeclarations(std::string_view declarations, StyleScopeOptions options) {
    const std::string text = CSSTokenizer::preprocessed(declarations);
    return StyleScoper(text, {}, options).declarationList();
}

}  // namespace nimbra

#pragma once
// Where a CSS token stands among the blocks before it: every reader of a style sheet or a
// style attribute ends a declaration or a rule only at a ";" or "}" outside them all.
#include <string>

#include "html/CSSTokenizer.h"

namespace nimbra {

// The blocks a component value opened and has not closed: "(" and functions close with
// ")", "[" with "]", "{" with "}". Inside one, only its own closer closes it (a "}" inside
// "(...)" is an ordinary token), and the end of the text closes them all.
class CSSNesting {
public:
    // Steps over `token`; returns whether it stood outside every open block.
    bool step(const CSSToken& token) {
        const bool top = closers_.empty();
        switch (token.type) {
            case CSSToken::Type::function:
            case CSSToken::Type::openParen: closers_ += ')'; break;
            case CSSToken::Type::openSquare: closers_ += ']'; break;
            case CSSToken::Type::openCurly: closers_ += '}'; break;
            case CSSToken::Type::closeParen: pop(')'); break;
            case CSSToken::Type::closeSquare: pop(']'); break;
            case CSSToken::Type::closeCurly: pop('}'); break;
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

}  // namespace nimbra

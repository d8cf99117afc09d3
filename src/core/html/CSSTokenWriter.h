#pragma once
// Tokens written back as CSS that a browser reads as the same tokens, in a form that is
// safe to put raw inside a <style> element. Runs of white space become one blank and the
// blanks at either end are left out; a comment between two tokens becomes "/**/" so that
// they stay two; what the end of the text cut off is closed (a string's quote, a url's
// ")"); and "</style" never appears: inside a string or url its "/" is escaped, between
// tokens an empty comment parts "<" from "/". The text is preprocessed, so it holds no NUL.
#include <string>
#include <string_view>

#include "html/CSSTokenizer.h"

namespace nimbra {

class CSSTokenWriter {
public:
    // Writes tokens of `text`, in order, each to the end of `out` (one string per writer).
    explicit CSSTokenWriter(std::string_view text) : text_(text) {}

    void write(const CSSToken& token, std::string& out);
    bool wroteAny() const { return wroteAny_; }

    // Tokens a browser never accepts in a selector or a value, and that could not be
    // written back as they were read: a bad string or url, and a "\" that escapes nothing.
    static bool isBroken(std::string_view text, const CSSToken& token);

private:
    // The token's bytes with "</style" escaped (strings and urls hold it as text).
    void writeEscapingStyleEnd(std::size_t begin, std::size_t end, std::string& out) const;

    std::string_view text_;
    bool wroteAny_ = false;
    bool pendingBlank_ = false;
};

}  // namespace nimbra

#include "html/PlainTextWriter.h"

#include <algorithm>

#include "platform/Text.h"

namespace nimbra {
namespace {

// The length of the blank character at `at` that reading collapses into one space (space,
// no-break space, zero-width space), or 0.
std::size_t blankAt(std::string_view s, std::size_t at) {
    auto byte = [&](std::size_t k) { return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0u; };
    if (byte(0) == ' ') return 1;
    if (byte(0) == 0xC2 && byte(1) == 0xA0) return 2;                                  // U+00A0
    if (byte(0) == 0xE2 && byte(1) == 0x80 && byte(2) == 0x8B) return 3;              // U+200B
    return 0;
}

// The length of an invisible character at `at` that only says where a word may be broken
// or that it must not be (soft hyphen, combining grapheme joiner, word joiner, zero-width
// no-break space), or 0. It is no break: the text leaves it out, joining the word. The
// zero-width joiner and non-joiner stay, as they shape the letters and emoji around them.
std::size_t invisibleAt(std::string_view s, std::size_t at) {
    auto byte = [&](std::size_t k) { return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0u; };
    if (byte(0) == 0xC2 && byte(1) == 0xAD) return 2;                     // U+00AD
    if (byte(0) == 0xCD && byte(1) == 0x8F) return 2;                     // U+034F
    if (byte(0) == 0xE2 && byte(1) == 0x81 && byte(2) == 0xA0) return 3;  // U+2060
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return 3;  // U+FEFF
    return 0;
}

// Bytes that may begin a blank, an invisible character or a line break; every other byte
// is copied as it is.
bool mayBeginBlank(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == ' ' || b == '\n' || b == 0xC2 || b == 0xCD || b == 0xE2 || b == 0xEF;
}

}  // namespace

void PlainTextWriter::text(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (std::size_t blank = blankAt(s, i)) {
            if (pendingBreaks_ == 0) pendingSpace_ = true;
            i += blank;
        } else if (std::size_t invisible = invisibleAt(s, i)) {
            i += invisible;
        } else if (s[i] == '\n') {
            lineBreak();
            ++i;
        } else {
            flushPending();
            const auto run = std::find_if(s.begin() + static_cast<std::ptrdiff_t>(i) + 1, s.end(), mayBeginBlank);
            const auto end = static_cast<std::size_t>(run - s.begin());
            out_.append(s.substr(i, end - i));
            i = end;
        }
    }
}

void PlainTextWriter::lineBreak() {
    ++pendingBreaks_;
    pendingSpace_ = false;
    pendingTab_ = false;
}

void PlainTextWriter::blockEdge() {
    if (pendingBreaks_ == 0) lineBreak();
}

void PlainTextWriter::cellEdge() {
    if (pendingBreaks_ == 0) pendingTab_ = true;
}

void PlainTextWriter::flushPending() {
    if (!out_.empty()) {
        if (pendingBreaks_ > 0) out_.append(std::min<std::size_t>(pendingBreaks_, 2), '\n');
        else if (pendingTab_) out_ += '\t';
        else if (pendingSpace_) out_ += ' ';
    }
    pendingBreaks_ = 0;
    pendingSpace_ = false;
    pendingTab_ = false;
}

std::string PlainTextWriter::finish() && { return text::trimmedWhitespaceAndNewlines(out_); }

}  // namespace nimbra

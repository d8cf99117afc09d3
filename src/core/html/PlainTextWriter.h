#pragma once
// Lays out the text read from HTML as a browser shows it, in plain text: blank runs as one
// space, a line break where a block begins or ends, a tab between table cells, at most one
// empty line in a row, nothing blank at the ends.
#include <cstddef>
#include <string>
#include <string_view>

namespace nimbra {

class PlainTextWriter {
public:
    explicit PlainTextWriter(std::size_t expectedSize) { out_.reserve(expectedSize); }

    // Text as it reads, references decoded: its blanks (spaces, no-break and zero-width
    // spaces) collapse with those around it, a line feed breaks the line, and soft hyphens
    // and word joiners leave the word they sit in whole.
    void text(std::string_view s);
    // A line break of its own: two in a row leave an empty line.
    void lineBreak();
    // A block begins or ends: the text after it starts a new line, unless one has just begun.
    void blockEdge();
    // A table cell begins or ends: its text stands apart from the cell before it.
    void cellEdge();

    std::string finish() &&;

private:
    void flushPending();

    std::string out_;
    std::size_t pendingBreaks_ = 0;
    bool pendingSpace_ = false;
    bool pendingTab_ = false;
};

}  // namespace nimbra

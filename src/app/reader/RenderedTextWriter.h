#pragma once
// Writes the assistant text renderer's HTML (escaped runs in <b>, <i>, <s>, <code> and
// <a href>, lines split by <br>) straight into a text document at a cursor: each line
// becomes a paragraph of its own, so that appending to a long answer lays out only the
// new paragraphs, and a long line a few that read as one (LineChunks). Any other tag is
// dropped with its content kept as text.
#include <QColor>
#include <QTextBlockFormat>
#include <string_view>

class QTextCursor;

namespace nimbra::app::reader {

struct RenderedLook {
    QTextBlockFormat block;  // every paragraph's format (line height)
    QColor link;             // links are drawn in it, underlined
};

void writeRendered(QTextCursor& cursor, std::string_view html, const RenderedLook& look);
// Verbatim text: line feeds become paragraphs, nothing else is interpreted.
void writePlain(QTextCursor& cursor, QStringView text, const RenderedLook& look);

}  // namespace nimbra::app::reader

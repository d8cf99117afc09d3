#include "reader/LineChunks.h"

#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <vector>

namespace nimbra::app::reader::LineChunks {

namespace {

// A continuation block's marks: that it continues the line, and how many units at its
// front it took over from the block before it.
constexpr int continuesProperty = QTextFormat::UserProperty + 0x4c43;
constexpr int takenProperty = continuesProperty + 1;

// Where text may be cut into two blocks at `at`, looking back from there: never between
// the halves of a character, before a combining mark or around a joiner, which would
// draw the two sides of one character apart (until the blocks are reflowed).
qsizetype cutBefore(QStringView text, qsizetype from, qsizetype at) {
    const auto joins = [&](qsizetype i) {
        return text[i].isLowSurrogate() || text[i].isMark() || text[i] == QChar(0x200D) || text[i - 1] == QChar(0x200D);
    };
    qsizetype cut = at;
    while (cut > from + 1 && joins(cut)) --cut;
    return joins(cut) ? at : cut;
}

struct Run {
    QString text;
    QTextCharFormat format;
};

// The text of a block from `from` to `to` (document positions), with its formats.
std::vector<Run> runsOf(const QTextBlock& block, int from, int to) {
    std::vector<Run> runs;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = std::max(from, fragment.position()), end = std::min(to, fragment.position() + fragment.length());
        if (start < end) runs.push_back({fragment.text().mid(start - fragment.position(), end - start), fragment.charFormat()});
    }
    return runs;
}

// Moves `count` units at the end of `block` to the front of the block after it.
void lendTail(QTextDocument& document, const QTextBlock& block, int count) {
    const int end = block.position() + block.length() - 1;
    const std::vector<Run> runs = runsOf(block, end - count, end);
    QTextCursor cursor(&document);
    cursor.setPosition(end - count);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setPosition(end - count + 1);
    for (const Run& run : runs) cursor.insertText(run.text, run.format);
}

// Moves `count` units at the front of `block` to the end of the block before it.
void returnFront(QTextDocument& document, const QTextBlock& block, int count) {
    const int start = block.position();
    const std::vector<Run> runs = runsOf(block, start, start + count);
    QTextCursor cursor(&document);
    cursor.setPosition(start);
    cursor.setPosition(start + count, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setPosition(start - 1);
    for (const Run& run : runs) cursor.insertText(run.text, run.format);
}

int taken(const QTextBlock& block) { return block.blockFormat().intProperty(takenProperty); }

void setTaken(const QTextBlock& block, int count) {
    QTextBlockFormat format = block.blockFormat();
    format.setProperty(takenProperty, count);
    QTextCursor(block).setBlockFormat(format);
}

// Where the layout starts the last visual line of a block, counted from the block's start;
// 0 when it is one line (or not wrapped at all).
int lastLineStart(QTextDocument& document, const QTextBlock& block) {
    document.documentLayout()->blockBoundingRect(block);  // lays the block out
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() < 2) return 0;
    return layout->lineAt(layout->lineCount() - 1).textStart();
}

// Starts a block at the cursor that continues the line of the block before it.
void insertContinuation(QTextCursor& cursor, const QTextBlockFormat& block) {
    QTextBlockFormat format = block;
    format.setProperty(continuesProperty, true);
    cursor.insertBlock(format, QTextCharFormat());
}

}  // namespace

void insertText(QTextCursor& cursor, QStringView text, const QTextCharFormat& format, const QTextBlockFormat& block) {
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype room = chunkLength - cursor.positionInBlock();
        if (room <= 0) {
            insertContinuation(cursor, block);
            continue;
        }
        const qsizetype end = at + room < text.size() ? cutBefore(text, at, at + room) : text.size();
        cursor.insertText(text.sliced(at, end - at).toString(), format);
        if (end < text.size() && cursor.positionInBlock() < chunkLength) insertContinuation(cursor, block);
        at = end;
    }
}

bool continuesLine(const QTextBlock& block) { return block.blockFormat().boolProperty(continuesProperty); }

void reflow(QTextDocument& document, int from) {
    for (int number = std::max(from, 1); number < document.blockCount(); ++number) {
        const QTextBlock block = document.findBlockByNumber(number);
        if (!continuesLine(block)) continue;
        // From the cut as written, the last visual line of the block before moves over.
        unjoin(document, number);
        const QTextBlock before = document.findBlockByNumber(number - 1);
        const int start = lastLineStart(document, before);
        const int lent = start > 0 ? before.length() - 1 - start : 0;
        if (lent > 0) {
            lendTail(document, before, lent);
            setTaken(document.findBlockByNumber(number), lent);
        }
    }
}

void unjoin(QTextDocument& document, int number) {
    const QTextBlock block = document.findBlockByNumber(number);
    const int count = block.isValid() && continuesLine(block) ? taken(block) : 0;
    if (count <= 0) return;
    returnFront(document, block, count);
    setTaken(document.findBlockByNumber(number), 0);
}

QString plainText(const QTextDocument& document, int from, int to) {
    QString text;
    // A block that starts at `to` still gives the line end before it.
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        if (block.position() > from && !continuesLine(block)) text += QLatin1Char('\n');
        const int start = std::max(from, block.position()), end = std::min(to, block.position() + block.length() - 1);
        if (start < end) text += block.text().mid(start - block.position(), end - start);
    }
    return text;
}

}  // namespace nimbra::app::reader::LineChunks

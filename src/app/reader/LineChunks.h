#pragma once
// Long lines in a text document, cut into blocks that read as one line. A block is laid out
// whole, at a cost that grows much faster than its length: a line of a few hundred
// kilobytes in one block holds the window for seconds. So a line longer than a chunk is
// written as several blocks, each after the first marked as continuing the line. Where one
// block ends and the next begins the layout would start a new visual line, so `reflow`
// moves the text of the last visual line of each block into the front of the next: the
// blocks then meet exactly where the layout wraps the line anyway, at the document's
// present width, and nothing shows the cut. What a continuation block took over is
// recorded in its format, so that reflowing again (at another width) starts from the cut
// as written. Copying reads the line as one (`plainText`).
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextBlockFormat>

class QTextCursor;
class QTextCharFormat;
class QTextDocument;

namespace nimbra::app::reader::LineChunks {

// A block holds at most about this many units of a line before the next block continues it.
inline constexpr int chunkLength = 2048;

// Inserts text that holds no line end at the cursor (at the end of its block), with its
// format; whenever the block reaches a chunk's length, the rest goes on in a new block
// with `block`'s format that continues the line.
void insertText(QTextCursor& cursor, QStringView text, const QTextCharFormat& format, const QTextBlockFormat& block);

bool continuesLine(const QTextBlock& block);

// Makes every block from block number `from` on that continues a line start where the
// layout wraps the line, and the block before it end there.
void reflow(QTextDocument& document, int from = 0);
// Gives back what continuation block number `number` took over from the block before it,
// so that the text is cut as written (before that block and all after it are removed or
// rewritten). Any other block is left as it is.
void unjoin(QTextDocument& document, int number);

// The document's text from `from` to `to` (document positions), lines ended by "\n" and
// the blocks of one line joined.
QString plainText(const QTextDocument& document, int from, int to);

}  // namespace nimbra::app::reader::LineChunks

#pragma once
// Whether a long line cut into several blocks for drawing reads as one line: each block
// that continues the line must start where one block of the whole line would wrap, so the
// last visual line of the block before it holds all of the line that fits there.
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "reader/LineChunks.h"

namespace nimbra::app::testing {

// The places in a laid-out document where a line breaks before the layout would wrap it:
// for each block continuing a line, the last visual line of the block before it and the
// first of the block are laid out again as one text at the same width, which must break
// where the block does.
inline QStringList earlyBreaks(const QTextDocument& document) {
    QStringList found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!reader::LineChunks::continuesLine(block)) continue;
        const QTextBlock before = block.previous();
        const QTextLayout* above = before.layout();
        const QTextLayout* below = block.layout();
        if (!above || !below || above->lineCount() == 0 || below->lineCount() == 0) {
            found << QStringLiteral("block %1 is not laid out").arg(block.blockNumber());
            continue;
        }
        const QTextLine last = above->lineAt(above->lineCount() - 1);
        const QString tail = before.text().mid(last.textStart());
        QTextLayout joined(tail + block.text().left(below->lineAt(0).textLength()), document.defaultFont());
        joined.setTextOption(document.defaultTextOption());
        joined.beginLayout();
        QTextLine line = joined.createLine();
        line.setLineWidth(last.width());
        joined.endLayout();
        if (line.textLength() != tail.size())
            found << QStringLiteral("block %1 ends its line after %2 of %3 units (\"%4\")")
                         .arg(before.blockNumber())
                         .arg(tail.size())
                         .arg(line.textLength())
                         .arg(tail.right(12));
    }
    return found;
}

}  // namespace nimbra::app::testing

/*
 * Draws wavy lines under the words SpellHighlighter marked, in an item laid over a text item.
 * Changes of the text's layout, of its size or of this item's place call `polish`, and Qt Quick
 * then runs `updatePolish` once before the next frame, however many changes came. That step turns
 * the marked words in sight into lines in this item's coordinates and asks for a repaint if they
 * differ from the last ones. `paint` works from the stored lines alone.
 */
#include "composer/SpellMarks.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QQuickTextDocument>
#include <QTextDocument>
#include <cmath>

#include "composer/SpellHighlighter.h"

namespace nimbra::app {

namespace {

const QColor markColor(0xff, 0x3b, 0x30);
constexpr qreal waveHeight = 2.0;  // from crest to trough
constexpr qreal waveLength = 4.0;

}  // namespace

SpellMarks::SpellMarks(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // Clicks have to reach the text item underneath.
    setAcceptedMouseButtons(Qt::NoButton);
}

void SpellMarks::setTextItem(QQuickItem* item) {
    if (item == text_) return;
    // Some of these connections start from this item itself and would outlive the old text item,
    // so without this each change of item would add another set.
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    text_ = item;
    document_ = nullptr;
    if (text_) {
        // An item without a `textDocument` property leaves `document_` null, and no lines are
        // drawn for it.
        if (auto* quick = text_->property("textDocument").value<QQuickTextDocument*>()) document_ = quick->textDocument();
        // Any new layout may move or change the marks: an edit, a rewrap, a highlighter pass.
        const auto again = [this] { polish(); };
        if (document_) {
            const QAbstractTextDocumentLayout* layout = document_->documentLayout();
            connections_.push_back(connect(layout, &QAbstractTextDocumentLayout::update, this, again));
            connections_.push_back(connect(layout, &QAbstractTextDocumentLayout::updateBlock, this, again));
            connections_.push_back(connect(document_, &QTextDocument::contentsChange, this, again));
        }
        connections_.push_back(connect(text_, &QQuickItem::widthChanged, this, again));
        connections_.push_back(connect(text_, &QQuickItem::heightChanged, this, again));
        // Scrolling moves this item over other words.
        connections_.push_back(connect(this, &QQuickItem::yChanged, this, again));
        connections_.push_back(connect(this, &QQuickItem::heightChanged, this, again));
    }
    // Needed for a null item as well: the next `updatePolish` then finds no words and clears the
    // old lines.
    polish();
    emit textItemChanged();
}

// Gives the cursor's rectangle at a document position, mapped to this item. The text item is known
// only as a QQuickItem, so its method is called by name.
QRectF SpellMarks::cursorRect(int position) const {
    QRectF rect;
    QMetaObject::invokeMethod(text_, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
    return mapRectFromItem(text_, rect);
}

void SpellMarks::updatePolish() {
    std::vector<QLineF> lines;
    if (text_ && document_) {
        // Only the words where this item lies over the text.
        const auto positionAt = [this](QPointF at) {
            const QPointF in = mapToItem(text_, at);
            int position = 0;
            QMetaObject::invokeMethod(text_, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, in.x()),
                                      Q_ARG(qreal, in.y()));
            return position;
        };
        // The top left and bottom right corners of this item, turned into text positions, bound
        // the paragraphs to look at.
        const int from = positionAt({0, 0});
        const int to = positionAt({width(), height()});
        for (const auto& [start, end] : SpellHighlighter::marked(*document_, from, to)) {
            const QRectF from = cursorRect(start);
            const QRectF to = cursorRect(end);
            // Start and end on the same text line have equal tops; the half pixel absorbs
            // rounding.
            if (std::abs(from.top() - to.top()) < 0.5) {
                lines.emplace_back(from.left(), from.bottom(), to.left(), to.bottom());
                continue;
            }
            // A word longer than a line: to the text's right edge, then from its left one.
            const qreal left = text_->property("leftPadding").toReal();
            const qreal right = text_->width() - text_->property("rightPadding").toReal();
            lines.emplace_back(from.left(), from.bottom(), mapFromItem(text_, QPointF(right, 0)).x(), from.bottom());
            lines.emplace_back(mapFromItem(text_, QPointF(left, 0)).x(), to.bottom(), to.left(), to.bottom());
        }
    }
    // Layout signals also arrive when no mark has moved, and comparing spares the repaint.
    if (lines != lines_) {
        lines_ = std::move(lines);
        update();
    }
}

void SpellMarks::paint(QPainter* painter) {
    QPen pen(markColor, 1.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setRenderHint(QPainter::Antialiasing);
    for (const QLineF& line : lines_) {
        // A zigzag of short strokes just under the text's descent.
        const qreal y = line.y1() - waveHeight / 2 - 0.5;
        QPainterPath wave({line.x1(), y});
        bool up = true;
        // Each stroke covers half a wave, 2 units. The bound lies one stroke past the end and
        // `min` cuts the last stroke there: a line from 0 to 5 gets points at 2, 4 and 5.
        for (qreal x = line.x1() + waveLength / 2; x < line.x2() + waveLength / 2; x += waveLength / 2, up = !up)
            wave.lineTo(std::min(x, line.x2()), up ? y - waveHeight / 2 : y + waveHeight / 2);
        painter->drawPath(wave);
    }
}

}  // namespace nimbra::app

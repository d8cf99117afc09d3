#pragma once
// The red wavy line under each misspelt word of a text item's document, so a misspelt word
// never looks like underlined text. Placed over the part of the text item in sight: it
// paints only there, so a long text costs no image as tall as itself.
#include <QLineF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <vector>

class QTextDocument;

namespace nimbra::app {

class SpellMarks : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The text item (a TextEdit or TextArea) whose words SpellHighlighter marked.
    Q_PROPERTY(QQuickItem* textItem READ textItem WRITE setTextItem NOTIFY textItemChanged)

public:
    explicit SpellMarks(QQuickItem* parent = nullptr);

    QQuickItem* textItem() const { return text_; }
    void setTextItem(QQuickItem* item);

    // Where the lines go, in this item's coordinates: one per line of a marked word.
    const std::vector<QLineF>& lines() const { return lines_; }

    void paint(QPainter* painter) override;

signals:
    void textItemChanged();

protected:
    void updatePolish() override;

private:
    QRectF cursorRect(int position) const;

    QPointer<QQuickItem> text_;
    QPointer<QTextDocument> document_;
    std::vector<QMetaObject::Connection> connections_;
    std::vector<QLineF> lines_;
};

}  // namespace nimbra::app

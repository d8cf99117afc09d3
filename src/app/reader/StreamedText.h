#pragma once
// Puts text written by the AI into a text view's document as it grows, without holding
// the window up however long it gets. The whole text is handed in on every change; what
// is shown already stays laid out, and each step appends only what is new: ended
// segments are rendered and laid out once, the open last segment again each step (see
// AnswerSegments). Steps come at most once a frame, each with a small time budget, so
// an answer that arrives whole (or in a rush) fills the view over a few frames.
//
// The text is rendered as the assistant's Markdown (AssistantText) or shown verbatim.
// GUI thread.
#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "reader/RenderedTextWriter.h"

namespace nimbra::app::reader {

class StreamedText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // true: the assistant's Markdown; false: the text as it is.
    Q_PROPERTY(bool markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    // Line height as a share of the font's (1.3 for 130%).
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    // The document shows the whole text.
    Q_PROPERTY(bool caughtUp READ caughtUp NOTIFY caughtUpChanged)

public:
    // The most time one step spends rendering ended segments before it leaves the rest
    // to the next frame.
    static constexpr int stepBudgetMs = 8;
    static constexpr int frameMs = 16;

    explicit StreamedText(QObject* parent = nullptr);

    QQuickTextDocument* document() const { return document_; }
    void setDocument(QQuickTextDocument* document);
    QString text() const { return text_; }
    void setText(const QString& text);
    bool markdown() const { return markdown_; }
    void setMarkdown(bool on);
    qreal lineHeight() const { return lineHeight_; }
    void setLineHeight(qreal value);
    QColor linkColor() const { return linkColor_; }
    void setLinkColor(const QColor& color);
    bool caughtUp() const { return caughtUp_; }

signals:
    void documentChanged();
    void textChanged();
    void markdownChanged();
    void lineHeightChanged();
    void linkColorChanged();
    void caughtUpChanged();

private:
    // Starts the document afresh (the text changed other than by growing, or the look did).
    void restart();
    void schedule();
    void step();
    // Renders text_[from, to) at the cursor as one segment; an ended segment's last line
    // end is the break before the next segment.
    void appendSegment(QTextCursor& cursor, qsizetype from, qsizetype to, bool ended);
    void setCaughtUp(bool value);
    RenderedLook look() const;

    QPointer<QQuickTextDocument> document_;
    QString text_;
    bool markdown_ = true;
    qreal lineHeight_ = 1;
    QColor linkColor_;
    bool caughtUp_ = true;

    // What the document holds: the ended segments of text_[0, endedUpTo_), which end at
    // document position endedDocEnd_, then the open segment up to openUpTo_.
    qsizetype endedUpTo_ = 0;
    int endedDocEnd_ = 0;
    int endedCount_ = 0;
    qsizetype openUpTo_ = 0;
    bool written_ = false;  // the document has been written since the restart

    QTimer timer_;
    QElapsedTimer sinceStep_;
};

}  // namespace nimbra::app::reader

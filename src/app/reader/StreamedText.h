#pragma once
// Puts text written by the AI into text views as it grows, without holding the window up
// however long it gets. The whole text is handed in on every change; what is shown
// already stays laid out, and each step appends only what is new: ended segments are
// rendered and laid out once, the open last segment again each step (see
// AnswerSegments). Steps come at most once a frame, each with a small budget, so an
// answer that arrives whole (or in a rush) fills in over a few frames.
//
// The text is spread over several text views ("parts") of a bounded length each, stacked
// by the view that shows them: a text view redraws and lays out all it holds whenever it
// changes, so a long answer in one view would cost more with every piece. An answer
// shorter than a part is one view, as before; a longer one can be selected part by part.
//
// A part starts at the start of a line: a line longer than a chunk is written as several
// blocks of one part that meet where the layout wraps it (LineChunks), reflowed whenever a
// part's width changes, so it reads as one line however it is cut.
//
// The parts are selected as one text (PartSelection): a selection runs across them, each
// part's view draws its slice, and copying reads the whole of it from every part.
//
// The text is rendered as the assistant's Markdown (AssistantText) or shown verbatim,
// with its web and mail addresses as links or without. Mail shows its beginning first:
// the whole, set later, grows from there. GUI thread.
#include <QAbstractListModel>
#include <QColor>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "reader/PartSelection.h"
#include "reader/RenderedTextWriter.h"

class QQuickItem;
class QTextCursor;

namespace nimbra::app::reader {

// The parts of a streamed text, for a Repeater: rows are added and removed one by one, so
// the views of parts already shown stay as they are.
class StreamedTextParts : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count_; }
    QVariant data(const QModelIndex& index, int) const override { return index.row(); }
    QHash<int, QByteArray> roleNames() const override { return {{Qt::UserRole, "part"}}; }
    void setCount(int count);

private:
    int count_ = 1;
};

class StreamedText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // true: the assistant's Markdown; false: the text as it is.
    Q_PROPERTY(bool markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    // Verbatim text (not Markdown): its web and mail addresses are links.
    Q_PROPERTY(bool links READ links WRITE setLinks NOTIFY linksChanged)
    // A part takes ended segments until it holds this many units of the text.
    Q_PROPERTY(int partLength READ partLength WRITE setPartLength NOTIFY partLengthChanged)
    // Line height as a share of the font's (1.3 for 130%).
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    // The text views the text needs, one row each: the view makes one per row and
    // attaches it.
    Q_PROPERTY(QAbstractListModel* parts READ partsModel CONSTANT)
    // The views show the whole text.
    Q_PROPERTY(bool caughtUp READ caughtUp NOTIFY caughtUpChanged)

public:
    static constexpr int defaultPartLength = 4096;
    // One step renders at most this much text, or for this long, before it leaves the
    // rest to the next frame.
    static constexpr qsizetype stepLength = 8192;
    static constexpr int stepBudgetMs = 8;
    static constexpr int frameMs = 16;

    explicit StreamedText(QObject* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    bool markdown() const { return markdown_; }
    void setMarkdown(bool on);
    bool links() const { return links_; }
    void setLinks(bool on);
    int partLength() const { return partLength_; }
    void setPartLength(int length);
    qreal lineHeight() const { return lineHeight_; }
    void setLineHeight(qreal value);
    QColor linkColor() const { return linkColor_; }
    void setLinkColor(const QColor& color);
    int parts() const { return static_cast<int>(parts_.size()); }
    QAbstractListModel* partsModel() { return &partsModel_; }
    bool caughtUp() const { return caughtUp_; }

    // The text view of part `index` (made by the view for each part): a text edit, which
    // shows the part's document and draws the part's slice of the selection.
    Q_INVOKABLE void attach(int index, QQuickItem* edit);
    // Lays out the long lines of part `index` again, after its view changed its width.
    Q_INVOKABLE void reflow(int index);

    // Selecting across the parts, at positions in a part's view: a press starts an empty
    // selection, a drag or a Shift+click takes its end to another place, a double click
    // selects a range of one part.
    Q_INVOKABLE void selectFrom(int part, int position);
    Q_INVOKABLE void selectTo(int part, int position);
    Q_INVOKABLE void selectRange(int part, int from, int to);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // Puts what is selected on the clipboard, from every part it runs through, the blocks
    // of a long line read as one line; false when nothing is selected.
    Q_INVOKABLE bool copySelection() const;
    QString selectedText() const;
    // What the views show, part after part, each part's text on lines of its own.
    QString shownText() const;

signals:
    void textChanged();
    void markdownChanged();
    void linksChanged();
    void partLengthChanged();
    void lineHeightChanged();
    void linkColorChanged();
    void caughtUpChanged();

private:
    struct Part {
        QPointer<QQuickItem> edit;
        QPointer<QQuickTextDocument> view;
        qsizetype from = 0;   // where in the text the part starts
        int endedCount = 0;   // ended segments it holds
        int endedDocEnd = 0;  // where they end in its document
        int openBlock = -1;   // the block after the one the ended segments end in
        bool written = false; // its document has been cleared for it
    };

    // Starts afresh (the text changed other than by growing, or the look did).
    void restart();
    void schedule();
    void step();
    // Renders text_[from, to) at the cursor as one segment of `part`; an ended segment's
    // last line end is the break before the next segment.
    void appendSegment(QTextCursor& cursor, const Part& part, qsizetype from, qsizetype to, bool ended);
    void setCaughtUp(bool value);
    RenderedLook look() const;
    // Changes the selection and has the parts whose slice may have changed draw theirs.
    template <typename Change>
    void changeSelection(Change change);
    void drawSelection(int index);

    QString text_;
    bool markdown_ = true;
    bool links_ = false;
    int partLength_ = defaultPartLength;
    qreal lineHeight_ = 1;
    QColor linkColor_;
    bool caughtUp_ = true;
    bool stepping_ = false;  // a step is writing (its new parts attach meanwhile)

    std::vector<Part> parts_{Part{}};
    PartSelection selection_;
    qsizetype endedUpTo_ = 0;  // the ended segments shown end here in the text
    qsizetype openUpTo_ = 0;   // the open segment shown ends here

    StreamedTextParts partsModel_;
    QTimer timer_;
    QElapsedTimer sinceStep_;
};

}  // namespace nimbra::app::reader

#include "reader/StreamedText.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "reader/AnswerSegments.h"
#include "reader/AssistantText.h"

namespace nimbra::app::reader {

StreamedText::StreamedText(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &StreamedText::step);
}

void StreamedText::setDocument(QQuickTextDocument* document) {
    if (document_ == document) return;
    document_ = document;
    emit documentChanged();
    restart();
}

void StreamedText::setText(const QString& text) {
    if (text_ == text) return;
    // Growing keeps what is laid out; any other change starts again.
    const bool grows = text.size() >= endedUpTo_ && QStringView(text).first(endedUpTo_) == QStringView(text_).first(endedUpTo_);
    text_ = text;
    emit textChanged();
    if (grows) schedule();
    else restart();
}

void StreamedText::setMarkdown(bool on) {
    if (markdown_ == on) return;
    markdown_ = on;
    emit markdownChanged();
    restart();
}

void StreamedText::setLineHeight(qreal value) {
    if (qFuzzyCompare(lineHeight_, value)) return;
    lineHeight_ = value;
    emit lineHeightChanged();
    restart();
}

void StreamedText::setLinkColor(const QColor& color) {
    if (linkColor_ == color) return;
    linkColor_ = color;
    emit linkColorChanged();
    restart();
}

void StreamedText::setCaughtUp(bool value) {
    if (caughtUp_ == value) return;
    caughtUp_ = value;
    emit caughtUpChanged();
}

RenderedLook StreamedText::look() const {
    RenderedLook look;
    if (!qFuzzyCompare(lineHeight_, 1.0)) look.block.setLineHeight(lineHeight_ * 100, QTextBlockFormat::ProportionalHeight);
    look.link = linkColor_.isValid() ? linkColor_ : QGuiApplication::palette().color(QPalette::Link);
    return look;
}

void StreamedText::restart() {
    endedUpTo_ = 0;
    endedDocEnd_ = 0;
    endedCount_ = 0;
    openUpTo_ = 0;
    written_ = false;
    schedule();
}

void StreamedText::schedule() {
    if (!document_ || !document_->textDocument()) return;
    const bool behind = !written_ || openUpTo_ != text_.size() || endedUpTo_ > openUpTo_;
    setCaughtUp(!behind);
    if (!behind || timer_.isActive()) return;
    // At most one step a frame.
    const qint64 since = sinceStep_.isValid() ? sinceStep_.elapsed() : frameMs;
    timer_.start(static_cast<int>(std::max<qint64>(0, frameMs - since)));
}

void StreamedText::step() {
    QTextDocument* doc = document_ ? document_->textDocument() : nullptr;
    if (!doc) return;
    sinceStep_.start();
    QElapsedTimer clock;
    clock.start();
    // The view shows the answer; nothing of it is ever undone.
    doc->setUndoRedoEnabled(false);

    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    if (!written_) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        cursor.setBlockFormat(look().block);
        cursor.setBlockCharFormat(QTextCharFormat());
        written_ = true;
    } else {
        // The open segment is written again below, with what has arrived since.
        cursor.setPosition(endedDocEnd_);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // Ended segments, within the budget, but at least as far as the document showed
    // before: what was on screen never goes away for a frame.
    const qsizetype shownBefore = openUpTo_;
    bool behind = false;
    while (const auto end = AnswerSegments::nextEnd(text_, endedUpTo_)) {
        if (endedUpTo_ >= shownBefore && clock.elapsed() >= stepBudgetMs) {
            behind = true;
            break;
        }
        appendSegment(cursor, endedUpTo_, *end, true);
        endedUpTo_ = *end;
        endedDocEnd_ = cursor.position();
        ++endedCount_;
    }
    if (!behind) {
        appendSegment(cursor, endedUpTo_, text_.size(), false);
        openUpTo_ = text_.size();
    } else {
        openUpTo_ = endedUpTo_;
    }
    cursor.endEditBlock();
    schedule();
}

void StreamedText::appendSegment(QTextCursor& cursor, qsizetype from, qsizetype to, bool ended) {
    QStringView segment = QStringView(text_).sliced(from, to - from);
    if (ended && segment.endsWith(u'\n')) segment.chop(1);
    const RenderedLook shape = look();
    if (endedCount_ > 0) cursor.insertBlock(shape.block, QTextCharFormat());
    if (segment.isEmpty()) return;
    if (markdown_) {
        const QByteArray utf8 = segment.toUtf8();
        writeRendered(cursor, AssistantText::render(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))),
                      shape);
    } else {
        writePlain(cursor, segment, shape);
    }
}

}  // namespace nimbra::app::reader

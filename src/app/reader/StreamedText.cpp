#include "reader/StreamedText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "reader/AnswerSegments.h"
#include "reader/AssistantText.h"
#include "reader/LineChunks.h"
#include "reader/MailHTML.h"

namespace nimbra::app::reader {

void StreamedTextParts::setCount(int count) {
    if (count == count_) return;
    if (count > count_) {
        beginInsertRows({}, count_, count - 1);
        count_ = count;
        endInsertRows();
    } else {
        beginRemoveRows({}, count, count_ - 1);
        count_ = count;
        endRemoveRows();
    }
}

StreamedText::StreamedText(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &StreamedText::step);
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

void StreamedText::setLinks(bool on) {
    if (links_ == on) return;
    links_ = on;
    emit linksChanged();
    restart();
}

void StreamedText::setPartLength(int length) {
    length = std::max(length, 1);
    if (partLength_ == length) return;
    partLength_ = length;
    emit partLengthChanged();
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

void StreamedText::attach(int index, QQuickItem* edit) {
    auto* document = edit ? edit->property("textDocument").value<QQuickTextDocument*>() : nullptr;
    if (index < 0 || index >= parts() || !document || parts_[static_cast<std::size_t>(index)].view == document) return;
    Part& part = parts_[static_cast<std::size_t>(index)];
    part.edit = edit;
    part.view = document;
    part.written = false;
    if (index + 1 < parts()) {
        // The view of a part before the last was made again: everything is shown afresh,
        // once the view has finished making its parts.
        QMetaObject::invokeMethod(this, &StreamedText::restart, Qt::QueuedConnection);
        return;
    }
    // The last part's segments are written into its new view from its start.
    endedUpTo_ = part.from;
    openUpTo_ = part.from;
    part.endedCount = 0;
    part.endedDocEnd = 0;
    part.openBlock = -1;
    // The first part shows its first screenful at once, before the view is first drawn:
    // what follows the text is never drawn where the text will be.
    if (index == 0 && !stepping_) step();
    else schedule();
}

void StreamedText::reflow(int index) {
    if (index < 0 || index >= parts()) return;
    const Part& part = parts_[static_cast<std::size_t>(index)];
    if (part.written && part.view && part.view->textDocument()) LineChunks::reflow(*part.view->textDocument());
}

template <typename Change>
void StreamedText::changeSelection(Change change) {
    const int last = parts() - 1;
    const auto before = selection_.parts(last);
    change(selection_);
    const auto after = selection_.parts(last);
    if (!before && !after) return;
    // Only the parts either selection touches may draw another slice now.
    const int from = std::min(before ? before->first : last, after ? after->first : last);
    const int to = std::max(before ? before->second : 0, after ? after->second : 0);
    for (int index = from; index <= to; ++index) drawSelection(index);
}

void StreamedText::drawSelection(int index) {
    const Part& part = parts_[static_cast<std::size_t>(index)];
    if (!part.edit || !part.view || !part.view->textDocument()) return;
    const auto slice = selection_.slice(index, part.view->textDocument()->characterCount() - 1);
    const int from = slice ? slice->first : 0, to = slice ? slice->second : 0;
    const int start = part.edit->property("selectionStart").toInt(), end = part.edit->property("selectionEnd").toInt();
    if (start == end && from == to) return;
    if (start == from && end == to) return;
    if (slice) QMetaObject::invokeMethod(part.edit, "select", Q_ARG(int, from), Q_ARG(int, to));
    else QMetaObject::invokeMethod(part.edit, "deselect");
}

void StreamedText::selectFrom(int part, int position) {
    if (part < 0 || part >= parts()) return;
    changeSelection([&](PartSelection& selection) { selection.start({part, position}); });
}

void StreamedText::selectTo(int part, int position) {
    if (part < 0 || part >= parts()) return;
    changeSelection([&](PartSelection& selection) { selection.extend({part, position}); });
}

void StreamedText::selectRange(int part, int from, int to) {
    if (part < 0 || part >= parts()) return;
    changeSelection([&](PartSelection& selection) {
        selection.start({part, from});
        selection.extend({part, to});
    });
}

void StreamedText::selectAll() {
    changeSelection([](PartSelection& selection) { selection.selectAll(); });
}

void StreamedText::clearSelection() {
    changeSelection([](PartSelection& selection) { selection.clear(); });
}

QString StreamedText::selectedText() const {
    const auto range = selection_.parts(parts() - 1);
    if (!range) return {};
    // Each part starts at the start of a line: the parts' texts join on line ends.
    QStringList texts;
    for (int index = range->first; index <= range->second; ++index) {
        const Part& part = parts_[static_cast<std::size_t>(index)];
        const QTextDocument* document = part.view ? part.view->textDocument() : nullptr;
        const auto slice = document ? selection_.slice(index, document->characterCount() - 1) : std::nullopt;
        texts << (slice ? LineChunks::plainText(*document, slice->first, slice->second) : QString());
    }
    return texts.join(QLatin1Char('\n'));
}

bool StreamedText::copySelection() const {
    const QString text = selectedText();
    if (text.isEmpty()) return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

QString StreamedText::shownText() const {
    QStringList texts;
    for (const Part& part : parts_)
        if (part.view && part.view->textDocument()) {
            const QTextDocument& document = *part.view->textDocument();
            texts << LineChunks::plainText(document, 0, document.characterCount() - 1);
        }
    return texts.join(QLatin1Char('\n'));
}

RenderedLook StreamedText::look() const {
    RenderedLook look;
    if (!qFuzzyCompare(lineHeight_, 1.0)) look.block.setLineHeight(lineHeight_ * 100, QTextBlockFormat::ProportionalHeight);
    look.link = linkColor_.isValid() ? linkColor_ : QGuiApplication::palette().color(QPalette::Link);
    return look;
}

void StreamedText::restart() {
    // Another text: nothing of it is selected.
    selection_.clear();
    endedUpTo_ = 0;
    openUpTo_ = 0;
    Part first = parts_.front();
    first.from = 0;
    first.endedCount = 0;
    first.endedDocEnd = 0;
    first.openBlock = -1;
    first.written = false;
    parts_.assign(1, first);
    partsModel_.setCount(1);
    schedule();
}

void StreamedText::schedule() {
    const bool behind = !parts_.back().written || openUpTo_ != text_.size() || endedUpTo_ > openUpTo_;
    setCaughtUp(!behind);
    if (!behind || timer_.isActive()) return;
    // At most one step a frame.
    const qint64 since = sinceStep_.isValid() ? sinceStep_.elapsed() : frameMs;
    timer_.start(static_cast<int>(std::max<qint64>(0, frameMs - since)));
}

void StreamedText::step() {
    const QScopedValueRollback<bool> stepping(stepping_, true);
    sinceStep_.start();
    QElapsedTimer clock;
    clock.start();
    // What was on screen never goes away for a frame: the step renders at least as far.
    const qsizetype shownBefore = openUpTo_;
    const qsizetype startedAt = endedUpTo_;
    // What is written again loses its part of the selection, and new parts have none yet.
    const int firstWritten = parts() - 1;
    const auto drawWrittenSelection = [&] {
        if (!selection_.empty())
            for (int index = firstWritten; index < parts(); ++index) drawSelection(index);
    };

    // Opens the last part for writing; false while its view is not there yet.
    QTextCursor cursor;
    int reflowFrom = 0;  // the first block of the last part this step writes
    const auto open = [&]() -> bool {
        Part& part = parts_.back();
        QTextDocument* doc = part.view ? part.view->textDocument() : nullptr;
        if (!doc) return false;
        // The views show the answer; nothing of it is ever undone.
        doc->setUndoRedoEnabled(false);
        cursor = QTextCursor(doc);
        cursor.beginEditBlock();
        if (!part.written) {
            cursor.select(QTextCursor::Document);
            cursor.removeSelectedText();
            cursor.setBlockFormat(look().block);
            cursor.setBlockCharFormat(QTextCharFormat());
            part.written = true;
        } else {
            // The open segment is written again below, with what has arrived since; what
            // the block after the ended text took over from it goes back there first.
            if (part.openBlock >= 0) LineChunks::unjoin(*doc, part.openBlock);
            reflowFrom = doc->findBlock(part.endedDocEnd).blockNumber();
            cursor.setPosition(part.endedDocEnd);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        part.openBlock = -1;
        return true;
    };
    // The long lines of what this step wrote into the last part meet where they wrap.
    const auto reflowWritten = [&] {
        const Part& part = parts_.back();
        if (part.view && part.view->textDocument()) LineChunks::reflow(*part.view->textDocument(), reflowFrom);
    };
    if (!open()) return;  // attach() steps again

    bool behind = false;
    while (const auto end = AnswerSegments::nextEnd(text_, endedUpTo_)) {
        const bool spent = clock.elapsed() >= stepBudgetMs || endedUpTo_ - startedAt >= stepLength;
        if (endedUpTo_ >= shownBefore && spent) {
            behind = true;
            break;
        }
        if (parts_.back().endedCount > 0 && endedUpTo_ - parts_.back().from >= partLength_ && text_[endedUpTo_ - 1] == u'\n') {
            // This part is full: the rest goes into a new one, from the start of a line.
            cursor.endEditBlock();
            reflowWritten();
            reflowFrom = 0;
            Part next;
            next.from = endedUpTo_;
            parts_.push_back(next);
            openUpTo_ = endedUpTo_;
            partsModel_.setCount(parts());  // the view makes its view and attaches it

            if (!open()) {
                drawWrittenSelection();
                return;
            }
        }
        Part& part = parts_.back();
        appendSegment(cursor, part, endedUpTo_, *end, true);
        endedUpTo_ = *end;
        part.endedDocEnd = cursor.position();
        ++part.endedCount;
    }
    if (!behind) {
        Part& part = parts_.back();
        appendSegment(cursor, part, endedUpTo_, text_.size(), false);
        part.openBlock = cursor.document()->findBlock(part.endedDocEnd).blockNumber() + 1;
        openUpTo_ = text_.size();
    } else {
        openUpTo_ = endedUpTo_;
    }
    cursor.endEditBlock();
    reflowWritten();
    drawWrittenSelection();
    schedule();
}

void StreamedText::appendSegment(QTextCursor& cursor, const Part& part, qsizetype from, qsizetype to, bool ended) {
    QStringView segment = QStringView(text_).sliced(from, to - from);
    if (ended && segment.endsWith(u'\n')) segment.chop(1);
    const RenderedLook shape = look();
    // A segment that starts inside a line (a long one was split) goes on in its block.
    if (part.endedCount > 0 && text_[from - 1] == u'\n') cursor.insertBlock(shape.block, QTextCharFormat());
    if (segment.isEmpty()) return;
    const QByteArray utf8 = markdown_ || links_ ? segment.toUtf8() : QByteArray();
    const std::string_view bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (markdown_) {
        writeRendered(cursor, AssistantText::render(bytes), shape);
    } else if (links_) {
        writeRendered(cursor, MailHTML::linked(bytes).html(), shape);
    } else {
        writePlain(cursor, segment, shape);
    }
}

}  // namespace nimbra::app::reader

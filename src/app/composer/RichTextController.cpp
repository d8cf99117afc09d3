/*
 * Keeps a composer body as styled runs while no view exists and edits the view's live document
 * once one is attached. attach loads the held runs into the document and detach reads them back,
 * so pending_ and the document take turns as the source. Changes the controller makes run under an
 * OwnChange guard, while changes from the view enter through contentsChange, which flattens
 * foreign text, sets curly quotes and dashes, refreshes the format flags and reports the edit.
 * typing_ holds the style for the next character and is valid for the caret at typingAt_. An AI
 * reply runs as beginReplacing, then replaceStart for each longer text, then endReplacing.
 */
#include "composer/RichTextController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <chrono>

#include "composer/QuickTextView.h"
#include "composer/SpellChecker.h"
#include "composer/SpellHighlighter.h"
#include "composer/TextRanges.h"

namespace nimbra::app {

RichTextController::RichTextController(QObject* parent) : QObject(parent) {}

RichTextController::~RichTextController() {
    // Cut by hand because the members are destroyed before the QObject base drops its connections:
    // a change reported in between would reach members that are already gone.
    QObject::disconnect(watcher_);
    if (spelling_) spelling_->setDocument(nullptr);
}

void RichTextController::setLinkColor(const QColor& color) {
    if (linkColor_ == color) return;
    linkColor_ = color;
    emit linkColorChanged();
}

// The value is stored before the signal goes out, so a binding that reads the property in response
// gets the new one. An unchanged value emits nothing, which lets refreshState call this on each
// cursor move.
void RichTextController::setFlag(bool& flag, bool value, void (RichTextController::*changed)()) {
    if (flag == value) return;
    flag = value;
    emit(this->*changed)();
}

// ---- the view -----------------------------------------------------------------------

void RichTextController::attach(std::unique_ptr<TextView> view) {
    // Detaching first saves the old view's text into pending_, which the load below then puts into
    // the new view.
    if (view_) detach();
    view_ = std::move(view);
    if (QTextDocument* doc = document()) watch(doc);
    load(pending_);
    // The text shows at once; its misspelt words are marked once the dictionary is read.
    if (!document()) return;
    // Captures only the controller, so it can run now or much later. markSpelling looks up the
    // document again when it is called, since the view may have changed by then.
    const auto mark = [this] {
        SpellChecker::whenShared(this, [this](const SpellChecker& checker) { markSpelling(checker); });
    };
    if (SpellChecker::isShared()) {
        mark();
        return;
    }
    // The first editor of a session has the dictionary read a second after it is drawn:
    // read while the editor is made and drawn, its many allocations on a worker slowed
    // the window's thread by a third.
    view_->afterDrawn(this, [this, mark] { QTimer::singleShot(std::chrono::seconds(1), this, mark); });
}

void RichTextController::markSpelling(const SpellChecker& checker) {
    QTextDocument* doc = document();
    if (!doc || spelling_) return;  // the view went meanwhile, or came again and is marked
    // The highlighter is made once per attached view: detach resets it, and its absence is what
    // lets the next attach mark again.
    spelling_ = std::make_unique<SpellHighlighter>(checker);
    spelling_->setDocument(doc);
}

void RichTextController::detach() {
    if (!view_) return;
    // Read before the view is released, as the document belongs to the view. If the document has
    // already gone, pending_ keeps what it last held.
    if (const QTextDocument* doc = document()) pending_ = runsOf(*doc);
    QObject::disconnect(watcher_);
    if (spelling_) spelling_->setDocument(nullptr);
    spelling_.reset();
    view_.reset();
}

void RichTextController::attachItem(QQuickItem* item, QQuickTextDocument* document) {
    // Refused before attach is called, so a call with a missing item or document leaves the
    // present view in place.
    if (!item || !document || !document->textDocument()) return;
    attach(std::make_unique<QuickTextView>(item, document));
}

void RichTextController::detachItem(QQuickItem* item) {
    const auto* quick = dynamic_cast<const QuickTextView*>(view_.get());
    // Compares the item because a new one may have been attached before the old one reports that
    // it goes; that late call must not detach the new view.
    if (quick && quick->item() == item) detach();
}

void RichTextController::watch(QTextDocument* doc) {
    // Keeps to a single connection; with two, each keystroke would be handled and reported twice.
    QObject::disconnect(watcher_);
    // Change reports come only from a document that has a layout.
    doc->documentLayout();
    watcher_ = connect(doc, &QTextDocument::contentsChange, this, &RichTextController::contentsChange);
}

// ---- the text -----------------------------------------------------------------------

StyledText RichTextController::attributedText() const {
    const QTextDocument* doc = document();
    if (!doc) return pending_;
    ++wholeReads_;
    return runsOf(*doc);
}

namespace {

// The document's raw characters as the runs' plain text has them.
QString& asPlain(QString& text) {
    // Paragraph breaks and line breaks within a paragraph both become '\n', one unit for one unit.
    // The removals below shorten the text, so offsets into the result match document positions
    // only where none of those characters came before.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    text.remove(QChar::ObjectReplacementCharacter);
    text.remove(QChar(0xfdd0));  // where a frame begins and ends
    text.remove(QChar(0xfdd1));
    return text;
}

}  // namespace

std::optional<DocumentSnapshot> RichTextController::snapshot() const {
    const QTextDocument* doc = document();
    if (!doc) return std::nullopt;
    // Counted although the method is const: the counter is mutable and measures reads, not the
    // state of the body.
    ++wholeReads_;
    return snapshotOf(*doc);
}

QString RichTextController::plainText() const {
    const QTextDocument* doc = document();
    if (!doc) return app::plainText(pending_);
    ++wholeReads_;
    // Read straight from the document, as the runs would give it without building them.
    QString text = doc->toRawText();
    return asPlain(text);
}

QString RichTextController::plainStart(int length) const {
    const QTextDocument* doc = document();
    if (!doc) return app::plainText(pending_).left(length);
    QString text;
    // Stops after the paragraph that reaches the length and keeps that paragraph whole. With
    // paragraphs of 30 and 50 units and a length of 40, the first leaves 30, so the second is
    // added too and the result has 30 + 1 + 50 = 81 units. It is not counted in wholeReads_.
    for (QTextBlock block = doc->begin(); block.isValid() && text.size() < length; block = block.next()) {
        if (block != doc->begin()) text += QLatin1Char('\n');
        QString line = block.text();
        text += asPlain(line);
    }
    return text;
}

void RichTextController::load(const StyledText& text) {
    // Held even when a view exists; without one, this is the whole of the load.
    pending_ = text;
    QTextDocument* doc = document();
    if (!doc) return;
    {
        // The guard makes contentsChange return at once, so loading is neither flattened, typeset
        // nor reported as an edit.
        OwnChange own(*this);
        write(*doc, text, linkColor_);
    }
    // The base style is tied to offset 0, where the cursor is put next, so refreshState keeps it
    // there instead of taking the style of the first character.
    typing_ = QTextCharFormat();
    typingAt_ = 0;
    view_->select(0, 0);
    // Comes after the write, which would otherwise remain as a step that Undo could take back.
    doc->clearUndoRedoStacks();
    setEmpty(length(text) == 0);
}

void RichTextController::loadPlain(const QString& text) { load(plain(text)); }

void RichTextController::insert(const QString& text) {
    QTextDocument* doc = document();
    if (!doc) {
        // The new text is built first and the held runs are appended to it, which leaves it in
        // front.
        StyledText front = plain(text);
        front.insert(front.end(), pending_.begin(), pending_.end());
        pending_ = std::move(front);
        return;
    }
    view_->focus();
    typing_ = QTextCharFormat();
    const int start = view_->selectionStart();
    QTextCursor cursor(doc);
    cursor.setPosition(start);
    cursor.setPosition(view_->selectionEnd(), QTextCursor::KeepAnchor);
    {
        // The guard has to outlive endEditBlock, since the document reports the block's changes
        // when the outermost block ends. The block also makes the removal and the insertion one
        // undo step.
        OwnChange own(*this);
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        app::insert(cursor, plain(text), linkColor_);
        cursor.endEditBlock();
    }
    // The cursor moved along with its insertion, so its position is the end of the new text.
    view_->select(cursor.position(), cursor.position());
    didEdit();
}

void RichTextController::pastePlain() {
    QTextDocument* doc = document();
    if (!doc || !view_->isEditable()) return;
    QString text = QGuiApplication::clipboard()->text();
    // The pair goes first: if lone carriage returns were replaced before it, "a\r\nb" would become
    // "a\n\nb" and gain an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.remove(QChar::ObjectReplacementCharacter);
    if (text.isEmpty()) return;
    // Brings typing_ up to date with the present cursor or selection before it is copied. The copy
    // must be taken before the selection is removed, as the text it came from may go with it.
    refreshState();
    const QTextCharFormat format = typing_;
    QTextCursor cursor(doc);
    cursor.setPosition(view_->selectionStart());
    cursor.setPosition(view_->selectionEnd(), QTextCursor::KeepAnchor);
    {
        OwnChange own(*this);
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // A break goes before each line except the first. "a\n\nb" splits into "a", "" and
            // "b", which gives two new blocks, the first of them left empty.
            if (i > 0) cursor.insertBlock(QTextBlockFormat(), format);
            if (!lines[i].isEmpty()) cursor.insertText(lines[i], format);
        }
        cursor.endEditBlock();
    }
    view_->select(cursor.position(), cursor.position());
    didEdit();
}

void RichTextController::undo() {
    QTextDocument* doc = document();
    if (!doc || !view_->isEditable()) return;
    // While this is set, contentsChange neither flattens nor typesets: changing text in the middle
    // of a history step would add new edits to the history being walked. didEdit still runs onEdit
    // but leaves out edited(), and historyStepped follows once the step is complete.
    undoing_ = true;
    doc->undo();
    undoing_ = false;
    emit historyStepped();
}

void RichTextController::redo() {
    QTextDocument* doc = document();
    if (!doc || !view_->isEditable()) return;
    undoing_ = true;
    doc->redo();
    undoing_ = false;
    emit historyStepped();
}

// ---- formatting ---------------------------------------------------------------------

void RichTextController::toggle(Trait trait) {
    toggleStyle([trait](const QTextCharFormat& f) { return trait == Trait::bold ? styles::bold(f) : styles::italic(f); },
                [trait](QTextCharFormat& f, bool on) {
                    trait == Trait::bold ? styles::setBold(f, on) : styles::setItalic(f, on);
                });
}

void RichTextController::toggle(Attribute attribute) {
    toggleStyle(
        [attribute](const QTextCharFormat& f) {
            return attribute == Attribute::underline ? styles::underline(f) : styles::strike(f);
        },
        [attribute](QTextCharFormat& f, bool on) {
            attribute == Attribute::underline ? styles::setUnderline(f, on) : styles::setStrike(f, on);
        });
}

// Without a selection the style applies to what is typed next; with one it is switched
// off when the whole selection has it, else on for all of it.
void RichTextController::toggleStyle(const std::function<bool(const QTextCharFormat&)>& has,
                                     const std::function<void(QTextCharFormat&, bool)>& set) {
    QTextDocument* doc = document();
    if (!doc) return;
    const int start = view_->selectionStart(), end = view_->selectionEnd();
    if (start == end) {
        // Ties typing_ to this caret first. The second refresh then finds typingAt_ unchanged,
        // keeps the switched style and only publishes it to the flags.
        refreshState();
        set(typing_, !has(typing_));
        refreshState();
        return;
    }
    bool all = true;
    // One fragment without the style is enough to switch it on for the whole selection: with "ab"
    // bold and "cd" plain, all ends false and both become bold. A second call finds both bold and
    // switches them off.
    forEachFragment(*doc, start, end, [&](int, int, const QTextCharFormat& f) { all = all && has(f); });
    if (!view_->isEditable()) return;
    {
        OwnChange own(*this);
        QTextCursor cursor(doc);
        cursor.beginEditBlock();
        // The format is taken by value and altered as a copy. setCharFormat replaces the whole
        // format, so starting from the fragment's own keeps its other attributes, such as a link
        // or italics.
        forEachFragment(*doc, start, end, [&](int a, int b, QTextCharFormat f) {
            set(f, !all);
            cursor.setPosition(a);
            cursor.setPosition(b, QTextCursor::KeepAnchor);
            cursor.setCharFormat(f);
        });
        cursor.endEditBlock();
    }
    didEdit();
    // No cursor stands at -1, so the next refreshState must read the style from the text again.
    typingAt_ = -1;
    refreshState();
}

void RichTextController::clearFormatting() {
    QTextDocument* doc = document();
    if (!doc) return;
    // Moves typingAt_ to the present start. Without this, the refresh at the end could see a moved
    // cursor and replace the cleared style with that of the surrounding text.
    refreshState();
    typing_ = QTextCharFormat();
    const int start = view_->selectionStart(), end = view_->selectionEnd();
    if (start != end && view_->isEditable()) {
        {
            OwnChange own(*this);
            QTextCursor cursor(doc);
            cursor.setPosition(start);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
            cursor.setCharFormat(QTextCharFormat());
        }
        didEdit();
    }
    refreshState();
}

// ---- replacing ----------------------------------------------------------------------

void RichTextController::beginReplacing(int keepingFrom) {
    const StyledText text = attributedText();
    // An offset below zero keeps the whole body as the tail, and one past the end keeps nothing.
    const int from = std::clamp(keepingFrom, 0, length(text));
    // Having a value here, even an empty one, is what marks a replacement as running; replaceStart
    // ignores calls without it.
    keptTail_ = slice(text, from);
    replaced_.reset();
}

void RichTextController::replaceStart(const QString& text) {
    if (!keptTail_) return;
    const auto body = [&] {
        StyledText whole = plain(text);
        whole.insert(whole.end(), keptTail_->begin(), keptTail_->end());
        return whole;
    };
    if (QTextDocument* doc = document()) {
        OwnChange own(*this);
        // Streamed text is not undoable piece by piece: the history is dropped at the end.
        const bool undoable = doc->isUndoRedoEnabled();
        doc->setUndoRedoEnabled(false);
        // Takes the short path when the new text continues the last one. After "Hel", a call with
        // "Hello" puts the cursor at 3 and inserts "lo" before the kept tail. The first call, or a
        // text that differs earlier on, writes the whole body anew.
        if (replaced_ && text.startsWith(*replaced_)) {
            QTextCursor cursor(doc);
            cursor.setPosition(static_cast<int>(replaced_->size()));
            // One edit: the text view lays out and measures itself once, not once a line.
            cursor.beginEditBlock();
            app::insert(cursor, plain(text.mid(replaced_->size())), linkColor_);
            cursor.endEditBlock();
        } else {
            write(*doc, body(), linkColor_);
        }
        doc->setUndoRedoEnabled(undoable);
        // The cursor goes where the new text ends and the kept tail begins.
        const int end = static_cast<int>(text.size());
        view_->select(end, end);
        typingAt_ = -1;
        setEmpty(doc->isEmpty());
    } else {
        pending_ = body();
        setEmpty(length(pending_) == 0);
    }
    // Stored in both cases, so the next call can tell what already stands above the tail.
    replaced_ = text;
    if (onEdit) onEdit();
}

void RichTextController::endReplacing() {
    keptTail_.reset();
    replaced_.reset();
    // Drops the steps from before the reply too: their offsets belong to a text that has since
    // been replaced.
    if (QTextDocument* doc = document()) doc->clearUndoRedoStacks();
}

void RichTextController::replaceAsOneStep(const StyledText& text, int caret) {
    QTextDocument* doc = document();
    if (!doc) {
        pending_ = text;
    } else {
        {
            OwnChange own(*this);
            write(*doc, text, linkColor_);  // one edit block: one step of the history
        }
        // What is typed next is a step of its own: the document would take a keystroke
        // right after the block's last insert into that insert while it counts itself
        // changed since its last step.
        doc->setModified(false);
        // Clamped to the new text, as a caret past its end is no valid cursor position.
        const int at = std::clamp(caret, 0, length(text));
        view_->select(at, at);
        typingAt_ = -1;
    }
    setEmpty(length(text) == 0);
    // Runs onEdit but does not emit edited(), which is kept for changes by the writer.
    if (onEdit) onEdit();
}

QString RichTextController::html() const { return QString::fromStdString(RichText::html(runs())); }

// ---- reports from the view ----------------------------------------------------------

QTextCharFormat RichTextController::formatAt(int position) const {
    QTextDocument* doc = document();
    if (!doc) return {};
    // The count includes the separator that ends the last paragraph, so the greatest cursor
    // position is one less: "ab" counts 3 and gives 2.
    const int last = std::max(0, doc->characterCount() - 1);
    position = std::clamp(position, 0, last);
    QTextCursor cursor(doc);
    cursor.setPosition(position);
    const QTextCharFormat before = styles::cleaned(cursor.charFormat(), linkColor_);
    const auto link = styles::link(before);
    if (!link) return before;
    // A link grows only from inside: text typed where it begins or ends stays plain.
    if (!cursor.atBlockStart() && position < last) {
        cursor.setPosition(position + 1);
        // If the step forward lands at a paragraph start, the caret was at the end of a paragraph
        // and the format read would belong to the next one. Comparing the link itself keeps two
        // different adjoining links from counting as one.
        if (!cursor.atBlockStart() && styles::link(cursor.charFormat()) == link) return before;
    }
    return styles::withoutLink(before);
}

void RichTextController::refreshState() {
    QTextDocument* doc = document();
    if (!doc) return;
    const int start = view_->selectionStart(), end = view_->selectionEnd();
    const int length = doc->characterCount() - 1;
    // A caret that has not moved keeps typing_, so a style switched on without a selection lasts
    // until the next character is typed.
    if (start != end || start != typingAt_) {
        // A moved cursor takes the style of the text it now stands in, as typing does.
        if (start != end && start < length) {
            QTextCursor cursor(doc);
            // A cursor's character format is that of the character before it, so start + 1 reads
            // the first selected character.
            cursor.setPosition(start + 1);
            typing_ = styles::cleaned(cursor.charFormat(), linkColor_);
        } else {
            typing_ = formatAt(start);
        }
        typingAt_ = start;
    }
    // The flags show the typing style for a bare caret, but the first selected character's own
    // format for a selection.
    QTextCharFormat chosen = typing_;
    if (start != end && start < length) {
        QTextCursor cursor(doc);
        cursor.setPosition(start + 1);
        chosen = cursor.charFormat();
    }
    setFlag(isBold_, styles::bold(chosen), &RichTextController::isBoldChanged);
    setFlag(isItalic_, styles::italic(chosen), &RichTextController::isItalicChanged);
    setFlag(isUnderline_, styles::underline(chosen), &RichTextController::isUnderlineChanged);
    setFlag(isStrike_, styles::strike(chosen), &RichTextController::isStrikeChanged);
}

void RichTextController::didEdit() {
    const QTextDocument* doc = document();
    setEmpty(doc ? doc->isEmpty() : true);
    if (onEdit) onEdit();
    if (!undoing_) emit edited();
}

void RichTextController::contentsChange(int position, int /*removed*/, int added) {
    // Also stops recursion: normalise and typeset change the document from inside this handler,
    // and their changes are reported back here.
    if (ownChanges_ > 0) return;
    if (!undoing_ && added > 0) normalise(position, added);
    // A single added character counts as typed; longer insertions keep their straight quotes and
    // hyphens. It runs after normalise, so the replacement takes the flattened style.
    if (!undoing_ && added == 1) typeset(position);
    // Must follow normalise, which still needs the old value to tell whether the text arrived
    // where the typing style applies.
    typingAt_ = -1;
    refreshState();
    didEdit();
}

void RichTextController::normalise(int position, int added) {
    QTextDocument* doc = document();
    if (!doc) return;
    // Leaves out the separator that ends the document, which a cursor cannot select.
    const int end = std::min(position + added, doc->characterCount() - 1);
    if (end <= position) return;
    // toggleStyle without a selection changes typing_ alone, so the next character may arrive in
    // the old style. It then differs from this target and is rewritten below in the switched one.
    const QTextCharFormat target = position == typingAt_ ? typing_ : formatAt(position);

    bool foreign = false;
    forEachFragment(*doc, position, end, [&](int, int, const QTextCharFormat& format) {
        // Ordinary typing matches the target and leaves the text untouched; one differing fragment
        // has the whole insertion rewritten.
        foreign = foreign || format != target || format.isImageFormat();
    });
    for (QTextBlock block = doc->findBlock(position); !foreign && block.isValid() && block.position() <= end;
         block = block.next()) {
        // The block in which the insertion starts may have stood there before, so its block format
        // is not held against the text. Blocks that begin inside the insertion came with it and
        // must have the plain format.
        const bool ownBlock = block.position() > position;
        foreign = block.textList() != nullptr || doc->frameAt(block.position()) != doc->rootFrame() ||
                  (ownBlock && block.blockFormat() != QTextBlockFormat()) ||
                  block.text().contains(QChar::ObjectReplacementCharacter);
    }
    if (!foreign) return;

    // Text from outside keeps its characters only: no fonts, colours, lists, tables or
    // pictures, which could also make the view fetch remote images.
    OwnChange own(*this);
    QTextCursor cursor(doc);
    // Joins the edit that brought the text, so one Undo takes back both the insertion and its
    // flattening.
    cursor.joinPreviousEditBlock();
    cursor.setPosition(position);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // selectedText gives paragraph breaks as U+2029, not '\n', so they are converted before the
    // text is split into lines.
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    text.remove(QChar::ObjectReplacementCharacter);
    cursor.removeSelectedText();
    // Removing the text does not reset its paragraph, which could still carry the list or indent
    // that came with it.
    cursor.setBlockFormat(QTextBlockFormat());
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) cursor.insertBlock(QTextBlockFormat(), target);
        if (!lines[i].isEmpty()) cursor.insertText(lines[i], target);
    }
    cursor.endEditBlock();
}

// ---- spelling and typography --------------------------------------------------------

QVariantMap RichTextController::spellingAt(int position) const {
    const QTextDocument* doc = document();
    // There is no highlighter until the dictionary has been read, so until then no word is
    // reported.
    if (!doc || !spelling_) return {};
    const auto word = spelling_->misspeltAt(*doc, position);
    if (!word) return {};
    return {{QStringLiteral("word"), word->text},
            {QStringLiteral("start"), word->start},
            {QStringLiteral("end"), word->end},
            {QStringLiteral("suggestions"), spelling_->checker().suggestions(word->text)}};
}

void RichTextController::replaceWord(int start, int end, const QString& with) {
    QTextDocument* doc = document();
    if (!doc || !view_->isEditable()) return;
    const int last = doc->characterCount() - 1;
    // The offsets may come from an earlier spellingAt and the text may have shrunk since; a range
    // that no longer fits is dropped, not clamped onto other text.
    if (start < 0 || end < start || end > last) return;
    QTextCursor cursor(doc);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    // Kept in the style of the word it replaces.
    QTextCursor first(doc);
    // Read before the insertion removes the old word. The limit matters for an empty range at the
    // very end, where start + 1 would lie outside the document.
    first.setPosition(std::min(start + 1, last));
    const QTextCharFormat format = styles::cleaned(first.charFormat(), linkColor_);
    {
        OwnChange own(*this);
        cursor.beginEditBlock();
        cursor.insertText(with, format);
        cursor.endEditBlock();
    }
    view_->select(cursor.position(), cursor.position());
    didEdit();
}

void RichTextController::typeset(int position) {
    QTextDocument* doc = document();
    if (!doc) return;
    const QChar typed = doc->characterAt(position);
    // A null character stands for the start of the document and counts as a place for an opening
    // quote.
    const QChar before = position > 0 ? doc->characterAt(position - 1) : QChar();
    QString replacement;
    int from = position;
    if (typed == QLatin1Char('"') || typed == QLatin1Char('\'')) {
        // Opening after a space, a paragraph start or an opening bracket; closing otherwise
        // (the apostrophe in "don't" is a closing single quote).
        const bool opening = before.isNull() || before.isSpace() || before == QChar::ParagraphSeparator ||
                             QStringLiteral("([{\u2018\u201c\u2013\u2014").contains(before);
        // In say "hi" the first quote follows a space and opens; the second follows the letter i
        // and closes.
        if (typed == QLatin1Char('"')) replacement = opening ? QStringLiteral("\u201c") : QStringLiteral("\u201d");
        else replacement = opening ? QStringLiteral("\u2018") : QStringLiteral("\u2019");
    } else if (typed == QLatin1Char('-') && before == QLatin1Char('-')) {
        replacement = QStringLiteral("\u2014");  // two hyphens make a dash
        // Widens the range to both hyphens: in "a--" the second is typed at 2, so offsets 1 to 3
        // are replaced by one dash.
        from = position - 1;
    } else {
        return;
    }
    QTextCursor format(doc);
    // One past the typed character, so the format read is that character's own and the replacement
    // keeps its style.
    format.setPosition(position + 1);
    const QTextCharFormat style = format.charFormat();
    QTextCursor cursor(doc);
    // Keeps this replacement from being taken for another keystroke; contentsChange carries on
    // afterwards and reports a single edit for both.
    OwnChange own(*this);
    cursor.joinPreviousEditBlock();  // undone together with the keystroke
    cursor.setPosition(from);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    cursor.insertText(replacement, style);
    cursor.endEditBlock();
}

}  // namespace nimbra::app

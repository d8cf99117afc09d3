#pragma once
// The model of one composer body. It holds the styled text while no text view exists,
// drives the attached view once there is one, performs every formatting command (bold,
// italic, underline, strike-through, lists, links, clearing), keeps the format state the
// format bar shows, lets an AI reply replace the writer's own text while the quote and
// signature below stay, and turns the text into runs, plain text and the outgoing HTML.
//
// The live document belongs to the text view (a QML TextArea cannot be given another
// one); the controller copies its held text in when a view attaches and the view's text
// back out when it goes, so the writer's last edits survive the view.
//
// Offsets count UTF-16 units. Everything runs on the GUI thread.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextCharFormat>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "composer/TextView.h"
#include "composer/StyledText.h"

class QTextDocument;

namespace nimbra::app {

class SpellChecker;
class SpellHighlighter;

class RichTextController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isBold READ isBold NOTIFY isBoldChanged)
    Q_PROPERTY(bool isItalic READ isItalic NOTIFY isItalicChanged)
    Q_PROPERTY(bool isUnderline READ isUnderline NOTIFY isUnderlineChanged)
    Q_PROPERTY(bool isStrike READ isStrike NOTIFY isStrikeChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)

public:
    enum class Trait { bold, italic };
    enum class Attribute { underline, strike };

    explicit RichTextController(QObject* parent = nullptr);
    ~RichTextController() override;

    bool isBold() const { return isBold_; }
    bool isItalic() const { return isItalic_; }
    bool isUnderline() const { return isUnderline_; }
    bool isStrike() const { return isStrike_; }
    bool isEmpty() const { return isEmpty_; }
    QColor linkColor() const { return linkColor_; }
    void setLinkColor(const QColor& color);

    // ---- the view ----
    // Attaches a view and loads the held text into it (cursor at the start, nothing to undo).
    void attach(std::unique_ptr<TextView> view);
    // Copies the view's text back into the held text and lets the view go.
    void detach();
    Q_INVOKABLE void attachItem(QQuickItem* item, QQuickTextDocument* document);
    Q_INVOKABLE void detachItem(QQuickItem* item);
    bool hasView() const { return view_ && view_->document(); }
    TextView* view() const { return view_.get(); }

    // ---- the text ----
    // The body: the view's text when one is attached, else the held text.
    StyledText attributedText() const;
    // The view's text read for making its runs elsewhere; none without a view.
    std::optional<DocumentSnapshot> snapshot() const;
    // How often the view's whole text was read (runs, plain text or snapshot): the reads
    // whose cost grows with the body, which typing must not pay key by key.
    std::uint64_t wholeReads() const { return wholeReads_; }
    Q_INVOKABLE QString plainText() const;
    // The start of plainText(): whole paragraphs up to at least `length` units, or all of
    // it when shorter. Costs what it reads, however long the body.
    QString plainStart(int length) const;
    // Replaces the whole body; the cursor goes to the start and the undo history is
    // cleared. Does not count as an edit.
    void load(const StyledText& text);
    Q_INVOKABLE void loadPlain(const QString& text);
    // Inserts at the cursor in the base style as if typed; without a view the text goes
    // in front of the held text.
    Q_INVOKABLE void insert(const QString& text);
    // Pastes the clipboard's plain text at the cursor.
    Q_INVOKABLE void pastePlain();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();

    // ---- spelling ----
    // The misspelt word at the position {word, start, end, suggestions}; an empty map when
    // the word there is spelt right (or there is no view or no dictionary).
    Q_INVOKABLE QVariantMap spellingAt(int position) const;
    // Replaces the text between the offsets as if typed (one undo step).
    Q_INVOKABLE void replaceWord(int start, int end, const QString& with);

    // ---- formatting commands (nothing without a view) ----
    void toggle(Trait trait);
    void toggle(Attribute attribute);
    Q_INVOKABLE void toggleBold() { toggle(Trait::bold); }
    Q_INVOKABLE void toggleItalic() { toggle(Trait::italic); }
    Q_INVOKABLE void toggleUnderline() { toggle(Attribute::underline); }
    Q_INVOKABLE void toggleStrike() { toggle(Attribute::strike); }
    Q_INVOKABLE void toggleList(bool numbered);
    // Asks the view's owner for an address (linkRequested); the answer comes to addLink.
    Q_INVOKABLE void insertLink();
    // Links the selection to the address, or inserts the address as a link at the cursor.
    // An address without a scheme becomes a mail or web address; an invalid one does nothing.
    Q_INVOKABLE void addLink(const QString& address);
    Q_INVOKABLE void clearFormatting();

    // ---- replacing the writer's text during an AI reply ----
    void beginReplacing(int keepingFrom);
    // Puts `text` above the kept tail. Text that extends the last one is appended, so a
    // long answer is laid out once, not again with every piece.
    Q_INVOKABLE void replaceStart(const QString& text);
    Q_INVOKABLE void endReplacing();
    bool isReplacing() const { return keptTail_.has_value(); }
    // Replaces the whole body as one step that Undo takes back; the cursor goes to
    // `caret`. Counts as an edit.
    void replaceAsOneStep(const StyledText& text, int caret);

    // ---- output ----
    StyledText runs() const { return attributedText(); }
    Q_INVOKABLE QString html() const;

    // ---- reports from the view ----
    // After every change of the selection or the cursor.
    Q_INVOKABLE void refreshState();
    // After every change of the text by the user.
    void didEdit();

    // Run after every edit of the text and after every streamed replacement.
    std::function<void()> onEdit;

    // The typing attributes: what the next typed character gets.
    QTextCharFormat typingAttributes() const { return typing_; }

signals:
    // After an undo or redo step has changed the text.
    void historyStepped();
    // After the writer changed the text (typing, pasting, a formatting command); not after
    // an undo or redo step, nor after a change the controller makes itself.
    void edited();
    void isBoldChanged();
    void isItalicChanged();
    void isUnderlineChanged();
    void isStrikeChanged();
    void isEmptyChanged();
    void linkColorChanged();
    // The view's owner asks for a link address and answers with addLink.
    void linkRequested(bool hasSelection);

private:
    void toggleStyle(const std::function<bool(const QTextCharFormat&)>& has,
                     const std::function<void(QTextCharFormat&, bool)>& set);
    // A change made by the controller itself, which the view's change watcher lets through.
    class OwnChange {
    public:
        explicit OwnChange(RichTextController& c) : c_(c) { ++c_.ownChanges_; }
        ~OwnChange() { --c_.ownChanges_; }
        OwnChange(const OwnChange&) = delete;
        OwnChange& operator=(const OwnChange&) = delete;

    private:
        RichTextController& c_;
    };

    QTextDocument* document() const { return view_ ? view_->document() : nullptr; }
    void setFlag(bool& flag, bool value, void (RichTextController::*changed)());
    void setEmpty(bool value) { setFlag(isEmpty_, value, &RichTextController::isEmptyChanged); }
    // The format typed text takes at `position`: that of the character before it, or of
    // the first character at the start of a paragraph; a link only between two of its
    // own characters.
    QTextCharFormat formatAt(int position) const;
    void contentsChange(int position, int removed, int added);
    // Flattens text that arrived from outside (paste, drop) to the typing attributes and
    // drops pictures.
    void normalise(int position, int added);
    // Turns a typed straight quote into a curly one and two typed hyphens into a dash.
    void typeset(int position);
    void watch(QTextDocument* document);
    // Marks the misspelt words of the view's document against `checker`.
    void markSpelling(const SpellChecker& checker);

    std::unique_ptr<TextView> view_;
    // Over the view's document while there is one, once the dictionary is read.
    std::unique_ptr<SpellHighlighter> spelling_;
    QMetaObject::Connection watcher_;
    StyledText pending_;
    std::optional<StyledText> keptTail_;
    std::optional<QString> replaced_;  // the text above the kept tail, once replaced
    QTextCharFormat typing_;
    int typingAt_ = 0;  // the selection start the typing attributes belong to
    int ownChanges_ = 0;
    bool undoing_ = false;
    mutable std::uint64_t wholeReads_ = 0;
    QColor linkColor_{0x0a, 0x84, 0xff};
    bool isBold_ = false, isItalic_ = false, isUnderline_ = false, isStrike_ = false;
    bool isEmpty_ = true;
};

}  // namespace nimbra::app

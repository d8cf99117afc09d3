/*
 * Tells whether a key press edits text, by comparing it with Qt's standard editing keys as the
 * desktop binds them. The answer depends on the press alone, not on the focus. The router's
 * routeOf asks only about keys held with Ctrl, Alt or Meta, while a page's field has or may have
 * the focus; a yes sends the key to the page ahead of the window's commands.
 */
#include "keys/EditingKeys.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <array>

namespace nimbra::app {

bool isEditingKey(const QKeyEvent& key) {
    // By the desktop's own bindings: a word is deleted with Ctrl+Backspace on one desktop,
    // with Alt+Backspace on another.
    static constexpr std::array editing{
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste,
        QKeySequence::SelectAll, QKeySequence::Deselect, QKeySequence::Delete, QKeySequence::Backspace,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord, QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine, QKeySequence::MoveToNextChar, QKeySequence::MoveToPreviousChar,
        QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord, QKeySequence::MoveToNextLine,
        QKeySequence::MoveToPreviousLine, QKeySequence::MoveToNextPage, QKeySequence::MoveToPreviousPage,
        QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine, QKeySequence::MoveToStartOfBlock,
        QKeySequence::MoveToEndOfBlock, QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectNextChar, QKeySequence::SelectPreviousChar, QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord, QKeySequence::SelectNextLine, QKeySequence::SelectPreviousLine,
        QKeySequence::SelectNextPage, QKeySequence::SelectPreviousPage, QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfBlock, QKeySequence::SelectEndOfBlock,
        QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument, QKeySequence::InsertParagraphSeparator,
        QKeySequence::InsertLineSeparator, QKeySequence::Bold, QKeySequence::Italic, QKeySequence::Underline,
    };
    // One standard key may have several bindings; a match with any is enough, so Ctrl+C counts
    // through Copy.
    for (const QKeySequence::StandardKey standard : editing)
        if (key.matches(standard)) return true;
    // A plain letter ends here too, as no standard key is bound to one.
    return false;
}

}  // namespace nimbra::app

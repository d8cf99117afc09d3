#pragma once
// The keys a text field edits with: typing, deleting, moving the caret, selecting,
// copying and pasting, undoing. A field of a mail's page keeps these, also held with Ctrl
// (Ctrl+Backspace deletes a word there); every other key held with Ctrl or Alt is a
// command of the window first.
class QKeyEvent;

namespace nimbra::app {

bool isEditingKey(const QKeyEvent& key);

}  // namespace nimbra::app

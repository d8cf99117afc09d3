#pragma once
// A text view over a bare document, with a cursor that behaves as the text area's own: it
// follows edits, and typed text takes the format of the character before it. A composer's
// body without a window.
#include <QTextCursor>
#include <QTextDocument>

#include "composer/TextView.h"

namespace nimbra::app::testing {

struct DocumentView : TextView {
    QTextDocument doc;
    QTextCursor cursor{&doc};
    bool editable = true;
    int focusCount = 0;

    QTextDocument* document() const override { return const_cast<QTextDocument*>(&doc); }
    int selectionStart() const override { return cursor.selectionStart(); }
    int selectionEnd() const override { return cursor.selectionEnd(); }
    void select(int start, int end) override {
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
    }
    bool isEditable() const override { return editable; }
    void focus() override { ++focusCount; }
    void type(const QString& text) { cursor.insertText(text); }
};

}  // namespace nimbra::app::testing

#pragma once
// A text view over a bare document, with a cursor that follows edits: a composer's body
// without a window.
#include <QTextCursor>
#include <QTextDocument>

#include "composer/TextView.h"

namespace nimbra::app::testing {

struct DocumentView : TextView {
    QTextDocument doc;
    QTextCursor cursor{&doc};
    QTextDocument* document() const override { return const_cast<QTextDocument*>(&doc); }
    int selectionStart() const override { return cursor.selectionStart(); }
    int selectionEnd() const override { return cursor.selectionEnd(); }
    void select(int start, int end) override {
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
    }
    bool isEditable() const override { return true; }
    void focus() override {}
};

}  // namespace nimbra::app::testing

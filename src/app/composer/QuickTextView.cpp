#include "composer/QuickTextView.h"

#include <QQuickWindow>

namespace nimbra::app {

QuickTextView::QuickTextView(QQuickItem* item, QQuickTextDocument* document) : item_(item), document_(document) {
    // The text area draws only the lines in sight of its scrolled view when it watches the
    // view, which it does by itself only for a long text given as its `text`. The body is
    // written into its document instead: without this, each key in a long body would lay
    // out and draw every line of it again.
    if (item_) item_->setFlag(QQuickItem::ItemObservesViewport);
}

QTextDocument* QuickTextView::document() const { return document_ ? document_->textDocument() : nullptr; }
int QuickTextView::selectionStart() const { return item_ ? item_->property("selectionStart").toInt() : 0; }
int QuickTextView::selectionEnd() const { return item_ ? item_->property("selectionEnd").toInt() : 0; }

void QuickTextView::select(int start, int end) {
    if (!item_) return;
    QMetaObject::invokeMethod(item_, "select", Q_ARG(int, start), Q_ARG(int, end));
}

bool QuickTextView::isEditable() const { return item_ && !item_->property("readOnly").toBool(); }

void QuickTextView::focus() {
    if (item_) item_->forceActiveFocus();
}

bool QuickTextView::popupHasKeys() const {
    QQuickWindow* window = item_ ? item_->window() : nullptr;
    // An open popup draws in the window's overlay layer.
    for (QQuickItem* at = window ? window->activeFocusItem() : nullptr; at; at = at->parentItem())
        if (at->inherits("QQuickOverlay")) return true;
    return false;
}

void QuickTextView::afterDrawn(QObject* context, std::function<void()> then) {
    QQuickWindow* window = item_ ? item_->window() : nullptr;
    if (!window || !window->isVisible()) {
        then();
        return;
    }
    // A window that never draws (never exposed) runs it after the limit all the same.
    if (!drawn_) drawn_ = std::make_unique<AfterNextFrame>();
    drawn_->setWindow(window);
    drawn_->run([context = QPointer<QObject>(context), then = std::move(then)] {
        if (context) then();
    });
}

}  // namespace nimbra::app

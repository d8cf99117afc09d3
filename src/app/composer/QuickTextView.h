#pragma once
// The QML text area of the composer body as a TextView.
#include <QPointer>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <memory>

#include "composer/TextView.h"
#include "kit/AfterNextFrame.h"

namespace nimbra::app {

class QuickTextView : public TextView {
public:
    // `item` is a TextEdit or TextArea; `document` its textDocument.
    QuickTextView(QQuickItem* item, QQuickTextDocument* document);

    QTextDocument* document() const override;
    int selectionStart() const override;
    int selectionEnd() const override;
    void select(int start, int end) override;
    bool isEditable() const override;
    void focus() override;
    bool popupHasKeys() const override;
    void afterDrawn(QObject* context, std::function<void()> then) override;

    QQuickItem* item() const { return item_; }

private:
    QPointer<QQuickItem> item_;
    QPointer<QQuickTextDocument> document_;
    std::unique_ptr<AfterNextFrame> drawn_;  // made when first asked for
};

}  // namespace nimbra::app

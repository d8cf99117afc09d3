#pragma once
// The focus never stays on a hidden item. A pane that closes, a section that is left or a
// popup that goes keeps its focused field unless told: the window's keys would keep going
// to a field nobody sees, and Return would act in it. Whichever item of the app's windows
// takes the focus is watched, and once it is hidden, the window takes the focus back.
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QQuickItem;

namespace nimbra::app {

class HiddenFocus final : public QObject {
public:
    explicit HiddenFocus(QObject* parent = nullptr);
    ~HiddenFocus() override;
    HiddenFocus(const HiddenFocus&) = delete;
    HiddenFocus& operator=(const HiddenFocus&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QQuickItem* item);
    // Once the events of the moment are done: the item that went may have given the
    // focus on by itself meanwhile, as a popup that closes does.
    void check();

    QPointer<QQuickItem> focused_;
    QMetaObject::Connection hides_;
};

}  // namespace nimbra::app

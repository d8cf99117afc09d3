#pragma once
// The window of the notch panel: a frameless, always-on-top tool window of 520 by 360
// points hung from the top edge of the primary screen, centred, holding NotchView. This
// desktop has no camera notch, so the card hangs 6 points below the top of the screen's
// available area with rounded top corners. Made on first use and kept; each presentation
// only places it again and shows it. Only the card's rectangle takes the pointer, so the
// transparent rest of the panel never blocks the windows under it.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/Message.h"

class QQuickView;

namespace nimbra::app {

class AppModel;
struct AppModelEnvironment;
class NotchCenter;

class NotchPanel : public QObject {
    Q_OBJECT

public:
    static constexpr int width = 520;
    static constexpr int height = 360;
    static constexpr int belowTop = 6;  // the gap under the top of the available area

    explicit NotchPanel(NotchCenter& center, QObject* parent = nullptr);
    ~NotchPanel() override;

    // Creates the window when needed, places it and shows it without taking the focus.
    void present();
    void orderOut();
    // The window once made (for tests), else null.
    QQuickView* window() const { return window_.get(); }

    // Where the panel goes on a screen whose available area is `available` and whose
    // whole area is `screen`: centred across the screen, hanging from the available top.
    static QRect frame(const QRect& screen, const QRect& available);

private slots:
    // Only the card takes the pointer.
    void updateMask();

private:
    void place();

    NotchCenter& center_;
    std::unique_ptr<QQuickView> window_;
};

// Activates the app and raises the first window whose object name begins with "main".
void bringMainWindowToFront();

// Points the model's notch hooks at the application's panel; `model` is filled in by the
// caller once the model is made (the hooks do nothing until then and after it is gone).
void connectNotch(AppModelEnvironment& environment, std::shared_ptr<QPointer<AppModel>> model);

}  // namespace nimbra::app

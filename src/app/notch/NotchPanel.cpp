/*
 * Gives the notch center its real window and its links to the desktop: the QML card in a Qt Quick
 * view, the clipboard, the sound player and the main window. The center reaches the panel only
 * through the functions stored in its environment, and the app model reaches the center through
 * two hooks. Presenting builds the view the first time, then places, masks and shows it again on
 * each call. Ordering out merely hides it, so the loaded QML is kept for the next card.
 */
#include "notch/NotchPanel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QRegion>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include "model/AppModel.h"
#include "model/AppModelEnvironment.h"
#include "notch/NotchCenter.h"

namespace nimbra::app {

namespace {

// The desktop's new-mail sound through the freedesktop sound theme; nothing when the
// player is not installed.
void playNewMailSound() {
    const QString player = QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play"));
    if (player.isEmpty()) return;
    // Started detached, so the caller does not wait for the sound to end.
    QProcess::startDetached(player, {QStringLiteral("--id=message-new-instant")});
}

}  // namespace

NotchPanel::NotchPanel(NotchCenter& center, QObject* parent) : QObject(parent), center_(center) {}

NotchPanel::~NotchPanel() = default;

QRect NotchPanel::frame(const QRect& screen, const QRect& available) {
    // QRect::center() rounds down: on a screen 1920 wide starting at 0 it gives 959, so adding 1
    // and taking off 260 puts the left edge at 700 and leaves 700 free on the right.
    return {screen.center().x() + 1 - width / 2, available.top() + belowTop, width, height};
}

void NotchPanel::present() {
    if (!window_) {
        window_ = std::make_unique<QQuickView>();
        window_->setObjectName(QStringLiteral("notchPanel"));
        window_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        // Shown over other windows without taking the focus from them; a click on the
        // reply field still activates it for typing.
        window_->setProperty("_q_showWithoutActivating", true);
        window_->setColor(Qt::transparent);
        window_->setResizeMode(QQuickView::SizeViewToRootObject);
        window_->engine()->addImportPath(QStringLiteral("qrc:/"));
        // Must come before setSource(), which creates the root object that receives these values.
        window_->setInitialProperties({{QStringLiteral("center"), QVariant::fromValue<QObject*>(&center_)},
                                       {QStringLiteral("notchHeight"), 0.0},
                                       {QStringLiteral("hasNotch"), false}});
        window_->setSource(QUrl(QStringLiteral("qrc:/Tandor/notch/NotchView.qml")));
        if (QQuickItem* root = window_->rootObject()) {
            // The slot is looked up by its text, so renaming updateMask() without changing this
            // string still compiles but breaks the connection.
            const int slot = metaObject()->indexOfSlot("updateMask()");
            QQmlProperty(root, QStringLiteral("cardRect")).connectNotifySignal(this, slot);
        }
    }
    place();
    // The notify signal reports later changes only, so the mask for the present card is set here.
    updateMask();
    window_->show();
    window_->raise();
}

void NotchPanel::orderOut() {
    if (window_) window_->hide();
}

void NotchPanel::place() {
    // The primary screen, else the first; with none the panel stays where it is.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().front();
    if (!screen) return;
    window_->setGeometry(frame(screen->geometry(), screen->availableGeometry()));
}

void NotchPanel::updateMask() {
    // Headless platforms have no window masks.
    static const bool masks = !QGuiApplication::platformName().startsWith(QStringLiteral("offscreen")) &&
                              !QGuiApplication::platformName().startsWith(QStringLiteral("minimal"));
    if (!masks || !window_ || !window_->rootObject()) return;
    // toAlignedRect() widens to whole points: an edge at 10.4 moves out to 10 and one at 200.6 to
    // 201, so no part of the card is cut off.
    const QRectF card = window_->rootObject()->property("cardRect").toRectF();
    // An empty mask would mean no mask at all: keep one point while no card shows.
    window_->setMask(card.isEmpty() ? QRegion(0, 0, 1, 1) : QRegion(card.toAlignedRect()));
}

void bringMainWindowToFront() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->objectName().startsWith(QStringLiteral("main"))) {
            window->show();
            window->raise();
            window->requestActivate();
            return;
        }
}

NotchCenter& NotchCenter::shared() {
    static NotchPanel* panel = nullptr;
    static NotchCenter* center = [] {
        NotchEnvironment environment;
        // Only the variable's presence counts; an empty value also makes the center quiet.
        environment.quiet = qEnvironmentVariableIsSet("NIMBRA_DATA_DIR");
        // The lambdas read the static pointer when called, not now, which lets the center be built
        // before the panel that needs a reference to it.
        environment.present = [] { panel->present(); };
        environment.orderOut = [] { panel->orderOut(); };
        environment.bringMainToFront = bringMainWindowToFront;
        environment.copy = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
        environment.playSound = playNewMailSound;
        auto* made = new NotchCenter(std::move(environment), QCoreApplication::instance());
        panel = new NotchPanel(*made, made);
        return made;
    }();
    return *center;
}

void connectNotch(AppModelEnvironment& environment, std::shared_ptr<QPointer<AppModel>> model) {
    environment.notchShow = [model](const std::vector<MessageSummary>& messages) {
        // The empty set reports that no message was taken over.
        return *model ? NotchCenter::shared().show(messages, **model, false) : std::set<std::int64_t>{};
    };
    environment.notchShowBrief = [model](const std::string& brief) {
        if (*model) NotchCenter::shared().showBrief(brief, **model);
    };
}

}  // namespace nimbra::app

// The key-down monitor of the main window: key presses in a window whose object name
// begins with "main" are offered to handleKey() before anything else sees them.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include "model/AppModel.h"

namespace nimbra::app {

void AppModel::installKeyMonitor() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(this);
    keyMonitor_ = true;
}

bool AppModel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* window = qobject_cast<QWindow*>(watched);
    if (!window || !window->objectName().startsWith(QStringLiteral("main"))) return false;
    return handleKey(static_cast<QKeyEvent*>(event));
}

bool AppModel::handleKey(QKeyEvent*) {
    // The single-key shortcuts are not bound yet: every key goes on to the window.
    return false;
}

}  // namespace nimbra::app

#pragma once
// Gives the keys back to the window from QML, where a click on something that takes no
// focus of its own must still take it from a field: a mailbox opened from the sidebar
// puts the keys in its list, not in the Ask field still shown beside it.
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace nimbra::app {

class WindowKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    // The window of `item` takes the keys: the item that has them lets go (focusWindow).
    Q_INVOKABLE static void giveToWindow(QQuickItem* item);
};

}  // namespace nimbra::app

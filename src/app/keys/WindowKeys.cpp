#include "keys/WindowKeys.h"

#include <QQuickItem>
#include <QQuickWindow>

#include "keys/WindowFocus.h"

namespace nimbra::app {

void WindowKeys::giveToWindow(QQuickItem* item) {
    if (QQuickWindow* window = item ? item->window() : nullptr) focusWindow(*window);
}

}  // namespace nimbra::app

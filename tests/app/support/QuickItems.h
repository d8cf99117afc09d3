#pragma once
// Walking what a Qt Quick window draws, for tests that find items by name or read texts.
#include <QQuickItem>
#include <QQuickWindow>
#include <vector>

namespace nimbra::app::testing {

// The item and everything below it in the visual tree (list rows and popups included).
inline void collect(QQuickItem* item, std::vector<QQuickItem*>& out) {
    out.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child, out);
}

// Every item drawn in the window, from its topmost item down.
inline std::vector<QQuickItem*> items(QQuickWindow* window) {
    std::vector<QQuickItem*> out;
    QQuickItem* top = window->contentItem();
    while (top->parentItem()) top = top->parentItem();
    collect(top, out);
    return out;
}

}  // namespace nimbra::app::testing

/*
 * Finds the drawn file dialogs by walking the item tree under the window's overlay, then recolours
 * their parts or reports whether a file list is visible. Items are recognised by object name or
 * class name and changed through properties, so a name that no longer matches leaves the colours
 * as they were.
 */
#include "theme/DrawnFileDialogs.h"

#include <QColor>
#include <algorithm>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

namespace nimbra::app {
namespace {

QColor paletteColor(const QQuickItem& item, const char* role) {
    const auto* palette = item.property("palette").value<QObject*>();
    return palette ? palette->property(role).value<QColor>() : QColor();
}

void mend(QQuickItem& item) {
    if (item.objectName() == QLatin1String("fileDialogListView")) {
        // Takes the text colour from the list's own palette.
        if (auto* palette = item.property("palette").value<QObject*>())
            palette->setProperty("highlightedText", palette->property("text"));
    } else if (item.inherits("QQuickFolderBreadcrumbBar")) {
        if (auto* bar = item.property("background").value<QQuickItem*>())
            bar->setProperty("color", paletteColor(item, "base"));
    }
    // Goes on below a mended item too, so several dialogs in one overlay are all reached.
    for (QQuickItem* child : item.childItems()) mend(*child);
}

bool holdsFileList(const QQuickItem& item) {
    // A closed dialog may keep its items, so being found is not enough: the list must be visible.
    if (item.objectName() == QLatin1String("fileDialogListView")) return item.isVisible();
    const auto children = item.childItems();
    return std::any_of(children.begin(), children.end(), [](const QQuickItem* child) { return holdsFileList(*child); });
}

QQuickItem* overlay(QQuickWindow& window) {
    // Dialogs are drawn in the window's overlay, a child of its root item.
    if (!window.contentItem()) return nullptr;
    for (QQuickItem* layer : window.contentItem()->childItems())
        if (layer->inherits("QQuickOverlay")) return layer;
    return nullptr;
}

}  // namespace

void mendDrawnFileDialogs(QQuickWindow& window) {
    if (QQuickItem* layer = overlay(window)) mend(*layer);
}

bool drawnFileDialogShown(QQuickWindow& window) {
    QQuickItem* layer = overlay(window);
    return layer && holdsFileList(*layer);
}

}  // namespace nimbra::app

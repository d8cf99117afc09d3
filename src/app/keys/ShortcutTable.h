#pragma once
// The one table of keyboard shortcuts shown to users: by the shortcuts sheet of the main
// window and by the settings window. It documents keys; the keys are handled elsewhere.
// Keys are kept in Qt's portable form and shown through `shortcutLabel`.
#include <QKeyCombination>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <string>
#include <vector>

namespace nimbra::app {

struct ShortcutRow {
    std::vector<std::string> keys;  // the alternatives, each in portable form ("Ctrl+N")
    std::string action;
    // The text of the row's key cap: the alternatives' labels, two spaces apart.
    std::string label() const;
    friend bool operator==(const ShortcutRow&, const ShortcutRow&) = default;
};

struct ShortcutGroup {
    std::string title;
    std::vector<ShortcutRow> rows;
    friend bool operator==(const ShortcutGroup&, const ShortcutGroup&) = default;
};

const std::vector<ShortcutGroup>& shortcutGroups();

// The key is one the table shows held with Ctrl, Alt or Meta (Ctrl+K, Ctrl+N…): it works
// from every field of the main window, ahead of what a text field does with it itself.
bool isHeldShortcut(QKeyCombination key);

class ShortcutTable : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Shortcuts)
    QML_SINGLETON
    // [{title, rows: [{keys, action}]}], `keys` being the key cap's text
    Q_PROPERTY(QVariantList groups READ groups CONSTANT)

public:
    using QObject::QObject;
    QVariantList groups() const;
    // The label of a shortcut in portable form ("Ctrl+K"), for every key cap, tool tip
    // and menu item; "" for none.
    Q_INVOKABLE QString label(const QString& portable) const;
};

}  // namespace nimbra::app

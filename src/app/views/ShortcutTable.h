#pragma once
// The one table of keyboard shortcuts shown to users: by the shortcuts sheet of the main
// window and by the settings window. It documents keys; the keys are handled elsewhere.
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <string>
#include <vector>

namespace nimbra::app {

struct ShortcutRow {
    std::string keys;  // one key cap; alternatives separated by two spaces
    std::string action;
    friend bool operator==(const ShortcutRow&, const ShortcutRow&) = default;
};

struct ShortcutGroup {
    std::string title;
    std::vector<ShortcutRow> rows;
    friend bool operator==(const ShortcutGroup&, const ShortcutGroup&) = default;
};

const std::vector<ShortcutGroup>& shortcutGroups();

class ShortcutTable : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Shortcuts)
    QML_SINGLETON
    // [{title, rows: [{keys, action}]}]
    Q_PROPERTY(QVariantList groups READ groups CONSTANT)

public:
    using QObject::QObject;
    QVariantList groups() const;
};

}  // namespace nimbra::app

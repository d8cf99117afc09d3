#include "keys/ShortcutTable.h"

#include <QKeySequence>

#include "keys/ShortcutLabel.h"

namespace nimbra::app {

const std::vector<ShortcutGroup>& shortcutGroups() {
    static const std::vector<ShortcutGroup> groups{
        {"Move around",
         {{{"J", "Down"}, "Next conversation"},
          {{"K", "Up"}, "Previous conversation"},
          {{"Esc"}, "Close the conversation"},
          {{"1", "2"}, "Important and Other"},
          {{"Ctrl+K", "/"}, "Search, commands and questions"}}},
        {"Act on a conversation",
         {{{"E"}, "Archive"},
          {{"#", "Backspace"}, "Move to Trash"},
          {{"H"}, "Snooze"},
          {{"S"}, "Star"},
          {{"U"}, "Mark read or unread"},
          {{"!"}, "Mark as spam"},
          {{"Z"}, "Undo"}}},
        {"Write",
         {{{"C", "Ctrl+N"}, "New message"},
          {{"R"}, "Reply"},
          {{"A"}, "Reply all"},
          {{"F"}, "Forward"},
          {{"Ctrl+Return"}, "Send"}}},
        {"Assistant",
         {{{"T"}, "Summarize the conversation"},
          {{"X"}, "Expand the email to the full window"},
          {{"?"}, "Show this sheet"}}},
    };
    return groups;
}

bool isHeldShortcut(QKeyCombination key) {
    constexpr auto held = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (!(key.keyboardModifiers() & held)) return false;
    for (const ShortcutGroup& group : shortcutGroups())
        for (const ShortcutRow& row : group.rows)
            for (const std::string& keys : row.keys) {
                const QKeySequence sequence = QKeySequence::fromString(QString::fromStdString(keys), QKeySequence::PortableText);
                if (sequence.count() == 1 && sequence[0] == key) return true;
            }
    return false;
}

std::string ShortcutRow::label() const {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : "  ") + shortcutLabel(key);
    return text;
}

QVariantList ShortcutTable::groups() const {
    QVariantList list;
    for (const ShortcutGroup& group : shortcutGroups()) {
        QVariantList rows;
        for (const ShortcutRow& row : group.rows)
            rows.append(QVariantMap{{QStringLiteral("keys"), QString::fromStdString(row.label())},
                                    {QStringLiteral("action"), QString::fromStdString(row.action)}});
        list.append(QVariantMap{{QStringLiteral("title"), QString::fromStdString(group.title)},
                                {QStringLiteral("rows"), rows}});
    }
    return list;
}

QString ShortcutTable::label(const QString& portable) const { return shortcutLabel(portable); }

}  // namespace nimbra::app

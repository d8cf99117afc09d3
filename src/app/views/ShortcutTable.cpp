/*
 * Holds the list of shortcuts as plain C++ data and turns it into nested lists and maps that QML
 * can read. Both forms keep the order written here, which is the order of the groups and rows.
 */
#include "views/ShortcutTable.h"

namespace nimbra::app {

const std::vector<ShortcutGroup>& shortcutGroups() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<ShortcutGroup> groups{
        {"Move around",
         {{"J  \u2193", "Next conversation"},
          {"K  \u2191", "Previous conversation"},
          {"Esc", "Close the conversation"},
          {"1  2", "Important and Other"},
          {"\u2318K  /", "Search, commands and questions"}}},
        {"Act on a conversation",
         {{"E", "Archive"},
          {"#  \u232B", "Move to Trash"},
          {"H", "Snooze"},
          {"S", "Star"},
          {"U", "Mark read or unread"},
          {"!", "Mark as spam"},
          {"Z", "Undo"}}},
        {"Write",
         {{"C  \u2318N", "New message"},
          {"R", "Reply"},
          {"A", "Reply all"},
          {"F", "Forward"},
          {"\u2318\u21A9", "Send"}}},
        {"Assistant",
         {{"T", "Summarize the conversation"},
          {"X", "Expand the email to the full window"},
          {"?", "Show this sheet"}}},
    };
    return groups;
}

// Makes a new list at each call. QML is told that the property is constant, which holds as long as
// the table does not change while running.
QVariantList ShortcutTable::groups() const {
    QVariantList list;
    for (const ShortcutGroup& group : shortcutGroups()) {
        QVariantList rows;
        for (const ShortcutRow& row : group.rows)
            rows.append(QVariantMap{{QStringLiteral("keys"), QString::fromStdString(row.keys)},
                                    {QStringLiteral("action"), QString::fromStdString(row.action)}});
        // The names "title", "rows", "keys" and "action" are what QML looks up, so a change here
        // needs the same change there.
        list.append(QVariantMap{{QStringLiteral("title"), QString::fromStdString(group.title)},
                                {QStringLiteral("rows"), rows}});
    }
    return list;
}

}  // namespace nimbra::app

/*
 * Gives QML access to the lookups for tags, swipe actions and providers, converting between Qt and
 * standard strings.
 */
#include "list/MailViews.h"

#include "list/RowTexts.h"
#include "list/SwipeActions.h"
#include "model/Account.h"

namespace nimbra::app {

// The namespace is spelled out because the plain name would find this method itself.
QColor MailViews::tagColor(const QString& tag) const { return app::tagColor(tag.toStdString()); }

QVariantList MailViews::swipeChoices() const {
    QVariantList list;
    // An icon depends on the conversation it acts on, so the pickers use a made-up one with one
    // unread message.
    ThreadSummary unflaggedUnread;
    unflaggedUnread.unreadCount = 1;
    for (SwipeAction action : allSwipeActions)
        list.append(QVariantMap{{QStringLiteral("action"), QString::fromStdString(rawValue(action))},
                                {QStringLiteral("title"), QString::fromStdString(pickerTitle(action))},
                                {QStringLiteral("icon"), QString::fromStdString(icon(action, unflaggedUnread))},
                                {QStringLiteral("color"), color(action)}});
    return list;
}

QString MailViews::providerTitle(const QString& provider) const {
    // A raw value that is not known gets the title of Provider::other.
    const auto known = fromRawValue<Provider>(provider.toStdString());
    return QString::fromStdString(title(known.value_or(Provider::other)));
}

}  // namespace nimbra::app

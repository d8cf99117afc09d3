/*
 * Serves the messages held here to QML by role, turning core values into Qt ones as each is read.
 * A new list goes through the keyed row replacement of the base class, which tells the views which
 * rows went, moved, came or changed.
 */
#include "model/MessageListModel.h"

#include <QStringList>

#include "model/QtValues.h"

namespace nimbra::app {

namespace {
// Recipients as the reader names them: each by name, or by address when it has none.
QString names(const std::vector<Address>& addresses) {
    QStringList parts;
    for (const auto& a : addresses) parts << qs(a.name.empty() ? a.email : a.name);
    return parts.join(QStringLiteral(", "));
}
}  // namespace

// The list is flat: a valid parent is a row, and rows have no children.
int MessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(messages_.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    // The row is checked before the cast below, where a negative one would become a huge index.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const MessageSummary& m = messages_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case IdRole: return qint64(m.id);
        case SubjectRole: return qs(m.subject);
        case FromNameRole: return qs(m.from.name);
        case FromEmailRole: return qs(m.from.email);
        case ToRole: return names(m.to);
        case CcRole: return names(m.cc);
        case DateRole: return qDate(m.date);
        case SeenRole: return m.seen;
        case FlaggedRole: return m.flagged;
        case SnippetRole: return qs(m.snippet);
        case FolderRoleRole: return qs(rawValue(m.folderRole));
        case HasAttachmentsRole: return m.hasAttachments;
        default: return {};
    }
}

// QML finds the roles by these texts, so a renamed one breaks its bindings without a compile
// error.
QHash<int, QByteArray> MessageListModel::roleNames() const {
    return {{IdRole, "messageID"},   {SubjectRole, "subject"},  {FromNameRole, "fromName"},
            {FromEmailRole, "fromEmail"}, {ToRole, "to"},        {CcRole, "cc"},
            {DateRole, "date"},      {SeenRole, "seen"},        {FlaggedRole, "flagged"},
            {SnippetRole, "snippet"}, {FolderRoleRole, "folderRole"}, {HasAttachmentsRole, "hasAttachments"}};
}

void MessageListModel::setMessages(const std::vector<MessageSummary>& messages) {
    // Going from ids 1, 2, 3 to 2, 3, 4 removes row 0 and inserts one row at 2; the two kept rows
    // are redrawn only if they differ.
    replaceRows(messages_, messages, [](const MessageSummary& m) { return m.id; });
}

}  // namespace nimbra::app

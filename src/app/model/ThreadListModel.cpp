/*
 * Serves thread summaries to QML by role, converting each value when a view asks for it. The rows
 * change through the base class's keyed replacement, so a thread that is in both the old and the
 * new list keeps its row while its values are updated.
 */
#include "model/ThreadListModel.h"

#include <QDateTime>

#include "model/QtValues.h"

namespace nimbra::app {

int ThreadListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(threads_.size());
}

QVariant ThreadListModel::data(const QModelIndex& index, int role) const {
    // A stale or foreign index yields an invalid value instead of reading past the rows.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const ThreadSummary& t = threads_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case IdRole: return qs(t.id());
        case AccountIDRole: return qs(t.accountID);
        case ThreadKeyRole: return qs(t.threadKey);
        case SubjectRole: return qs(t.subject);
        case FromNameRole: return qs(t.from.name);
        case FromEmailRole: return qs(t.from.email);
        case SnippetRole: return qs(t.snippet);
        case DateRole: return qDate(t.date);
        case MessageCountRole: return qint64(t.messageCount);
        case UnreadCountRole: return qint64(t.unreadCount);
        case FlaggedRole: return t.flagged;
        case HasAttachmentsRole: return t.hasAttachments;
        // Triage is optional: without it the label and reason are null strings and the tags an
        // empty list, so a delegate gets the same types either way.
        case TriageLabelRole: return t.triage ? qs(rawValue(t.triage->label)) : QString();
        case TriageReasonRole: return t.triage ? qs(t.triage->reason) : QString();
        case TriageTagsRole: {
            QStringList tags;
            if (t.triage)
                for (const std::string& tag : t.triage->tags) tags.append(qs(tag));
            return tags;
        }
        default: return {};
    }
}

// A role missing here cannot be reached by name from QML, even if data() handles it.
QHash<int, QByteArray> ThreadListModel::roleNames() const {
    return {{IdRole, "threadID"},         {AccountIDRole, "accountID"},   {ThreadKeyRole, "threadKey"},
            {SubjectRole, "subject"},     {FromNameRole, "fromName"},     {FromEmailRole, "fromEmail"},
            {SnippetRole, "snippet"},     {DateRole, "date"},             {MessageCountRole, "messageCount"},
            {UnreadCountRole, "unreadCount"}, {FlaggedRole, "flagged"},   {HasAttachmentsRole, "hasAttachments"},
            {TriageLabelRole, "triageLabel"}, {TriageReasonRole, "triageReason"},
            {TriageTagsRole, "triageTags"}};
}

void ThreadListModel::setThreads(const std::vector<ThreadSummary>& threads) {
    // When the last of A, B, C comes first, the view sees a single move from row 2 to row 0, then
    // a redraw of that row if its summary changed.
    replaceRows(threads_, threads, [](const ThreadSummary& t) { return t.id(); });
}

}  // namespace nimbra::app

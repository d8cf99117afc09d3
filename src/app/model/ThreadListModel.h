#pragma once
// The rows of the thread list as QML reads them. Mail-derived texts are plain text.
#include <QAbstractListModel>
#include <vector>

#include "model/Thread.h"

namespace nimbra::app {

class ThreadListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        AccountIDRole,
        ThreadKeyRole,
        SubjectRole,
        FromNameRole,
        FromEmailRole,
        SnippetRole,
        DateRole,
        MessageCountRole,
        UnreadCountRole,
        FlaggedRole,
        HasAttachmentsRole,
        TriageLabelRole,
        TriageReasonRole,
        TriageTagsRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<ThreadSummary>& threads() const { return threads_; }
    // Rows whose ids keep their order are updated in place; otherwise the model resets.
    void setThreads(const std::vector<ThreadSummary>& threads);

private:
    std::vector<ThreadSummary> threads_;
};

}  // namespace nimbra::app

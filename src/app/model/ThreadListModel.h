#pragma once
// The rows of the thread list as QML reads them. Mail-derived texts are plain text.
#include <vector>

#include "model/KeyedListModel.h"
#include "model/Thread.h"

namespace nimbra::app {

class ThreadListModel final : public KeyedListModel {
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

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<ThreadSummary>& threads() const { return threads_; }
    // Rows are kept by thread id: a view keeps its place, selection and open menus.
    void setThreads(const std::vector<ThreadSummary>& threads);

private:
    std::vector<ThreadSummary> threads_;
};

}  // namespace nimbra::app

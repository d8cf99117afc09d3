#pragma once
// The messages of the open conversation as QML reads them, oldest first.
#include <QAbstractListModel>
#include <vector>

#include "model/Message.h"

namespace nimbra::app {

class MessageListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        SubjectRole,
        FromNameRole,
        FromEmailRole,
        ToRole,
        CcRole,
        DateRole,
        SeenRole,
        FlaggedRole,
        SnippetRole,
        FolderRoleRole,
        HasAttachmentsRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setMessages(const std::vector<MessageSummary>& messages);

private:
    std::vector<MessageSummary> messages_;
};

}  // namespace nimbra::app

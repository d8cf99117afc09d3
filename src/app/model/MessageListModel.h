#pragma once
// The messages of the open conversation as QML reads them, oldest first.
#include <vector>

#include "model/KeyedListModel.h"
#include "model/Message.h"

namespace nimbra::app {

class MessageListModel final : public KeyedListModel {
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

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Messages are kept by id: a flag change redraws a card, it does not rebuild it.
    void setMessages(const std::vector<MessageSummary>& messages);

private:
    std::vector<MessageSummary> messages_;
};

}  // namespace nimbra::app

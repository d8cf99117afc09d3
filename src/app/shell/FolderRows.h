#pragma once
// The sidebar's folder rows as a list model: a view makes delegates only for the rows in
// sight, and each row's texts are made when the view asks for them, so an account of
// tens of thousands of folders costs a few rows' worth of items.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/FolderList.h"
#include "model/KeyedListModel.h"

namespace nimbra::app {

class FolderRows final : public KeyedListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // `head` and `tail` split the name where it starts to differ from its neighbours'.
    enum Role { IdRole = Qt::UserRole + 1, NameRole, HeadRole, TailRole };

    using KeyedListModel::KeyedListModel;

    int count() const { return int(rows_.size()); }
    // `shown` points into `list`.
    void setRows(std::shared_ptr<const FolderList> list, const FolderList::Rows& shown);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    QString name(int row) const;
    QString id(int row) const;

signals:
    void countChanged();

private:
    struct Row {
        std::int64_t id = 0;
        const Folder* folder = nullptr;  // in list_
        std::size_t cut = 0;             // byte of the name where the tail begins
        friend bool operator==(const Row& a, const Row& b) {
            return a.id == b.id && a.cut == b.cut && a.folder->name == b.folder->name;
        }
    };
    std::shared_ptr<const FolderList> list_;
    std::vector<Row> rows_;
};

}  // namespace nimbra::app

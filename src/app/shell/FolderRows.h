#pragma once
// The sidebar's folder rows as a list model: a view makes delegates only for the rows in
// sight, and each row's texts are made when the view asks for them, so an account of
// tens of thousands of folders costs a few rows' worth of items. A short list changes row
// by row, so the view keeps its rows; a long one is read straight from the folder list and
// replaced in one step, so the GUI thread's work for a new list never grows with its length.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "shell/FolderList.h"
#include "model/KeyedListModel.h"

namespace nimbra::app {

class FolderRows final : public KeyedListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // `head` and `tail` split the name where it starts to differ from its neighbours';
    // `accountHead` and `account` split the name of the folder's account the same way, where
    // rows of several accounts are listed.
    enum Role { IdRole = Qt::UserRole + 1, NameRole, HeadRole, TailRole, AccountHeadRole, AccountRole };
    // Lists longer than this, before or after a change, are replaced whole.
    static constexpr std::size_t rowByRowLimit = 1000;

    using KeyedListModel::KeyedListModel;

    int count() const;
    // `shown` points into `list`.
    void setRows(std::shared_ptr<const FolderList> list, const FolderList::Rows& shown);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    QString name(int row) const;
    QString id(int row) const;
    // The row of a folder, -1 when it is not listed.
    Q_INVOKABLE int rowOf(const QString& folderID) const;

signals:
    void countChanged();
    // Around a replacement of the whole list: the view notes the row at its top before and
    // brings it back after, instead of starting over at the top.
    void aboutToReplace();
    void replaced();

private:
    struct Row {
        std::int64_t id = 0;
        const Folder* folder = nullptr;  // in list_
        std::size_t cut = 0;             // byte of the name where the tail begins
        const std::string* account = nullptr;  // in list_; none when one account's rows are listed
        std::size_t accountCut = 0;      // byte of the account's name where its tail begins
        friend bool operator==(const Row& a, const Row& b) {
            return a.id == b.id && a.cut == b.cut && a.folder->name == b.folder->name &&
                   (a.account ? *a.account : std::string()) == (b.account ? *b.account : std::string()) &&
                   a.accountCut == b.accountCut;
        }
    };
    Row row(std::size_t at) const;

    std::shared_ptr<const FolderList> list_;
    const FolderList::Rows* shown_ = nullptr;  // in list_
    // The rows as the view knows them while the list is short; empty for a long one, whose
    // rows are read from `shown_`.
    std::vector<Row> rows_;
    bool direct_ = false;
};

}  // namespace nimbra::app

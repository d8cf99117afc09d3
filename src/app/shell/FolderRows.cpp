/*
 * Presents one view of a FolderList to QML as a flat list model. Short lists are held as row
 * values and changed row by row; when the old or new list is longer than the limit, the rows are
 * read in place from the shared list and the model is reset. row() hides that difference from
 * data(), and list_ keeps alive the folders that the rows point to.
 */
#include "shell/FolderRows.h"

#include <string_view>

#include "model/QtValues.h"
#include "theme/Names.h"

namespace nimbra::app {

namespace {

std::size_t sizeOf(const FolderList::Rows* rows) { return rows ? rows->folders.size() : 0; }

std::size_t accountCutOf(const FolderList::Rows& rows, std::size_t at) {
    // accountCuts is empty when the rows belong to one account, so a missing entry means no cut.
    return at < rows.accountCuts.size() ? rows.accountCuts[at] : 0;
}

}  // namespace

int FolderRows::count() const { return int(direct_ ? sizeOf(shown_) : rows_.size()); }

FolderRows::Row FolderRows::row(std::size_t at) const {
    if (!direct_) return rows_[at];
    const Folder* folder = shown_->folders[at];
    return {folder->id, folder, shown_->cuts[at], shown_->severalAccounts ? &list_->accountWord(*folder) : nullptr,
            accountCutOf(*shown_, at)};
}

void FolderRows::setRows(std::shared_ptr<const FolderList> list, const FolderList::Rows& shown) {
    // shown must be part of list, since holding list is what keeps it valid. The same view of the
    // same list needs no update.
    if (list == list_ && &shown == shown_) return;
    const int before = count();
    // Both the old and the new list must be short, as a row-by-row change costs time for each.
    const bool rowByRow = std::size_t(before) <= rowByRowLimit && shown.folders.size() <= rowByRowLimit;
    if (rowByRow && direct_) {
        // A long list read in place became short: the same rows as values, unseen by the view.
        for (std::size_t i = 0; i < sizeOf(shown_); ++i) rows_.push_back(row(i));
        // Cleared only after the copy, because row() reads from shown_ only while this is set.
        direct_ = false;
    }
    // Both lists stay alive while the view is told of the change: it may read either.
    auto held = std::exchange(list_, std::move(list));
    if (rowByRow) {
        std::vector<Row> next;
        next.reserve(shown.folders.size());
        for (std::size_t i = 0; i < shown.folders.size(); ++i)
            next.push_back({shown.folders[i]->id, shown.folders[i], shown.cuts[i],
                            shown.severalAccounts ? &list_->accountWord(*shown.folders[i]) : nullptr,
                            accountCutOf(shown, i)});
        shown_ = &shown;
        // The id identifies a row across both lists, so a folder that was renamed or moved is
        // still the same row.
        replaceRows(rows_, next, [](const Row& row) { return row.id; });
        // Rows equal in what they show may still point into the list that goes.
        rows_ = std::move(next);
    } else {
        // One step however long the lists: the view makes again only the rows in sight.
        emit aboutToReplace();
        beginResetModel();
        shown_ = &shown;
        direct_ = true;
        // Swapping with an empty vector also gives back its memory, which clear() would not;
        // direct rows do not use it.
        std::vector<Row>().swap(rows_);
        endResetModel();
        emit replaced();
    }
    if (count() != before) emit countChanged();
    // Let go last: until rows_ and shown_ were replaced, they pointed into the old list.
    releaseOffThread(std::move(held));
}

int FolderRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant FolderRows::data(const QModelIndex& index, int role) const {
    // An index outside the list yields an empty value, so name() and id() return an empty string
    // for such a row.
    if (!index.isValid() || index.row() >= count()) return {};
    const Row shownRow = row(std::size_t(index.row()));
    const std::string_view name = shownRow.folder->name;
    switch (role) {
        case IdRole: return QString::number(shownRow.id);
        case NameRole: return qs(folderTitle(name));
        // Head and tail split the name at the cut: "Projects/Client A" cut at 15 gives
        // "Projects/Client" and " A", each then passed through folderTitle.
        case HeadRole: return qs(folderTitle(name.substr(0, shownRow.cut)));
        case TailRole: return qs(folderTitle(name.substr(shownRow.cut)));
        case AccountHeadRole:
            return shownRow.account ? qs(shownRow.account->substr(0, shownRow.accountCut)) : QString();
        case AccountRole:
            return shownRow.account ? qs(shownRow.account->substr(shownRow.accountCut)) : QString();
        default: return {};
    }
}

QHash<int, QByteArray> FolderRows::roleNames() const {
    return {{IdRole, "folderID"}, {NameRole, "name"}, {HeadRole, "head"}, {TailRole, "tail"}, {AccountHeadRole, "accountHead"},
            {AccountRole, "account"}};
}

QString FolderRows::name(int row) const { return data(index(row), NameRole).toString(); }

QString FolderRows::id(int row) const { return data(index(row), IdRole).toString(); }

int FolderRows::rowOf(const QString& folderID) const {
    bool ok = false;
    const qint64 id = folderID.toLongLong(&ok);
    // Text that is not a number matches no folder.
    if (!ok) return -1;
    if (direct_) {
        const auto at = shown_ ? shown_->rowOf(id) : std::nullopt;
        return at ? int(*at) : -1;
    }
    // A plain walk is enough here, as rows held as values never exceed rowByRowLimit.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id) return int(i);
    return -1;
}

}  // namespace nimbra::app

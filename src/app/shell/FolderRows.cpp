#include "shell/FolderRows.h"

#include <string_view>

#include "model/QtValues.h"
#include "theme/Names.h"

namespace nimbra::app {

void FolderRows::setRows(std::shared_ptr<const FolderList> list, const FolderList::Rows& shown) {
    std::vector<Row> next;
    next.reserve(shown.folders.size());
    for (std::size_t i = 0; i < shown.folders.size(); ++i)
        next.push_back({shown.folders[i]->id, shown.folders[i], shown.cuts[i]});

    const int before = count();
    // Both lists stay alive while the view is told of the change: it may read either.
    const auto held = std::exchange(list_, std::move(list));
    replaceRows(rows_, next, [](const Row& row) { return row.id; });
    // Rows equal in what they show may still point into the list that goes.
    rows_ = std::move(next);
    if (count() != before) emit countChanged();
}

int FolderRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant FolderRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const Row& row = rows_[std::size_t(index.row())];
    const std::string_view name = row.folder->name;
    switch (role) {
        case IdRole: return QString::number(row.id);
        case NameRole: return qs(folderTitle(name));
        case HeadRole: return qs(folderTitle(name.substr(0, row.cut)));
        case TailRole: return qs(folderTitle(name.substr(row.cut)));
        default: return {};
    }
}

QHash<int, QByteArray> FolderRows::roleNames() const {
    return {{IdRole, "folderID"}, {NameRole, "name"}, {HeadRole, "head"}, {TailRole, "tail"}};
}

QString FolderRows::name(int row) const { return data(index(row), NameRole).toString(); }

QString FolderRows::id(int row) const { return data(index(row), IdRole).toString(); }

}  // namespace nimbra::app

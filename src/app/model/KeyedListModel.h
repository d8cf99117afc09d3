#pragma once
// A list model whose rows are values with a steady key (a thread id, a message id, an
// exchange id). A new list is applied as the few row removals, moves and insertions that
// turn the old list into it, and changed rows are redrawn in place, so a view keeps its
// delegates across updates: its scroll position, an open menu, a loaded web page.
#include <QAbstractListModel>
#include <algorithm>
#include <utility>
#include <vector>

namespace nimbra::app {

class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Makes `rows` equal to `next`; `key` gives a row's key. Keys are meant to be unique in
    // each list; rows that repeat one are matched in order.
    template <typename T, typename Key>
    void replaceRows(std::vector<T>& rows, const std::vector<T>& next, Key key) {
        // Rows whose key is gone leave first, in runs from the end so the indices stay valid.
        std::vector<decltype(key(next.front()))> wanted;
        wanted.reserve(next.size());
        for (const T& row : next) wanted.push_back(key(row));
        std::sort(wanted.begin(), wanted.end());
        const auto kept = [&](const T& row) { return std::binary_search(wanted.begin(), wanted.end(), key(row)); };
        for (int end = int(rows.size()); end > 0;) {
            if (kept(rows[std::size_t(end - 1)])) {
                --end;
                continue;
            }
            int begin = end - 1;
            while (begin > 0 && !kept(rows[std::size_t(begin - 1)])) --begin;
            beginRemoveRows({}, begin, end - 1);
            rows.erase(rows.begin() + begin, rows.begin() + end);
            endRemoveRows();
            end = begin;
        }
        // Then every place is filled in order: the row already there, a later row moved up,
        // or new rows, a run of them in one insertion (a first fill is one insertion however
        // long, where row by row a view would take each on its own).
        std::vector<decltype(key(next.front()))> present;
        present.reserve(rows.size());
        for (const T& row : rows) present.push_back(key(row));
        std::sort(present.begin(), present.end());
        const auto isNew = [&](const T& row) { return !std::binary_search(present.begin(), present.end(), key(row)); };
        for (std::size_t i = 0; i < next.size();) {
            const auto wantedKey = key(next[i]);
            if (i < rows.size() && key(rows[i]) == wantedKey) {
                updateRow(rows, i, next[i]);
                ++i;
                continue;
            }
            std::size_t from = rows.size();
            if (!isNew(next[i]))
                for (from = i + 1; from < rows.size() && !(key(rows[from]) == wantedKey);) ++from;
            if (from < rows.size()) {
                beginMoveRows({}, int(from), int(from), {}, int(i));
                T moved = std::move(rows[from]);
                rows.erase(rows.begin() + std::ptrdiff_t(from));
                rows.insert(rows.begin() + std::ptrdiff_t(i), std::move(moved));
                endMoveRows();
                updateRow(rows, i, next[i]);
                ++i;
                continue;
            }
            // Rows that repeat a key more often than before go in one at a time.
            std::size_t end = i + 1;
            if (isNew(next[i]))
                while (end < next.size() && isNew(next[end])) ++end;
            beginInsertRows({}, int(i), int(end) - 1);
            rows.insert(rows.begin() + std::ptrdiff_t(i), next.begin() + std::ptrdiff_t(i),
                        next.begin() + std::ptrdiff_t(end));
            endInsertRows();
            i = end;
        }
        // Only rows that repeat a key can be left over.
        if (rows.size() > next.size()) {
            beginRemoveRows({}, int(next.size()), int(rows.size()) - 1);
            rows.erase(rows.begin() + std::ptrdiff_t(next.size()), rows.end());
            endRemoveRows();
        }
    }

private:
    template <typename T>
    void updateRow(std::vector<T>& rows, std::size_t i, const T& value) {
        if (rows[i] == value) return;
        rows[i] = value;
        const QModelIndex at = index(int(i));
        emit dataChanged(at, at);
    }
};

}  // namespace nimbra::app

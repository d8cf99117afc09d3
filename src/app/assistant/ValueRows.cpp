/*
 * Holds script values as flat list rows, each stored with the text of its key field. A new list is
 * first turned into plain rows, then handed to the base class to be merged into the present ones
 * by that text.
 */
#include "assistant/ValueRows.h"

#include <QJSValue>

namespace nimbra::app {

ValueRows::ValueRows(QObject* parent) : KeyedListModel(parent) {
    connect(this, &QAbstractItemModel::rowsInserted, this, &ValueRows::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &ValueRows::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &ValueRows::countChanged);
}

QVariantList ValueRows::values() const {
    QVariantList list;
    for (const Row& row : rows_) list.append(row.value);
    return list;
}

void ValueRows::setValues(const QVariantList& values) {
    std::vector<Row> next;
    next.reserve(std::size_t(values.size()));
    for (QVariant value : values) {
        // Values set from script can arrive wrapped in a QJSValue; unwrapped first, or toMap would
        // not find the key field.
        if (value.userType() == qMetaTypeId<QJSValue>()) value = value.value<QJSValue>().toVariant();
        next.push_back({value.toMap().value(key_).toString(), value});
    }
    replaceRows(rows_, next, [](const Row& row) { return row.key; });
    emit valuesChanged();
}

// Rows already held keep their old keys until the next setValues.
void ValueRows::setKey(const QString& key) {
    if (key == key_) return;
    key_ = key;
    emit keyChanged();
}

int ValueRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ValueRows::data(const QModelIndex& index, int role) const {
    if (role != ValueRole || !index.isValid() || index.row() >= rowCount()) return {};
    return rows_[std::size_t(index.row())].value;
}

QHash<int, QByteArray> ValueRows::roleNames() const { return {{ValueRole, "value"}}; }

}  // namespace nimbra::app

#pragma once
// A list of script values (exchanges of the Ask pane, say) as a list model whose rows are
// kept by a key field: a new list updates, inserts and removes rows in place, so the view
// keeps its delegates and its place while the values change.
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "model/KeyedListModel.h"

namespace nimbra::app {

class ValueRows : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    // Each value is a map; `key` names its field that tells values apart.
    Q_PROPERTY(QVariantList values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { ValueRole = Qt::UserRole + 1 };

    explicit ValueRows(QObject* parent = nullptr);

    QVariantList values() const;
    void setValues(const QVariantList& values);
    QString key() const { return key_; }
    void setKey(const QString& key);
    int count() const { return rowCount(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void valuesChanged();
    void keyChanged();
    void countChanged();

private:
    struct Row {
        QString key;
        QVariant value;
        friend bool operator==(const Row&, const Row&) = default;
    };
    std::vector<Row> rows_;
    QString key_ = QStringLiteral("id");
};

}  // namespace nimbra::app

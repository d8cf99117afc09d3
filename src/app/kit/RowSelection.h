#pragma once
// Which rows of a list are chosen, as clicks and arrow keys choose them on this desktop: a
// plain click chooses one row, Ctrl adds or removes a row, Shift chooses the run from the
// last row clicked (with Ctrl, adding the run to what was chosen).
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <set>

namespace nimbra::app {

class RowSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The chosen rows, in list order.
    Q_PROPERTY(QList<int> rows READ rows NOTIFY rowsChanged)
    // The row the next Shift run starts from, or -1.
    Q_PROPERTY(int anchor READ anchor NOTIFY rowsChanged)
    // The row last clicked or moved to, where the arrow keys go on from, or -1.
    Q_PROPERTY(int current READ current NOTIFY rowsChanged)

public:
    using QObject::QObject;

    QList<int> rows() const { return {rows_.begin(), rows_.end()}; }
    int anchor() const { return anchor_; }
    int current() const { return current_; }

    Q_INVOKABLE bool contains(int row) const { return rows_.count(row) > 0; }
    // A click on a row with the keyboard modifiers held (Qt::KeyboardModifiers).
    Q_INVOKABLE void click(int row, int modifiers);
    // An arrow key: moves to the row, extending the run from the anchor while Shift is held.
    Q_INVOKABLE void moveTo(int row, int modifiers);
    Q_INVOKABLE void selectAll(int count);
    Q_INVOKABLE void clear();

signals:
    void rowsChanged();

private:
    void runTo(int row, bool keep);

    std::set<int> rows_;
    int anchor_ = -1;
    int current_ = -1;
};

}  // namespace nimbra::app

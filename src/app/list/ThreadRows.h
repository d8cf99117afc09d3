#pragma once
// The app model's thread list as the list view draws it: every row of the model with the
// values its row derives (date group, sender or recipients line, preview, triage label,
// tags, sign-in code, date texts). Mail-derived texts are plain text.
#include <QIdentityProxyModel>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "dates/LocalCalendar.h"
#include "list/CodeCache.h"
#include "model/AppModelTypes.h"

namespace nimbra::app {

class AppModel;

class ThreadRows : public QIdentityProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        GroupTitleRole = Qt::UserRole + 200,
        PersonLineRole,
        PersonNameRole,
        PersonEmailRole,
        SubjectShownRole,
        PreviewRole,
        ActionLabelRole,
        ActionTitleRole,
        TagsRole,
        LoginCodeRole,
        ShortDateRole,
        UnreadRole,
        SnoozedRole,
        CategoryRole,
    };

    explicit ThreadRows(QObject* parent = nullptr);

    QObject* appModelObject() const;
    void setAppModel(QObject* model);
    int count() const { return rowCount(); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of a thread id, or -1.
    Q_INVOKABLE int indexOf(const QString& threadID) const;
    // Redraws the derived values (after the clock moved on or a setting changed).
    Q_INVOKABLE void refresh();
    // The minute tick: redraws the rows only when a text that depends on the time (a
    // date, a date group, a sign-in code, a snooze line) has changed since the last tick.
    void clockTick(Date now);

    // The typed thread of a row; none for a row out of range.
    const ThreadSummary* thread(int row) const;

signals:
    void appModelChanged();
    void countChanged();

private:
    Mailbox mailbox() const;
    bool groupsByDate() const;
    bool clockTextsChanged(Date from, Date to) const;

    QPointer<AppModel> model_;
    LocalCalendar calendar_;
    mutable CodeCache codes_;
    QTimer clock_;
    Date checkedAt_ = Date::now();  // the clock's last tick
};

}  // namespace nimbra::app

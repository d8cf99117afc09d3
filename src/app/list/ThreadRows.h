#pragma once
// The app model's thread list as the list view draws it: every row of the model with the
// values its row derives (date group, sender or recipients line, preview, triage label,
// tags, sign-in code, date texts). Mail-derived texts are plain text.
#include <QIdentityProxyModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include "dates/LocalCalendar.h"
#include "list/CodeCache.h"
#include "model/AppClock.h"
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
    // A look at the clock: redraws the rows only when a text that depends on the time (a
    // date, a date group, a sign-in code, a snooze line) has changed since the last look,
    // then waits for the next moment one can change.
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
    // The first moment after `now`, and before `limit`, at which a time-dependent text of
    // the rows first..last can change; `limit` when none does sooner.
    Date nextClockChange(Date now, Date limit, int first, int last) const;
    // Arms the one timer, on the model's clock, for the next moment a text can change: the
    // next midnight or a row's own moment.
    void scheduleClockTick();
    // Rows first..last are new or changed: one of them may be due sooner.
    void rowsTimed(int first, int last);
    void armClockTick(Date now, Date at);

    QPointer<AppModel> model_;
    LocalCalendar calendar_;
    mutable CodeCache codes_;
    std::unique_ptr<AppTimer> nextTick_;  // nothing wakes the list between two due moments
    Date nextTickAt_;
    Date checkedAt_ = Date::now();  // the clock's last look
};

}  // namespace nimbra::app

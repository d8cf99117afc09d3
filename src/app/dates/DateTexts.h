#pragma once
// The shared date texts and later-choices for QML, in the user's calendar, locale and
// time zone as they were when the object was made.
#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "dates/LocalCalendar.h"

namespace nimbra::app {

class DateTexts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Dates)
    QML_SINGLETON

public:
    explicit DateTexts(const CalendarSettings& settings = {}, QObject* parent = nullptr);

    Q_INVOKABLE QString full(const QDateTime& date) const;
    Q_INVOKABLE QString relative(const QDateTime& date, const QDateTime& now) const;
    Q_INVOKABLE QString shortDate(const QDateTime& date, const QDateTime& now) const;
    Q_INVOKABLE QString soon(const QDateTime& date, const QDateTime& now) const;
    Q_INVOKABLE QString group(const QDateTime& date, const QDateTime& now) const;

    // [{title, date, text}] for every snooze choice; text is title, " · " and the full date.
    Q_INVOKABLE QVariantList snoozeChoices(const QDateTime& now) const;
    // The same for the send-later choices that apply at `now`.
    Q_INVOKABLE QVariantList sendLaterChoices(const QDateTime& now) const;
    // [{days, label}] for the reminder choices.
    Q_INVOKABLE QVariantList reminderChoices() const;

    const LocalCalendar& calendar() const { return calendar_; }

private:
    LocalCalendar calendar_;
};

Date toDate(const QDateTime& moment);
QDateTime toDateTime(Date date);

}  // namespace nimbra::app

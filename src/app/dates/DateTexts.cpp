/*
 * Bridges Qt's date and string types to the date functions: each call converts its moments to
 * `Date`, works in the one calendar built by the constructor, and wraps the result for QML. The
 * caller passes `now`, so nothing here reads the clock, and a text grows old until it is asked for
 * again.
 */
#include "dates/DateTexts.h"

#include "dates/Dates.h"
#include "dates/LaterOptions.h"

namespace nimbra::app {

Date toDate(const QDateTime& moment) { return Date{double(moment.toMSecsSinceEpoch()) / 1000.0}; }
// The cast drops fractions of a millisecond. The result is the same instant in the system's local
// time, which may differ from the calendar's zone.
QDateTime toDateTime(Date date) {
    return QDateTime::fromMSecsSinceEpoch(qint64(date.secondsSince1970 * 1000.0));
}

DateTexts::DateTexts(const CalendarSettings& settings, QObject* parent) : QObject(parent), calendar_(settings) {}

QString DateTexts::full(const QDateTime& date) const {
    return QString::fromStdString(Dates::full(toDate(date), calendar_));
}
QString DateTexts::relative(const QDateTime& date, const QDateTime& now) const {
    return QString::fromStdString(Dates::relative(toDate(date), toDate(now), calendar_));
}
QString DateTexts::shortDate(const QDateTime& date, const QDateTime& now) const {
    return QString::fromStdString(Dates::shortDate(toDate(date), toDate(now), calendar_));
}
QString DateTexts::soon(const QDateTime& date, const QDateTime& now) const {
    return QString::fromStdString(Dates::soon(toDate(date), toDate(now), calendar_));
}
QString DateTexts::group(const QDateTime& date, const QDateTime& now) const {
    return QString::fromStdString(Dates::group(toDate(date), toDate(now), calendar_));
}

namespace {
// `date` carries the instant itself, so QML can hand it back without parsing `text`.
QVariantMap choice(const std::string& title, Date when, const LocalCalendar& calendar) {
    const QString t = QString::fromStdString(title);
    return {{QStringLiteral("title"), t},
            {QStringLiteral("date"), toDateTime(when)},
            {QStringLiteral("text"), t + QStringLiteral(" · ") + QString::fromStdString(Dates::full(when, calendar))}};
}
}  // namespace

QVariantList DateTexts::snoozeChoices(const QDateTime& now) const {
    QVariantList list;
    // A snooze choice has a date at every hour, so the list is complete and in the array's order.
    for (auto option : allSnoozeOptions) list.append(choice(rawValue(option), date(option, toDate(now), calendar_), calendar_));
    return list;
}

QVariantList DateTexts::sendLaterChoices(const QDateTime& now) const {
    QVariantList list;
    // A choice without a date is skipped, so the list can be shorter: at 17:45 "This evening" is
    // missing.
    for (auto option : allSendLaterOptions)
        if (auto when = date(option, toDate(now), calendar_)) list.append(choice(rawValue(option), *when, calendar_));
    return list;
}

QVariantList DateTexts::reminderChoices() const {
    QVariantList list;
    // `days` is the enumerator's own number, which reminderOption() turns back into the choice.
    for (auto option : allReminderOptions)
        list.append(QVariantMap{{QStringLiteral("days"), rawValue(option)},
                                {QStringLiteral("label"), QString::fromStdString(label(option))}});
    return list;
}

}  // namespace nimbra::app

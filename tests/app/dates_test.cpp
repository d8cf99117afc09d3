// Date texts and later-choices in a fixed locale and time zone from a fixed "now".
#include <QTimeZone>
#include <QtTest>

#include "dates/DateTexts.h"
#include "dates/Dates.h"
#include "dates/LaterOptions.h"

using namespace nimbra;
using namespace nimbra::app;

namespace {

const QTimeZone newYork("America/New_York");

Date at(int y, int mo, int d, int h, int mi, int s = 0) {
    return toDate(QDateTime(QDate(y, mo, d), QTime(h, mi, s), newYork));
}

// ICU writes a narrow no-break space before the day period; compare with a plain one.
QString plain(const std::string& s) { return QString::fromStdString(s).replace(QChar(0x202F), QLatin1Char(' ')); }

const CalendarSettings us{"en_US", "America/New_York"};

}  // namespace

Q_DECLARE_METATYPE(nimbra::Date)
Q_DECLARE_METATYPE(std::optional<nimbra::Date>)

class DatesTest : public QObject {
    Q_OBJECT
    LocalCalendar calendar_{us};
    const Date now_ = at(2025, 3, 7, 15, 5);  // a Friday, two days before summer time

private slots:
    void full() {
        QCOMPARE(plain(Dates::full(now_, calendar_)), QStringLiteral("Fri, Mar 7, 3:05 PM"));
        QCOMPARE(plain(Dates::full(at(2025, 3, 7, 0, 0), calendar_)), QStringLiteral("Fri, Mar 7, 12:00 AM"));
    }

    void relative_data() {
        QTest::addColumn<double>("secondsAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("89 s") << 89.0 << "just now";
        QTest::newRow("90 s") << 90.0 << "1 min ago";
        QTest::newRow("3599 s") << 3599.0 << "59 min ago";
        QTest::newRow("3600 s") << 3600.0 << "2:05 PM";
        QTest::newRow("future") << -600.0 << "just now";
        QTest::newRow("three days") << 3 * 86400.0 << "3:05 PM";
    }
    void relative() {
        QFETCH(double, secondsAgo);
        QFETCH(QString, expected);
        QCOMPARE(plain(Dates::relative(now_.adding(-secondsAgo), now_, calendar_)), expected);
    }

    void shortDate_data() {
        QTest::addColumn<Date>("date");
        QTest::addColumn<Date>("now");
        QTest::addColumn<QString>("expected");
        QTest::newRow("midnight today") << at(2025, 3, 7, 0, 0) << now_ << "12:00 AM";
        QTest::newRow("yesterday 23:59") << at(2025, 3, 6, 23, 59) << now_ << "Yesterday";
        QTest::newRow("six days back") << at(2025, 3, 1, 10, 0) << now_ << "Saturday";
        QTest::newRow("seven days back") << at(2025, 2, 28, 23, 0) << now_ << "Feb 28";
        QTest::newRow("last year") << at(2024, 12, 28, 9, 0) << at(2025, 1, 5, 9, 0) << "12/28/2024";
        QTest::newRow("tomorrow") << at(2025, 3, 8, 9, 0) << now_ << "Mar 8";
        QTest::newRow("tomorrow next year") << at(2025, 1, 1, 9, 0) << at(2024, 12, 31, 9, 0) << "1/1/2025";
        QTest::newRow("across summer time") << at(2025, 3, 9, 0, 30) << at(2025, 3, 10, 0, 10) << "Yesterday";
    }
    void shortDate() {
        QFETCH(Date, date);
        QFETCH(Date, now);
        QFETCH(QString, expected);
        QCOMPARE(plain(Dates::shortDate(date, now, calendar_)), expected);
    }

    void soon_data() {
        QTest::addColumn<Date>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tomorrow on the hour") << at(2025, 3, 8, 9, 0) << "tomorrow 9 AM";
        QTest::newRow("tomorrow half past") << at(2025, 3, 8, 9, 30) << "tomorrow 9:30 AM";
        QTest::newRow("today earlier") << at(2025, 3, 7, 10, 5) << "today 10:05 AM";
        QTest::newRow("six days ahead over summer time") << at(2025, 3, 13, 15, 0) << "Thu 3 PM";
        QTest::newRow("seven days ahead") << at(2025, 3, 14, 15, 0) << "Mar 14";
        QTest::newRow("yesterday") << at(2025, 3, 6, 15, 0) << "Mar 6";
    }
    void soon() {
        QFETCH(Date, date);
        QFETCH(QString, expected);
        QCOMPARE(plain(Dates::soon(date, now_, calendar_)), expected);
    }

    void soonInA24HourLocale() {
        LocalCalendar german({"de_DE", "Europe/Berlin"});
        const Date now = toDate(QDateTime(QDate(2025, 3, 7), QTime(9, 0), QTimeZone("Europe/Berlin")));
        QCOMPARE(plain(Dates::soon(now.adding(5 * 3600), now, german)), QStringLiteral("today 14"));
        QCOMPARE(plain(Dates::soon(now.adding(5 * 3600 + 1800), now, german)), QStringLiteral("today 14:30"));
    }

    void group_data() {
        QTest::addColumn<Date>("date");
        QTest::addColumn<Date>("now");
        QTest::addColumn<QString>("expected");
        QTest::newRow("an hour ahead") << now_.adding(3600) << now_ << "Today";
        QTest::newRow("this morning") << at(2025, 3, 7, 0, 1) << now_ << "Today";
        QTest::newRow("yesterday") << at(2025, 3, 6, 23, 59) << now_ << "Yesterday";
        QTest::newRow("six days back") << at(2025, 3, 1, 0, 0) << now_ << "This Week";
        QTest::newRow("seven days back") << at(2025, 2, 28, 12, 0) << now_ << "Last Week";
        QTest::newRow("thirteen days back") << at(2025, 2, 22, 12, 0) << now_ << "Last Week";
        QTest::newRow("fourteen days back") << at(2025, 2, 21, 12, 0) << now_ << "February";
        QTest::newRow("fourteen days back across new year") << at(2024, 12, 22, 12, 0) << at(2025, 1, 5, 12, 0)
                                                            << "December 2024";
    }
    void group() {
        QFETCH(Date, date);
        QFETCH(Date, now);
        QFETCH(QString, expected);
        QCOMPARE(plain(Dates::group(date, now, calendar_)), expected);
    }

    void snooze_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Date>("from");
        QTest::addColumn<Date>("expected");
        QTest::newRow("later today crosses midnight") << "Later today" << at(2025, 3, 7, 22, 30) << at(2025, 3, 8, 1, 30);
        QTest::newRow("tomorrow on new year's eve") << "Tomorrow morning" << at(2024, 12, 31, 23, 59) << at(2025, 1, 1, 8, 0);
        QTest::newRow("tomorrow into summer time") << "Tomorrow morning" << at(2025, 3, 8, 10, 0) << at(2025, 3, 9, 8, 0);
        QTest::newRow("weekend from friday") << "This weekend" << at(2025, 3, 7, 15, 5) << at(2025, 3, 8, 9, 0);
        QTest::newRow("weekend from saturday") << "This weekend" << at(2025, 3, 8, 10, 0) << at(2025, 3, 15, 9, 0);
        QTest::newRow("weekend from sunday") << "This weekend" << at(2025, 3, 9, 10, 0) << at(2025, 3, 15, 9, 0);
        QTest::newRow("next week from monday") << "Next week" << at(2025, 3, 10, 7, 0) << at(2025, 3, 17, 8, 0);
        QTest::newRow("next week from sunday") << "Next week" << at(2025, 3, 9, 20, 0) << at(2025, 3, 10, 8, 0);
    }
    void snooze() {
        QFETCH(QString, title);
        QFETCH(Date, from);
        QFETCH(Date, expected);
        auto option = fromRawValue<SnoozeOption>(title.toStdString());
        QVERIFY(option);
        QCOMPARE(toDateTime(date(*option, from, calendar_)), toDateTime(expected));
    }

    void sendLater_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Date>("from");
        QTest::addColumn<std::optional<Date>>("expected");
        QTest::newRow("an hour over the summer-time gap") << "In 1 hour" << at(2025, 3, 9, 1, 30)
                                                          << std::optional(at(2025, 3, 9, 3, 30));
        QTest::newRow("evening just in time") << "This evening" << at(2025, 3, 7, 17, 29, 59)
                                              << std::optional(at(2025, 3, 7, 18, 0));
        QTest::newRow("evening too close") << "This evening" << at(2025, 3, 7, 17, 30) << std::optional<Date>();
        QTest::newRow("evening past") << "This evening" << at(2025, 3, 7, 19, 0) << std::optional<Date>();
        QTest::newRow("tomorrow") << "Tomorrow morning" << at(2025, 3, 7, 7, 0) << std::optional(at(2025, 3, 8, 8, 0));
        QTest::newRow("monday from monday") << "Monday morning" << at(2025, 3, 10, 7, 0)
                                            << std::optional(at(2025, 3, 17, 8, 0));
        QTest::newRow("monday from sunday") << "Monday morning" << at(2025, 3, 9, 7, 0) << std::optional<Date>();
        QTest::newRow("monday from friday") << "Monday morning" << at(2025, 3, 7, 7, 0)
                                            << std::optional(at(2025, 3, 10, 8, 0));
    }
    void sendLater() {
        QFETCH(QString, title);
        QFETCH(Date, from);
        QFETCH(std::optional<Date>, expected);
        auto option = fromRawValue<SendLaterOption>(title.toStdString());
        QVERIFY(option);
        auto when = date(*option, from, calendar_);
        QCOMPARE(when.has_value(), expected.has_value());
        if (when) QCOMPARE(toDateTime(*when), toDateTime(*expected));
    }

    void titlesAndReminders() {
        QVERIFY(!fromRawValue<SnoozeOption>("later today"));
        QVERIFY(!fromRawValue<SnoozeOption>("Later  today"));
        QVERIFY(!fromRawValue<SendLaterOption>("In 1 hour "));
        QCOMPARE(fromRawValue<SendLaterOption>("Tomorrow morning"), std::optional(SendLaterOption::tomorrow));
        QVERIFY(!reminderOption(2));
        QCOMPARE(reminderOption(7), std::optional(ReminderOption::week));
        QCOMPARE(QString::fromStdString(label(ReminderOption::threeDays)), QStringLiteral("3 days"));
    }

    void menuChoicesLeaveOutWhatDoesNotApply() {
        DateTexts texts(us);
        const QDateTime sundayEvening = toDateTime(at(2025, 3, 9, 19, 0));
        const QVariantList later = texts.sendLaterChoices(sundayEvening);
        QCOMPARE(later.size(), 2);  // neither "This evening" nor "Monday morning"
        QCOMPARE(later[1].toMap()[QStringLiteral("text")].toString().replace(QChar(0x202F), QLatin1Char(' ')),
                 QStringLiteral("Tomorrow morning · Mon, Mar 10, 8:00 AM"));
        QCOMPARE(texts.snoozeChoices(sundayEvening).size(), 4);
        QCOMPARE(texts.reminderChoices().size(), 3);
    }
};


QTEST_GUILESS_MAIN(DatesTest)
#include "dates_test.moc"

// The calendar section over real calendar files in a temporary folder and a real store:
// reading events across months, all-day days, time zones and repeating rules; broken
// files reported without harm; invitations written into the default calendar and read
// back by an independent reader (Python's icalendar); the month grid for months that
// start on every kind of weekday; the day list gathered from every source and the way
// back from an entry; and the section drawn headless (TANDOR_SCREENSHOT_DIR keeps a
// picture for a person to look at).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <fstream>
#include <sys/stat.h>
#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "../support/Eventually.h"
#include "mime/ICalendarZones.h"
#include "platform/FolderCalendars.h"
#include "sections/CalendarSection.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"

using nimbra::testing::qtHangGuardMs;

// Feeds iCalendar text to CalendarFile directly and to FolderCalendars through files on disk, then
// checks what CalendarSection and the QML view make of the result. Most cases build their text
// with calendar() and vevent(), ask for the events of a range and compare them as wall-clock
// strings, so order is checked along with content. ICU's default time zone is shared by the whole
// process: initTestCase sets New York, and the two tests that switch it put it back through a
// scope guard. Each test works in a fresh folder, while the application's own calendar folder lies
// under XDG_DATA_HOME, which has to be set before anything asks for it. The Python helpers act as
// a second reader, so some expectations are worked out at run time instead of being written here.
Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;
namespace fs = std::filesystem;

namespace {

// The zone name is also spelled out in the dateutil script and in many event texts below, so a
// change here has to be made there too.
const char* zone = "America/New_York";
// The locale decides more than language: en_US starts weeks on Sunday, which the cell indexes in
// the section tests rely on, and gives texts such as "Tuesday, Mar 10".
const CalendarSettings settings{"en_US", zone};

// A wall-clock time in New York.
Date at(int y, int m, int d, int h = 0, int minute = 0, int second = 0) {
    // ICU reports failure through this variable and does nothing once it holds an error, so it has
    // to start at U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    // createInstance takes ownership of the zone passed to it; the calendar itself is owned by the
    // unique_ptr.
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(icu::TimeZone::createTimeZone(zone), status));
    // Without clear() the calendar keeps the present moment's milliseconds, which set() does not
    // touch, and comparing two results for equality would fail.
    cal->clear();
    // ICU counts months from 0, hence m - 1. The calendar is lenient, so a day outside the month
    // rolls over: month 12, day -16 is November 14, which eventsLeftOutByALimitAreSaidToBe uses.
    cal->set(y, m - 1, d, h, minute, second);
    // ICU times are milliseconds since 1970, Date holds seconds.
    return Date{cal->getTime(status) / 1000.0};
}

// The time in New York in an ICU pattern, "MM-dd HH:mm" by default.
std::string wall(Date date, const char* pattern = "MM-dd HH:mm") {
    // The default pattern leaves out the year, so occurrences in different years can print the
    // same text; tests that need the year pass their own pattern.
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern), icu::Locale::getRoot(), status);
    // The format adopts the new zone object and deletes it. Setting it here keeps the output in
    // New York even while a test has switched the process to Berlin.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(zone));
    icu::UnicodeString out;
    format.format(date.secondsSince1970 * 1000.0, out);
    std::string text;
    return out.toUTF8String(text);
}

// Creating the parent folders matters beyond the file: the first write into folder_ is what makes
// that folder exist, and FolderCalendars grants or withholds access by that.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // Binary mode keeps line ends as given, and an existing file is replaced. The stream is a
    // temporary, so it is flushed and closed at the end of this statement and the next line can
    // read the file.
    std::ofstream(file, std::ios::binary) << text;
}

// The head goes in front of the events because calendar properties such as X-WR-CALNAME come
// before the first component. Both parts must end in a line break, or the next BEGIN or END would
// be glued to their last line.
std::string calendar(const std::string& body, const std::string& head = "") {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + head + body + "END:VCALENDAR\r\n";
}

// Each line passed in brings its own \r\n, the last one too; otherwise END:VEVENT would become
// part of the last value.
std::string vevent(const std::string& lines) { return "BEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\n"; }

// A file that cannot be opened gives an empty string, not an error, which is why the fixture tests
// first check that the text is not empty.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps the order of the events it is given, so a comparison also fails when the right events come
// in the wrong order. An untitled event leaves a trailing space, as in "03-20 12:00 ".
std::vector<std::string> describe(const std::vector<CalendarEvent>& events) {
    std::vector<std::string> out;
    for (const CalendarEvent& e : events) out.push_back(wall(e.start) + " " + e.title());
    return out;
}

// A time in an ICU pattern in a zone.
std::string format(Date date, const char* pattern, const icu::TimeZone& in) {
    // Unlike wall(), this takes the zone from the caller. setTimeZone copies it, so the caller
    // goes on owning its object.
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern), icu::Locale::getRoot(), status);
    format.setTimeZone(in);
    icu::UnicodeString out;
    format.format(date.secondsSince1970 * 1000.0, out);
    std::string text;
    return out.toUTF8String(text);
}

// An occurrence as it would be told to someone anywhere: a timed one in UTC, an all-day
// one as the days of the computer's zone, "2026-01-13 all day to 01-14 00:00 Bin day".
QString told(const CalendarEvent& e) {
    // createDefault hands over a new copy of the process's current zone. It is read at each call,
    // so the text follows a test that switches the default between Berlin and New York.
    const std::unique_ptr<icu::TimeZone> here(icu::TimeZone::createDefault());
    const std::string title = " " + e.title();
    // The end is printed with its time on purpose: a day counted as 24 hours across a clock change
    // would show an end of 01:00 or 23:00 where 00:00 is expected.
    if (e.allDay) return QString::fromStdString(format(e.start, "yyyy-MM-dd", *here) + " all day to " + format(e.end, "MM-dd HH:mm", *here) + title);
    // getGMT returns a zone that ICU owns, so it is held by reference and not deleted, unlike the
    // one above.
    const icu::TimeZone& utc = *icu::TimeZone::getGMT();
    return QString::fromStdString(format(e.start, "yyyy-MM-dd HH:mm'Z'", utc) + " to " + format(e.end, "MM-dd HH:mm'Z'", utc) + title);
}

// QStringList lets QCOMPARE name the first index that differs and print both texts.
QStringList list(const std::vector<std::string>& items) {
    QStringList out;
    for (const auto& s : items) out << QString::fromStdString(s);
    return out;
}

MeetingInvite invite(const std::string& title, Date start, std::optional<Date> end = std::nullopt, bool allDay = false,
                     const std::string& location = "") {
    // The uid is derived from the title, so two invitations with the same title share a uid, while
    // "Launch" and "LAUNCH" get different ones. A missing end is passed on as missing, leaving the
    // length to the calendar that stores it.
    MeetingInvite i;
    i.uid = "uid-" + title;
    i.title = title;
    i.start = start;
    i.end = end;
    i.allDay = allDay;
    i.location = location;
    return i;
}

// The events of a calendar file as Python's icalendar package reads them.
QJsonArray readWithPython(const fs::path& file) {
    // A date has no hour attribute in Python, so the script prints an all-day start as
    // "2026-03-12" and a timed one with its offset, "2026-03-10T13:00:00+0000". That shows which
    // of the two forms was written. A missing LOCATION becomes null, distinct from an empty one.
    static const char* script = R"(
import json, sys
import icalendar
cal = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
out = []
for e in cal.walk('VEVENT'):
    def when(name):
        v = e.get(name)
        if v is None: return None
        dt = v.dt
        return dt.strftime('%Y-%m-%dT%H:%M:%S%z') if hasattr(dt, 'hour') else dt.strftime('%Y-%m-%d')
    out.append({'summary': str(e.get('SUMMARY')), 'start': when('DTSTART'), 'end': when('DTEND'),
                'location': str(e.get('LOCATION')) if e.get('LOCATION') is not None else None,
                'uid': str(e.get('UID'))})
print(json.dumps({'name': str(cal.get('X-WR-CALNAME')), 'events': out}))
)";
    QProcess python;
    // With -c the program text is an argument, and what follows it arrives as sys.argv[1] onwards.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), QString::fromStdString(file.string())});
    // A Python that does not start, runs out of time or fails, for instance because icalendar is
    // not installed, yields an empty array. The caller's check on the number of events then fails,
    // and the warning carries Python's own message.
    if (!python.waitForFinished(qtHangGuardMs) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object().value(QStringLiteral("events")).toArray();
}

// The starts of a calendar file's first event in [from, to), as New York wall-clock times
// "yyyy-MM-dd HH:mm", by Python's icalendar (reading) and dateutil (repeating).
QStringList occurrencesWithDateutil(const fs::path& file, Date from, Date to) {
    // DTSTART goes in as a date of its own, so it counts as an occurrence even when the rule does
    // not match it; the set drops the duplicate when the rule does. Occurrences come out in order,
    // which lets the loop stop at the end of the range although many of the rules never end.
    static const char* script = R"(
import json, sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo
import icalendar
from dateutil.rrule import rrulestr, rruleset
here = ZoneInfo('America/New_York')
event = next(iter(icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read()).walk('VEVENT')))
first, last = (datetime.fromtimestamp(float(v), timezone.utc) for v in sys.argv[2:4])
def when(value, prop):
    # A date is its midnight and a floating time stays naive (both read here); a named zone
    # goes through zoneinfo, which dateutil steps across clock changes.
    if isinstance(value, tuple): value = value[0]
    if not isinstance(value, datetime): return datetime(value.year, value.month, value.day)
    if value.tzinfo is None: return value
    tzid = prop.params.get('TZID')
    return value.replace(tzinfo=ZoneInfo(str(tzid)) if tzid else timezone.utc)
def values(name):
    found = event.get(name)
    props = found if isinstance(found, list) else [found] if found is not None else []
    return [when(d.dt, p) for p in props for d in p.dts]
start = when(event['DTSTART'].dt, event['DTSTART'])
occurrences = rruleset()
occurrences.rdate(start)
if event.get('RRULE') is not None:
    occurrences.rrule(rrulestr(event['RRULE'].to_ical().decode(), dtstart=start))
for v in values('RDATE'): occurrences.rdate(v)
for v in values('EXDATE'): occurrences.exdate(v)
out = []
for t in occurrences:
    t = t if t.tzinfo else t.replace(tzinfo=here)
    if t >= last: break
    if t >= first: out.append(t.astimezone(here).strftime('%Y-%m-%d %H:%M'))
print(json.dumps(out))
)";
    QProcess python;
    // The range travels as whole seconds. The 'f' format is needed: the default keeps six digits,
    // and 1772341200, midnight of 2026-03-01 in New York, would arrive as 1.77234e+09.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), QString::fromStdString(file.string()),
                  QString::number(from.secondsSince1970, 'f', 0), QString::number(to.secondsSince1970, 'f', 0)});
    // The script steps through a series from its first occurrence, so a rule that began years
    // before the range takes many steps before it prints anything. The wait is five minutes for
    // that.
    if (!python.waitForFinished(300'000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        // An empty list stands for a failed script here. The caller refuses an empty result, so
        // this cannot pass as two readers agreeing on nothing.
        return {};
    }
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) out << v.toString();
    return out;
}

}  // namespace

// Qt Test runs the private slots as tests, takes the rows for a test from the slot of the same
// name ending in _data, and calls init() again before each row. The members therefore carry
// nothing from one test to the next except shared_.
class CalendarSectionTest : public QObject {
    Q_OBJECT

    QTemporaryDir shared_;  // the application's calendar folder lives here for the whole run
    // Replaced in init(); dropping the old QTemporaryDir deletes its folder with what the last
    // test wrote.
    std::unique_ptr<QTemporaryDir> dir_;
    // Only a path until something creates it, which accessFollowsTheFolder and
    // reloadsWhenAccessIsGrantedOrListsChange depend on.
    fs::path folder_;

private slots:
    // Runs once, before the first test. The Controls style has to be chosen before any QML that
    // uses Controls is loaded, and the environment before the first use of the application's
    // calendar folder.
    void initTestCase() {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // A value inherited from the caller's environment is dropped so the run does not depend on
        // it. calendarViewDraws writes into FolderCalendars::defaultFolder() and relies on that
        // lying inside shared_.
        qunsetenv("NIMBRA_DATA_DIR");
        qputenv("XDG_DATA_HOME", shared_.filePath(QStringLiteral("data")).toUtf8());
        // adoptDefault takes ownership of the zone. Floating times and all-day dates are read in
        // this default, so without it the results would change with the computer's own setting.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    }
    // Gives each test and each data row an empty place to work in, so files left by one row cannot
    // show up in the next.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        folder_ = fs::path(dir_->path().toStdString()) / "calendars";
    }

    // ---- reading ----

    void readsEventsAcrossMonthsAllDayAndZones() {
        // Each event covers one way to state or lose a time: UTC, a named zone, a Windows zone
        // name with a DURATION, a span of days, a month outside the range, a cancelled event and
        // one without a title. The alarm inside the Berlin event has a SUMMARY of its own, which
        // must not replace the event's title.
        write(folder_ / "work.ics",
              calendar(vevent("UID:standup\r\nSUMMARY:Standup\r\nDTSTART:20260302T140000Z\r\nDTEND:20260302T143000Z\r\n") +
                           vevent("UID:berlin\r\nSUMMARY:Call with Berlin\r\nDTSTART;TZID=Europe/Berlin:20260310T180000\r\n"
                                 "DTEND;TZID=Europe/Berlin:20260310T190000\r\nLOCATION:Room 4\\, upstairs\r\n"
                                 "BEGIN:VALARM\r\nACTION:EMAIL\r\nSUMMARY:Not the title\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n") +
                           vevent("UID:windows\r\nSUMMARY:Windows zone\r\nDTSTART;TZID=\"W. Europe Standard Time\":20260311T090000\r\n"
                                 "DURATION:PT45M\r\n") +
                           vevent("UID:trip\r\nSUMMARY:Trip\r\nDTSTART;VALUE=DATE:20260227\r\nDTEND;VALUE=DATE:20260303\r\n") +
                           vevent("UID:april\r\nSUMMARY:April\r\nDTSTART:20260402T140000Z\r\n") +
                           vevent("UID:cancelled\r\nSUMMARY:Cancelled\r\nSTATUS:CANCELLED\r\nDTSTART:20260305T140000Z\r\n") +
                           vevent("UID:untitled\r\nDTSTART:20260320T160000Z\r\n"),
                       "X-WR-CALNAME:Work\r\nX-APPLE-CALENDAR-COLOR:#FF2968FF\r\n"));
        // This calendar carries no name of its own, so its title comes from the file name,
        // "family", as checked below.
        write(folder_ / "family.ics", calendar(vevent("UID:bday\r\nSUMMARY:Birthday\r\nDTSTART;VALUE=DATE:20260315\r\n")));
        write(folder_ / "notes.txt", "not a calendar, and not read");

        // The second argument switches the calendars off when true, see accessFollowsTheFolder;
        // false leaves access to the state of the folder.
        FolderCalendars calendars(folder_, false);
        QVERIFY(calendars.allowed());
        // The range is March from midnight to midnight. The event of April 2 lies past its end and
        // the cancelled one of March 5 is dropped, while the trip that began on February 27 stays
        // because it lasts into March.
        const CalendarRead read = calendars.events(at(2026, 3, 1), at(2026, 4, 1));
        QVERIFY(read.problems.empty());
        // Files in name order; events in file order.
        QCOMPARE(list(describe(read.events)),
                 QStringList({"03-15 00:00 Birthday", "03-02 09:00 Standup", "03-10 13:00 Call with Berlin",
                              "03-11 04:00 Windows zone", "02-27 00:00 Trip", "03-20 12:00 "}));
        const CalendarEvent& birthday = read.events[0];
        QVERIFY(birthday.allDay);
        // An all-day event without DTEND lasts one day, and its end is the midnight after it, not
        // the last second of the day.
        QCOMPARE(birthday.end, at(2026, 3, 16));
        QCOMPARE(birthday.calendarTitle(), std::string("family"));
        const CalendarEvent& berlin = read.events[2];
        QCOMPARE(berlin.start.secondsSince1970, at(2026, 3, 10, 13).secondsSince1970);  // 18:00 CET is 13:00 EDT
        // In the file the comma is escaped as "\,"; the reader has to take the backslash away.
        QCOMPARE(berlin.location(), std::string("Room 4, upstairs"));
        QCOMPARE(berlin.calendarTitle(), std::string("Work"));
        // The file gives #FF2968FF. The last two digits, the opacity, are dropped and the rest is
        // written in lower case.
        QCOMPARE(berlin.calendarColor(), std::string("#ff2968"));
        // This event has a DURATION and no DTEND, so its end is worked out: 45 minutes after 04:00
        // New York time, which is 09:00 under the file's Windows zone name.
        QCOMPARE(read.events[3].end.secondsSince1970 - read.events[3].start.secondsSince1970, 45.0 * 60);
        QVERIFY(read.events[4].allDay);  // began in February, runs into the window
        QCOMPARE(read.events[5].title(), std::string());

        // A changed file is read again, a removed one is gone.
        write(folder_ / "family.ics", calendar(vevent("UID:bday\r\nSUMMARY:Birthday party\r\nDTSTART;VALUE=DATE:20260315\r\n")));
        // The same FolderCalendars object is asked again, so anything it keeps from the first read
        // must give way to what the folder holds now.
        fs::remove(folder_ / "work.ics");
        QCOMPARE(list(describe(calendars.events(at(2026, 3, 1), at(2026, 4, 1)).events)), QStringList({"03-15 00:00 Birthday party"}));
    }

    // Each row gives a range as a number of days from 2026-03-01 and a length in days, the
    // occurrences expected in it, and whether the reader may call the range complete. Complete is
    // false when occurrences may be missing from the range, not merely when a rule could not be
    // followed.
    void repeatingEvents_data() {
        QTest::addColumn<QString>("events");
        QTest::addColumn<qint64>("fromDay");  // days after 2026-03-01
        QTest::addColumn<qint64>("days");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("complete");
        // Writes a DTSTART in New York time, so the expected wall-clock times can be read straight
        // off the rows.
        const auto ny = [](const char* value) { return std::string("DTSTART;TZID=America/New_York:") + value + "\r\n"; };
        // COUNT=4 on Mondays and Wednesdays gives March 2, 4, 9 and 11. EXDATE then takes away the
        // 4th, which leaves three; leaving it out before counting would wrongly add March 16.
        QTest::newRow("weekly on two days, one left out; the count still counts it")
            << QString::fromStdString(vevent("UID:w\r\nSUMMARY:Gym\r\n" + ny("20260302T090000") +
                                            "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=4\r\nEXDATE;TZID=America/New_York:20260304T090000\r\n"))
            << qint64(0) << qint64(31) << QStringList({"03-02 09:00 Gym", "03-09 09:00 Gym", "03-11 09:00 Gym"}) << true;
        // New York's clocks go forward on March 8, 2026. Steps of 24 hours would put the last two
        // walks at 10:00; steps of a day on the zone's clock keep 09:00.
        QTest::newRow("daily keeps its wall time across the clock change")
            << QString::fromStdString(vevent("UID:d\r\nSUMMARY:Walk\r\n" + ny("20260306T090000") + "RRULE:FREQ=DAILY;COUNT=4\r\n"))
            << qint64(0) << qint64(31)
            << QStringList({"03-06 09:00 Walk", "03-07 09:00 Walk", "03-08 09:00 Walk", "03-09 09:00 Walk"}) << true;
        // The 69th day from January 1 is March 10, since 31 and 28 days lie before March. The
        // range begins on March 8, so the count has to include the 66 occurrences before it, or
        // the course would run on to the end of the range.
        QTest::newRow("a counted daily rule seen from its last days")
            << QString::fromStdString(vevent("UID:c\r\nSUMMARY:Course\r\n" + ny("20260101T180000") + "RRULE:FREQ=DAILY;COUNT=69\r\n"))
            << qint64(7) << qint64(10) << QStringList({"03-08 18:00 Course", "03-09 18:00 Course", "03-10 18:00 Course"}) << true;
        // Months without a 31st give nothing and use up none of the count. The range starts on
        // January 29, so the four are January, March, May and July.
        QTest::newRow("monthly on the 31st skips short months")
            << QString::fromStdString(vevent("UID:m\r\nSUMMARY:Rent\r\n" + ny("20260131T100000") + "RRULE:FREQ=MONTHLY;COUNT=4\r\n"))
            << qint64(-31) << qint64(200) << QStringList({"01-31 10:00 Rent", "03-31 10:00 Rent", "05-31 10:00 Rent", "07-31 10:00 Rent"}) << true;
        // More than 26 years of daily occurrences lie before this range, and the range must still
        // come back complete.
        QTest::newRow("an old daily event without end")
            << QString::fromStdString(vevent("UID:o\r\nSUMMARY:Pills\r\n" + ny("20000101T080000") + "RRULE:FREQ=DAILY\r\n"))
            << qint64(9) << qint64(3) << QStringList({"03-10 08:00 Pills", "03-11 08:00 Pills", "03-12 08:00 Pills"}) << true;
        // RECURRENCE-ID names the occurrence that is replaced, March 9, and the second event's
        // DTSTART says where it went. The moved one comes last because events are listed in file
        // order, not by time.
        QTest::newRow("a moved occurrence shows in its new place")
            << QString::fromStdString(vevent("UID:r\r\nSUMMARY:Review\r\n" + ny("20260302T090000") + "RRULE:FREQ=WEEKLY;COUNT=3\r\n") +
                                      vevent("UID:r\r\nSUMMARY:Review (moved)\r\nRECURRENCE-ID;TZID=America/New_York:20260309T090000\r\n" +
                                            ny("20260310T140000")))
            << qint64(0) << qint64(31) << QStringList({"03-02 09:00 Review", "03-16 09:00 Review", "03-10 14:00 Review (moved)"}) << true;
        // 13:00Z on March 16 is 09:00 in New York, by then on summer time, so UNTIL falls exactly
        // on the third class and must not cut it off.
        QTest::newRow("until is inclusive")
            << QString::fromStdString(vevent("UID:u\r\nSUMMARY:Class\r\n" + ny("20260302T090000") +
                                            "RRULE:FREQ=WEEKLY;INTERVAL=1;UNTIL=20260316T130000Z\r\n"))
            << qint64(0) << qint64(60) << QStringList({"03-02 09:00 Class", "03-09 09:00 Class", "03-16 09:00 Class"}) << true;
        // UNTIL as real files write it, against RFC 5545's forms.
        QTest::newRow("a series of days ends with the day UNTIL names, written as a time")
            << QString::fromStdString(vevent("UID:x\r\nSUMMARY:Fair\r\nDTSTART;VALUE=DATE:20260302\r\n"
                                            "RRULE:FREQ=DAILY;UNTIL=20260304T000000Z\r\n"))
            << qint64(0) << qint64(31) << QStringList({"03-02 00:00 Fair", "03-03 00:00 Fair", "03-04 00:00 Fair"}) << true;
        // Taken as an instant, 09:00Z on March 4 would be 04:00 in New York and the run of that
        // day would be lost. Comparing clock reading with clock reading keeps it.
        QTest::newRow("a floating series compares its clock with a UTC UNTIL")
            << QString::fromStdString(vevent("UID:f\r\nSUMMARY:Run\r\nDTSTART:20260302T090000\r\n"
                                            "RRULE:FREQ=DAILY;UNTIL=20260304T090000Z\r\n"))
            << qint64(0) << qint64(31) << QStringList({"03-02 09:00 Run", "03-03 09:00 Run", "03-04 09:00 Run"}) << true;
        // UNTIL=20260304 stands for midnight at the start of March 4, so the shift at 09:00 that
        // day comes too late.
        QTest::newRow("a date ends a timed series where that day begins")
            << QString::fromStdString(vevent("UID:d\r\nSUMMARY:Shift\r\n" + ny("20260302T090000") +
                                            "RRULE:FREQ=DAILY;UNTIL=20260304\r\n"))
            << qint64(0) << qint64(31) << QStringList({"03-02 09:00 Shift", "03-03 09:00 Shift"}) << true;
        // With neither COUNT nor UNTIL the range alone ends the list: two weeks after March 19 is
        // April 2, one day past it.
        QTest::newRow("every other week")
            << QString::fromStdString(vevent("UID:e\r\nSUMMARY:Pay\r\n" + ny("20260305T120000") + "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TH\r\n"))
            << qint64(0) << qint64(31) << QStringList({"03-05 12:00 Pay", "03-19 12:00 Pay"}) << true;
        // The first occurrence is known from DTSTART alone and is shown. Later ones cannot be
        // worked out, so the range must be marked incomplete instead of looking as if the event
        // were a single one.
        QTest::newRow("a rule libical rejects shows the first occurrence, and the range is incomplete")
            << QString::fromStdString(vevent("UID:n\r\nSUMMARY:Board\r\n" + ny("20260303T100000") +
                                            "RRULE:FREQ=MONTHLY;BYWEEKNO=3\r\n"))
            << qint64(0) << qint64(120) << QStringList({"03-03 10:00 Board"}) << false;
        // The event starts on April 3, and a series has nothing before its DTSTART. The range ends
        // on April 1, so it is complete even though the rule cannot be read.
        QTest::newRow("a rejected rule misses nothing before its first occurrence")
            << QString::fromStdString(vevent("UID:n\r\nSUMMARY:Board\r\n" + ny("20260403T100000") +
                                            "RRULE:FREQ=FORTNIGHTLY\r\n"))
            << qint64(0) << qint64(31) << QStringList() << true;
        // The range runs from 2023-12-22 to 2028-05-09 and so holds the leap days of 2024 and
        // 2028. Both print the same text because the pattern has no year.
        QTest::newRow("the 29th of February, yearly")
            << QString::fromStdString(vevent("UID:y\r\nSUMMARY:Leap\r\nDTSTART;VALUE=DATE:20240229\r\nRRULE:FREQ=YEARLY\r\n"))
            << qint64(-800) << qint64(1600) << QStringList({"02-29 00:00 Leap", "02-29 00:00 Leap"}) << true;
    }
    // Reads the text without a folder, so a failure here lies in the parsing or the repeating and
    // not in the handling of files.
    void repeatingEvents() {
        QFETCH(QString, events);
        QFETCH(qint64, fromDay);
        QFETCH(qint64, days);
        QFETCH(QStringList, expected);
        QFETCH(bool, complete);
        const CalendarFile file = CalendarFile::read(calendar(events.toStdString()), "test");
        LocalCalendar local(settings);
        // addingDays moves by days on the calendar, so both ends stay at midnight in New York even
        // when the clocks change in between; adding 86,400 seconds a day would shift the end by an
        // hour.
        const Date from = *local.addingDays(at(2026, 3, 1), int(fromDay));
        const Date to = *local.addingDays(from, int(days));
        const auto found = file.events(from, to);
        QCOMPARE(list(describe(found.events)), expected);
        QCOMPARE(found.complete, complete);
    }

    // Repeat rules as another reader follows them: each event's occurrences in a range,
    // against those Python's dateutil gives for the same event and range on every run.
    void repeatRulesAgreeWithDateutil_data() {
        // No expected times are listed: the other reader supplies them. A new row therefore needs
        // only the event's lines and a range that holds at least one occurrence.
        QTest::addColumn<QString>("lines");  // the event's DTSTART, RRULE, RDATE and EXDATE
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // The dates become midnights in New York in the test, the same for both readers, and the
        // second date is not part of the range.
        const auto row = [](const char* name, const char* lines, QDate from, QDate to) {
            QTest::newRow(name) << QString::fromLatin1(lines) << from << to;
        };
        // The rule starts eight years before the range, so this also covers reaching a distant
        // range with the right weekdays and the clock change of March 8 inside it.
        row("work days, years on, across the clock change",
            "DTSTART;TZID=America/New_York:20180305T091500\r\nRRULE:FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR\r\n",
            {2026, 3, 1}, {2026, 4, 1});
        row("the second Tuesday", "DTSTART;TZID=America/New_York:20260113T100000\r\nRRULE:FREQ=MONTHLY;BYDAY=2TU\r\n",
            {2026, 1, 1}, {2027, 1, 1});
        row("the first Monday, years on",
            "DTSTART;TZID=America/New_York:20190107T180000\r\nRRULE:FREQ=MONTHLY;BYDAY=1MO\r\n", {2026, 3, 1}, {2026, 9, 1});
        row("the last day of the month, all day", "DTSTART;VALUE=DATE:20260131\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=-1\r\n",
            {2026, 1, 1}, {2027, 1, 1});
        // BYSETPOS=-1 takes the last entry of the month's set of weekdays. January 31, 2026 is a
        // Saturday, so the pick for January is Friday the 30th, the DTSTART.
        row("the last work day of the month",
            "DTSTART;TZID=America/New_York:20260130T160000\r\nRRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1\r\n",
            {2026, 1, 1}, {2027, 1, 1});
        row("Thanksgiving, all day, years on", "DTSTART;VALUE=DATE:20151126\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=4TH\r\n",
            {2025, 1, 1}, {2030, 1, 1});
        // Thirty meetings at two a week fill 15 weeks from January 6 and end on Thursday, April
        // 16. The range starts on March 20, so the end comes out right only if the earlier ones
        // are counted.
        row("a count, seen from its last weeks",
            "DTSTART;TZID=America/New_York:20260106T080000\r\nRRULE:FREQ=WEEKLY;BYDAY=TU,TH;COUNT=30\r\n",
            {2026, 3, 20}, {2026, 6, 1});
        // Steps of three days from March 2 reach March 20, whose 09:00 in New York is 13:00Z,
        // exactly the time UNTIL names; it belongs to the series.
        row("until a UTC time, every third day",
            "DTSTART;TZID=America/New_York:20260302T090000\r\nRRULE:FREQ=DAILY;INTERVAL=3;UNTIL=20260320T130000Z\r\n",
            {2026, 3, 1}, {2026, 4, 1});
        // With a date on both sides no time of day comes into it, and Friday, March 20 is still an
        // occurrence.
        row("until a date, all day", "DTSTART;VALUE=DATE:20260302\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,FR;UNTIL=20260320\r\n",
            {2026, 3, 1}, {2026, 4, 1});
        row("every third month, years on",
            "DTSTART;TZID=America/New_York:20200215T120000\r\nRRULE:FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=15\r\n",
            {2026, 1, 1}, {2027, 1, 1});
        // WKST decides which weeks are skipped. Weeks from Sunday give August 5, 17, 19 and 31;
        // the same rule with weeks from Monday would give August 5, 10, 19 and 24.
        row("every other week from Sunday weeks",
            "DTSTART;TZID=America/New_York:19970805T090000\r\nRRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU\r\n",
            {1997, 8, 1}, {1997, 9, 1});
        // Five does not divide 24, so the hours of the day shift from one day to the next. Finding
        // the right ones a week on needs the steps counted from DTSTART.
        row("every five hours, a week on",
            "DTSTART;TZID=America/New_York:20260301T120000\r\nRRULE:FREQ=HOURLY;INTERVAL=5\r\n", {2026, 3, 10}, {2026, 3, 12});
        row("every seven hours, years on, across the clock change",
            "DTSTART;TZID=America/New_York:20190301T001500\r\nRRULE:FREQ=HOURLY;INTERVAL=7\r\n", {2026, 3, 7}, {2026, 3, 10});
        // BYHOUR and BYDAY thin out an hourly rule. Berlin's clocks change on March 29, inside the
        // range, so 08:00 there moves from 03:00 to 02:00 in New York.
        row("every hour on weekday mornings, years on",
            "DTSTART;TZID=Europe/Berlin:20180102T080000\r\nRRULE:FREQ=HOURLY;BYHOUR=8,9,10;BYDAY=MO,TU,WE,TH,FR\r\n",
            {2026, 3, 26}, {2026, 4, 2});
        // There are 32 steps a day, close to 11,700 of them before the range. UNTIL is 19:00 on
        // March 1 in New York, so the series ends inside the range.
        row("every 45 minutes, a year on",
            "DTSTART:20250301T000000Z\r\nRRULE:FREQ=MINUTELY;INTERVAL=45;UNTIL=20260302T000000Z\r\n", {2026, 3, 1}, {2026, 3, 2});
        // An EXDATE may list several dates, may occur more than once and may be in another form
        // than the series: 16:00Z on March 23 is the 12:00 meeting of that Monday.
        row("dates left out",
            "DTSTART;TZID=America/New_York:20260302T120000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR\r\n"
            "EXDATE;TZID=America/New_York:20260304T120000,20260313T120000\r\nEXDATE:20260323T160000Z\r\n",
            {2026, 3, 1}, {2026, 4, 1});
        // Dates from RDATE come on top of the COUNT of three. The one from Tokyo, 09:00 on April
        // 21, is 20:00 on April 20 in New York.
        row("dates added, one in another zone",
            "DTSTART;TZID=America/New_York:20260101T120000\r\nRRULE:FREQ=MONTHLY;BYMONTHDAY=1;COUNT=3\r\n"
            "RDATE;TZID=America/New_York:20260310T120000\r\nRDATE;TZID=Asia/Tokyo:20260421T090000\r\n",
            {2026, 1, 1}, {2026, 6, 1});
        row("dates only, all day", "DTSTART;VALUE=DATE:20260305\r\nRDATE;VALUE=DATE:20260312,20260402\r\n", {2026, 3, 1},
            {2026, 5, 1});
        // The two zones change on different dates. 17:00 in Berlin is 11:00 in New York on March
        // 2, 12:00 from March 9, and 11:00 again on March 30.
        row("a Berlin meeting across both clock changes",
            "DTSTART;TZID=Europe/Berlin:20260302T170000\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n", {2026, 3, 1}, {2026, 4, 15});
        // The counterpart of the rows with a zone: a series in UTC holds its instant, so in New
        // York it moves from 09:00 to 10:00 on March 8.
        row("a UTC start keeps its instant", "DTSTART:20260302T140000Z\r\nRRULE:FREQ=DAILY;COUNT=10\r\n", {2026, 3, 1},
            {2026, 4, 1});
        row("a floating time is read here", "DTSTART:20260306T090000\r\nRRULE:FREQ=DAILY;COUNT=5\r\n", {2026, 3, 1},
            {2026, 4, 1});
        // The range covers nine years and holds the leap days of 2024, 2028 and 2032; a year
        // without the date gives nothing, not February 28 or March 1.
        row("the 29th of February", "DTSTART;TZID=America/New_York:20240229T080000\r\nRRULE:FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29\r\n",
            {2024, 1, 1}, {2033, 1, 1});
        // Weeks by number: the last days of December may be in week 1 of the next year and
        // the first days of January in the last week of the one before.
        row("the Sunday of the year's last week, all day", "DTSTART;VALUE=DATE:20261227\r\nRRULE:FREQ=YEARLY;BYWEEKNO=-1;BYDAY=SU\r\n",
            {2026, 1, 1}, {2034, 1, 1});
        // Week 1 is the first week with at least four days in the year. Counted from Sunday, the
        // week of 2026-01-01 has three days in January, so week 1 starts on January 4 and its
        // Monday is the 5th.
        row("the Monday of week 1, weeks from Sunday",
            "DTSTART;TZID=America/New_York:20260105T090000\r\nRRULE:FREQ=YEARLY;BYWEEKNO=1;BYDAY=MO;WKST=SU\r\n",
            {2026, 1, 1}, {2034, 1, 1});
        // Some years have no week 53, and a Saturday and Sunday of the same numbered week are six
        // days apart here, since the week starts on Sunday.
        row("weekends of weeks 52 and 53, weeks from Sunday",
            "DTSTART;TZID=Europe/Berlin:20261226T100000\r\nRRULE:FREQ=YEARLY;BYWEEKNO=52,53;BYDAY=SA,SU;WKST=SU\r\n",
            {2026, 1, 1}, {2034, 1, 1});
        // BYSETPOS=-1 picks from the whole year's set, not from each week, so 2026 gives the
        // Friday of week 40, October 2. The start in week 20, May 15, is an occurrence because
        // DTSTART counts as the first one.
        row("the last work day of weeks 20 and 40, every other year",
            "DTSTART;TZID=America/New_York:20260515T160000\r\nRRULE:FREQ=YEARLY;INTERVAL=2;BYWEEKNO=20,40;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1\r\n",
            {2026, 1, 1}, {2034, 1, 1});
        // Each year offers four times: two hours in week 10 and two in week 30. The count of five
        // therefore ends with 08:00 on the Thursday of week 10 in 2027, March 11.
        row("Thursdays of weeks 10 and 30 at two hours, five times",
            "DTSTART;TZID=Europe/Berlin:20260305T080000\r\nRRULE:FREQ=YEARLY;BYWEEKNO=10,30;BYDAY=TH;BYHOUR=8,14;COUNT=5\r\n",
            {2026, 1, 1}, {2030, 1, 1});
    }
    // Both readers get the same text and the same two instants, one through memory and the other
    // through a file and the command line.
    void repeatRulesAgreeWithDateutil() {
        QFETCH(QString, lines);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const std::string text = calendar(vevent("UID:r\r\nSUMMARY:Repeat\r\n" + lines.toStdString()));
        const Date start = at(from.year(), from.month(), from.day()), end = at(to.year(), to.month(), to.day());
        const auto found = CalendarFile::read(text, "test").events(start, end);
        QVERIFY(found.complete);
        QStringList ours;
        // The year is part of the text here, since several ranges span years and a match in month
        // and day alone would hide a wrong one.
        for (const CalendarEvent& e : found.events) ours << QString::fromStdString(wall(e.start, "yyyy-MM-dd HH:mm"));
        write(folder_ / "rule.ics", text);
        const QStringList theirs = occurrencesWithDateutil(folder_ / "rule.ics", start, end);
        // Without this, a script that failed and a reader that found nothing would compare as
        // equal.
        QVERIFY2(!theirs.isEmpty(), "dateutil found no occurrence");
        // The script lists its occurrences by time, so the reader must also return those of one
        // event in time order.
        QCOMPARE(ours, theirs);
    }

    // Calendar files in the forms other programs write them, read as RFC 5545 says with the
    // computer in Berlin and in New York: zones the file defines or names, DTSTART as the
    // first occurrence, a day's override written as a time, floating times of a feed that
    // names its zone, mistyped END lines, updated copies of an event, all-day occurrences
    // across clock changes, overrides of all later occurrences (RANGE=THISANDFUTURE), and
    // the older or looser forms of groupware: several rules, COUNT beside UNTIL, a
    // lower-case Z, a property written twice, a moved event that no longer repeats, and a
    // date left out of a timed series (the whole day of the series' clock, as libical
    // leaves it out).
    void filesOfOtherProgramsReadAsTheySay_data() {
        // Expected times are in UTC and all-day entries are dates, so one list per row serves for
        // both settings of the computer's zone.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a zone defined under a path, 09:00 in Los Angeles")
            << "desktop-pacific.ics" << QDate(2026, 1, 1) << QDate(2026, 8, 1)
            << QStringList{"2026-01-15 17:00Z to 01-15 18:00Z Pacific call",
                           "2026-07-15 16:00Z to 07-15 17:00Z Pacific call in summer"};
        QTest::newRow("zones under display names; a day moved by a date-time override")
            << "display-name-zones-and-day-override.ics" << QDate(2026, 1, 1) << QDate(2026, 2, 1)
            << QStringList{"2026-01-20 02:00Z to 01-20 03:00Z Bangkok supplier call",
                           "2026-01-21 12:00Z to 01-21 13:00Z Revis\u00e3o com S\u00e3o Paulo",
                           "2026-01-05 all day to 01-06 00:00 Bin day", "2026-01-19 all day to 01-20 00:00 Bin day",
                           "2026-01-26 all day to 01-27 00:00 Bin day", "2026-01-13 all day to 01-14 00:00 Bin day"};
        // The start moves from 08:00Z to 07:00Z between March 23 and 30: the local hour is kept
        // when the zone goes over to summer time.
        QTest::newRow("a zone named by its offsets, across its change to summer time")
            << "groupware-gmt-offsets.ics" << QDate(2026, 3, 1) << QDate(2026, 5, 1)
            << QStringList{"2026-03-23 08:00Z to 03-23 08:30Z Weekly planning",
                           "2026-03-30 07:00Z to 03-30 07:30Z Weekly planning",
                           "2026-04-06 07:00Z to 04-06 07:30Z Weekly planning"};
        // The second event's rule has nothing left after it is cut back, and its DTSTART is still
        // shown, once.
        QTest::newRow("DTSTART outside the rule, and a rule cut back before it")
            << "server-rule-and-start.ics" << QDate(2026, 1, 1) << QDate(2026, 3, 1)
            << QStringList{"2026-01-08 10:00Z to 01-08 11:00Z Project kick-off and follow-ups",
                           "2026-01-09 10:00Z to 01-09 11:00Z Project kick-off and follow-ups",
                           "2026-01-12 10:00Z to 01-12 11:00Z Project kick-off and follow-ups",
                           "2026-01-16 10:00Z to 01-16 11:00Z Project kick-off and follow-ups",
                           "2026-02-10 all day to 02-11 00:00 Hackathon"};
        // 00:00Z on February 27 is 19:00 the evening before in the eastern US. From March 12 the
        // same hour is 23:00Z.
        QTest::newRow("a feed in US/Eastern, across its clock change")
            << "feed-us-eastern.ics" << QDate(2026, 2, 20) << QDate(2026, 4, 1)
            << QStringList{"2026-02-27 00:00Z to 02-27 02:00Z Club night", "2026-03-06 00:00Z to 03-06 02:00Z Club night",
                           "2026-03-12 23:00Z to 03-13 01:00Z Club night", "2026-03-19 23:00Z to 03-20 01:00Z Club night",
                           "2026-03-14 14:00Z to 03-14 20:00Z Open tournament",
                           "2026-03-20 18:00Z to 03-20 20:00Z Online blitz"};
        // 18:30Z is 20:30 in Brussels in April. The festival day has no time, so it stays April 18
        // whichever zone the computer is in.
        QTest::newRow("a feed in Brussels; its days stay days")
            << "feed-brussels.ics" << QDate(2026, 4, 1) << QDate(2026, 5, 1)
            << QStringList{"2026-04-17 18:30Z to 04-17 20:30Z Screening", "2026-04-18 all day to 04-19 00:00 Festival day"};
        QTest::newRow("mistyped END lines")
            << "mistyped-end-lines.ics" << QDate(2026, 2, 1) << QDate(2026, 3, 1)
            << QStringList{"2026-02-03 17:00Z to 02-03 18:00Z Parents evening",
                           "2026-02-05 08:00Z to 02-05 09:00Z Boiler service",
                           "2026-02-07 10:00Z to 02-07 11:00Z Swimming lesson"};
        QTest::newRow("an updated copy beside the old one")
            << "updated-copies.ics" << QDate(2026, 3, 1) << QDate(2026, 4, 1)
            << QStringList{"2026-03-02 09:30Z to 03-02 09:45Z Standup (moved to three days)",
                           "2026-03-03 09:30Z to 03-03 09:45Z Standup (moved to three days)",
                           "2026-03-04 09:30Z to 03-04 09:45Z Standup (moved to three days)",
                           "2026-03-06 15:00Z to 03-06 16:00Z Retro (new room)"};
        // The range takes in the clock changes of both zones the test runs in. The weekend of
        // October 24 holds Berlin's change on the 25th and that of October 31 holds New York's on
        // November 1; both must still end at 00:00.
        QTest::newRow("all-day occurrences across clock changes")
            << "all-day-clock-changes.ics" << QDate(2026, 2, 25) << QDate(2026, 11, 10)
            << QStringList{"2026-03-01 all day to 03-02 00:00 Farmers market", "2026-03-08 all day to 03-09 00:00 Farmers market",
                           "2026-03-15 all day to 03-16 00:00 Farmers market", "2026-03-22 all day to 03-23 00:00 Farmers market",
                           "2026-03-29 all day to 03-30 00:00 Farmers market", "2026-04-05 all day to 04-06 00:00 Farmers market",
                           "2026-10-24 all day to 10-26 00:00 Weekend away", "2026-10-31 all day to 11-02 00:00 Weekend away"};
        // An override for all later occurrences changes more than the hour: the weekly review
        // moves from Monday to Tuesday and grows from 60 to 90 minutes. The override for March 16
        // alone must win over the one that began on March 2.
        QTest::newRow("overrides for this and all later occurrences, and one for a single one among them")
            << "this-and-future-overrides.ics" << QDate(2026, 2, 20) << QDate(2026, 4, 10)
            << QStringList{"2026-02-23 15:00Z to 02-23 16:00Z Staff meeting",
                           "2026-03-02 19:00Z to 03-02 20:00Z Staff meeting (afternoons from now on)",
                           "2026-03-09 18:00Z to 03-09 19:00Z Staff meeting (afternoons from now on)",
                           "2026-03-23 18:00Z to 03-23 19:00Z Staff meeting (afternoons from now on)",
                           "2026-03-16 13:00Z to 03-16 13:30Z Staff meeting (short, in the morning)",
                           "2026-03-16 08:00Z to 03-16 09:00Z Weekly review",
                           "2026-03-24 13:00Z to 03-24 14:30Z Weekly review (Tuesday afternoons)",
                           "2026-03-31 12:00Z to 03-31 13:30Z Weekly review (Tuesday afternoons)",
                           "2026-04-07 12:00Z to 04-07 13:30Z Weekly review (Tuesday afternoons)"};
        QTest::newRow("two rules, COUNT with UNTIL, a lower-case Z, a repeated start, a single event moved, a day left out")
            << "groupware-old-forms.ics" << QDate(2026, 3, 1) << QDate(2026, 4, 20)
            << QStringList{"2026-03-02 07:00Z to 03-02 07:30Z Backups checked", "2026-03-09 07:00Z to 03-09 07:30Z Backups checked",
                           "2026-03-15 07:00Z to 03-15 07:30Z Backups checked", "2026-03-16 07:00Z to 03-16 07:30Z Backups checked",
                           "2026-03-03 17:00Z to 03-03 18:00Z Course", "2026-03-04 17:00Z to 03-04 18:00Z Course",
                           "2026-03-05 17:00Z to 03-05 18:00Z Course", "2026-03-10 12:00Z to 03-10 13:00Z Lunch talk",
                           "2026-03-11 08:00Z to 03-11 09:00Z Site visit",
                           "2026-03-13 09:00Z to 03-13 10:00Z Audit (moved to Friday)",
                           "2026-04-07 01:00Z to 04-07 02:00Z Evening class", "2026-04-09 01:00Z to 04-09 02:00Z Evening class",
                           "2026-04-10 01:00Z to 04-10 02:00Z Evening class"};
        // A zone written as a list of its dated changes: each change by its DTSTART, later
        // ones by RDATE. The DTSTART is the first of them.
        QTest::newRow("a zone whose changes are listed by date, its first one in DTSTART")
            << "zone-with-dated-changes.ics" << QDate(2026, 11, 1) << QDate(2028, 1, 1)
            << QStringList{"2026-12-09 22:30Z to 12-09 23:30Z Quarterly review with Sydney",
                           "2027-06-09 23:30Z to 06-10 00:30Z Half-year planning with Sydney",
                           "2027-12-08 22:30Z to 12-08 23:30Z Year-end wrap-up with Sydney"};
        // An abbreviation the zone database keeps as a fixed offset is the file's own zone
        // where the file gives it summer time ("EST"); a place name is the database's.
        QTest::newRow("zone names the zone database knows, defined by the file")
            << "groupware-short-zone-names.ics" << QDate(2006, 3, 1) << QDate(2027, 1, 1)
            << QStringList{"2026-01-14 14:00Z to 01-14 15:00Z Board call", "2026-02-14 14:00Z to 02-14 15:00Z Board call",
                           "2026-03-14 13:00Z to 03-14 14:00Z Board call", "2026-04-14 13:00Z to 04-14 14:00Z Board call",
                           "2026-05-14 13:00Z to 05-14 14:00Z Board call", "2026-06-14 13:00Z to 06-14 14:00Z Board call",
                           "2026-07-14 13:00Z to 07-14 14:00Z Board call", "2026-08-14 13:00Z to 08-14 14:00Z Board call",
                           "2026-09-14 13:00Z to 09-14 14:00Z Board call", "2026-10-14 13:00Z to 10-14 14:00Z Board call",
                           "2026-11-14 14:00Z to 11-14 15:00Z Board call", "2026-12-14 14:00Z to 12-14 15:00Z Board call",
                           "2026-07-16 17:00Z to 07-16 19:00Z Phoenix site visit",
                           "2006-03-20 14:00Z to 03-20 15:00Z Kick-off (before the 2007 change of US summer time)"};
        // A place name the zone database knows is the database's zone, whatever the file
        // defines under it: a known writer's constant +02:30:17 for Moscow, a Sydney whose
        // first change is in 2006 before events of 2003, and US rules of before 2007 under
        // a series that runs on.
        QTest::newRow("Moscow defined as a constant offset")
            << "moscow-constant-offset.ics" << QDate(2018, 6, 1) << QDate(2018, 7, 1)
            << QStringList{"2018-06-14 09:00Z to 06-14 10:00Z Moscow office: contract signing"};
        // Both events are at 10:00 in Sydney, which is UTC+10 in June and UTC+11 in December,
        // although the file's own definition starts later than either.
        QTest::newRow("Sydney defined from a later year than its events")
            << "sydney-zone-from-2006.ics" << QDate(2003, 6, 1) << QDate(2004, 1, 1)
            << QStringList{"2003-06-16 00:00Z to 06-16 01:00Z Site survey, Parramatta",
                           "2003-11-30 23:00Z to 12-01 00:00Z Handover, Parramatta"};
        // Noon is 17:00Z in winter time and 16:00Z from March 8. By the rules the file carries,
        // summer time would begin in April, and March 8 and 9 would come out an hour late.
        QTest::newRow("US/Eastern defined by the rules of before 2007, in March")
            << "us-eastern-old-rules.ics" << QDate(2026, 3, 7) << QDate(2026, 3, 10)
            << QStringList{"2026-03-07 17:00Z to 03-07 17:30Z Noon check-in", "2026-03-08 16:00Z to 03-08 16:30Z Noon check-in",
                           "2026-03-09 16:00Z to 03-09 16:30Z Noon check-in"};
        // Under the old rules summer time would have ended on October 25, putting October 30 and
        // 31 at 17:00Z. It ends on November 1, the first day here at 17:00Z.
        QTest::newRow("US/Eastern defined by the rules of before 2007, in the autumn")
            << "us-eastern-old-rules.ics" << QDate(2026, 10, 30) << QDate(2026, 11, 2)
            << QStringList{"2026-10-30 16:00Z to 10-30 16:30Z Noon check-in", "2026-10-31 16:00Z to 10-31 16:30Z Noon check-in",
                           "2026-11-01 17:00Z to 11-01 17:30Z Noon check-in"};
        // The same under the paths desktop calendars write for the place: their copy of its
        // zone says summer time begins in April and ends in October.
        QTest::newRow("New York defined by the rules of before 2007 under a path")
            << "us-eastern-old-rules-under-paths.ics" << QDate(2026, 3, 1) << QDate(2026, 11, 15)
            << QStringList{"2026-03-09 16:00Z to 03-09 16:30Z Noon meeting, zone under a desktop path",
                           "2026-10-30 16:00Z to 10-30 16:30Z Noon meeting, zone under a desktop path",
                           "2026-03-09 16:00Z to 03-09 16:30Z Noon meeting, zone under a dated registry path",
                           "2026-10-30 16:00Z to 10-30 16:30Z Noon meeting, zone under a dated registry path"};
        // Yearly by week number without a day of the week: DTSTART's day of that week.
        QTest::newRow("yearly by week number, on DTSTART's day of the week")
            << "planner-week-numbers.ics" << QDate(2026, 1, 1) << QDate(2029, 1, 1)
            << QStringList{"2026-05-11 07:00Z to 05-11 10:00Z Spring inventory", "2027-05-17 07:00Z to 05-17 10:00Z Spring inventory",
                           "2028-05-15 07:00Z to 05-15 10:00Z Spring inventory",
                           "2026-01-02 all day to 01-03 00:00 New year kick-off",
                           "2027-01-08 all day to 01-09 00:00 New year kick-off",
                           "2028-01-07 all day to 01-08 00:00 New year kick-off"};
    }
    // Each file is read twice, with the computer in Berlin and in New York, and both readings must
    // give the same list.
    void filesOfOtherProgramsReadAsTheySay() {
        QFETCH(QString, file);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, expected);
        const std::string text = readAll(fs::path(TANDOR_FIXTURES_DIR) / "calendars" / file.toStdString());
        QVERIFY(!text.empty());
        // A failed check returns from the function at once, so the zone is put back by a guard and
        // not by a last line; otherwise one failure would make later tests run in Berlin.
        const auto restore = qScopeGuard([] { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone)); });
        for (const char* here : {"Europe/Berlin", "America/New_York"}) {
            icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(here));
            // Built after the switch, so it stands for the zone just set. The ends of the range
            // are midnights there, and the file is also parsed inside the loop, which keeps
            // anything worked out in the other zone from being used.
            const ICalendar::Zone local;
            const auto day = [&](QDate d) { return local.instant({d.year(), d.month(), d.day()}); };
            const auto found = CalendarFile::read(text, "test").events(day(from), day(to));
            QVERIFY(found.complete);
            QStringList seen;
            for (const CalendarEvent& e : found.events) seen << told(e);
            // A plain comparison would not say which zone failed; the message names it and lists
            // what was found.
            QVERIFY2(seen == expected, qPrintable(QString::fromLatin1(here) + QStringLiteral(":\n") + seen.join(QLatin1Char('\n'))));
        }
    }

    // A series of floating times, as RFC 5545's own example writes it, leaves out the dates
    // and moves the occurrence written in UTC, and a series in a zone those written as
    // floating times: they name the series' clock readings, as its UNTIL does, wherever
    // the computer is.
    void datesOfAnotherFormNameTheSeriesClock() {
        // The file holds three kinds of series under different titles, told apart below by title:
        // a daily check, a weekly call and a call in Berlin time.
        const std::string text = readAll(fs::path(TANDOR_FIXTURES_DIR) / "calendars" / "rfc-floating-exdates.ics");
        QVERIFY(!text.empty());
        const auto restore = qScopeGuard([] { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone)); });
        for (const char* here : {"Europe/Berlin", "America/New_York"}) {
            icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(here));
            const ICalendar::Zone local;
            const auto day = [&](int y, int m, int d) { return local.instant({y, m, d}); };
            const CalendarFile file = CalendarFile::read(text, "test");
            // The long range checks the number of daily checks; the shorter ones below check which
            // dates are left out or moved without listing 97 rows.
            const auto all = file.events(day(1996, 3, 1), day(1996, 9, 1));
            QVERIFY(all.complete);
            QCOMPARE(std::count_if(all.events.begin(), all.events.end(),
                                   [](const CalendarEvent& e) { return e.title() == "Daily check"; }),
                     97);
            // Floating times are printed on the computer's own clock, because that is what stays
            // the same: 01:00 and 09:00 in either zone, though the instants differ.
            const std::unique_ptr<icu::TimeZone> clock(icu::TimeZone::createDefault());
            QStringList seen;
            // The daily checks are kept only up to April 5, enough to show April 2 to 4 missing.
            // The Berlin calls belong to a fixed zone and are compared apart.
            for (const CalendarEvent& e : file.events(day(1996, 4, 1), day(1996, 4, 23)).events)
                if (!e.title().starts_with("Berlin call") && (e.title() != "Daily check" || e.start < day(1996, 4, 6)))
                    seen << QString::fromStdString(format(e.start, "MM-dd HH:mm ", *clock) + e.title());
            QVERIFY2(seen == QStringList({"04-01 01:00 Daily check", "04-05 01:00 Daily check", "04-01 09:00 Weekly call",
                                          "04-15 09:00 Weekly call", "04-22 09:00 Weekly call",
                                          "04-08 14:00 Weekly call (afternoon)"}),
                     qPrintable(QString::fromLatin1(here) + QStringLiteral(":\n") + seen.join(QLatin1Char('\n'))));
            // A series with a named zone is the opposite case: its instants are the same wherever
            // the computer is, so these are compared in UTC. 07:00Z is 09:00 in Berlin in April.
            QStringList berlin;
            for (const CalendarEvent& e : file.events(day(1996, 4, 1), day(1996, 4, 8)).events)
                if (e.title().starts_with("Berlin call")) berlin << told(e);
            QVERIFY2(berlin == QStringList({"1996-04-01 07:00Z to 04-01 08:00Z Berlin call",
                                            "1996-04-03 07:00Z to 04-03 08:00Z Berlin call",
                                            "1996-04-05 07:00Z to 04-05 08:00Z Berlin call",
                                            "1996-04-04 13:00Z to 04-04 14:00Z Berlin call (afternoon)"}),
                     qPrintable(QString::fromLatin1(here) + QStringLiteral(":\n") + berlin.join(QLatin1Char('\n'))));
        }
    }

    // A busy calendar: 250 weekly meetings on two days, a thousand times each from 2020.
    // Every December occurrence shows, and each rule still ends after its thousandth.
    void aBusyCalendarShowsEveryOccurrence() {
        // Builds 250 meetings with different start times: 25 to the hour, two minutes apart, from
        // 08:00 to 17:48. Meeting 30 starts at 09:10.
        std::string events;
        for (int i = 0; i < 250; ++i) {
            char start[32];
            std::snprintf(start, sizeof start, "20200106T%02d%02d00", 8 + i / 25, (i % 25) * 2);
            events += vevent("UID:meeting-" + std::to_string(i) + "\r\nSUMMARY:Meeting " + std::to_string(i) +
                             "\r\nDTSTART;TZID=America/New_York:" + start +
                             "\r\nDURATION:PT30M\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE;COUNT=1000\r\n");
        }
        // One parsed file serves two ranges, so working out December must not disturb what the
        // range at the end of the series gives.
        const CalendarFile file = CalendarFile::read(calendar(events), "busy");
        const auto december = file.events(at(2025, 12, 1), at(2026, 1, 1));
        QVERIFY(december.complete);
        // December 2025 has five Mondays and five Wednesdays, which makes ten days of 250
        // meetings.
        QCOMPARE(december.events.size(), std::size_t(2500));
        // The 1000th is Wednesday 2029-08-01; the Monday after it is past the count.
        const auto end = file.events(at(2029, 7, 29), at(2029, 8, 8));
        QVERIFY(end.complete);
        // Monday, July 30 and Wednesday, August 1 are the last two days of the series. August 6
        // also lies in the range, so a count lost on the way would show as 750.
        QCOMPARE(end.events.size(), std::size_t(500));
        for (const CalendarEvent& e : end.events) QVERIFY(e.start < at(2029, 8, 2));

        // The same load through the folder: it must neither drop events nor report a problem that
        // a direct read does not have.
        write(folder_ / "busy.ics", calendar(events));
        FolderCalendars calendars(folder_, false);
        const CalendarRead read = calendars.events(at(2025, 12, 1), at(2026, 1, 1));
        QVERIFY(read.problems.empty());
        QCOMPARE(read.events.size(), std::size_t(2500));
    }

    // The bad files lie beside a good one, so this also checks that one file's failure does not
    // take the others with it.
    void brokenFilesGiveAnErrorAndNoCrash() {
        write(folder_ / "good.ics", calendar(vevent("UID:g\r\nSUMMARY:Dentist\r\nDTSTART:20260310T150000Z\r\n")));
        // The length is given because the text holds zero bytes; built from the bare literal, the
        // string would end after its first four bytes.
        write(folder_ / "broken.ics", std::string("PK\x03\x04\x00\x00garbage\xff\xfe", 16));
        write(folder_ / "empty.ics", "");
        // Cut off in its second event: the complete first one is still read.
        write(folder_ / "truncated.ics", "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:t\nSUMMARY:Kept\nDTSTART:20260311T150000Z\nEND:VEVENT\n"
                                         "BEGIN:VEVENT\nUID:t2\nSUMMARY:Lost\nDTSTART:2026");
        // Five thousand events are opened and none is closed, so a reader that went one level
        // deeper for each BEGIN would be 5,000 levels down.
        std::string nested = "BEGIN:VCALENDAR\r\n";
        for (int i = 0; i < 5000; ++i) nested += "BEGIN:VEVENT\r\nSUMMARY:Nested\r\nDTSTART:20260316T150000Z\r\n";
        write(folder_ / "nested.ics", nested);
        // Each event breaks one rule and the file as a whole stays a calendar. What can still be
        // shown is expected to be: the first occurrence for an interval of zero, the event itself
        // for an impossible duration. The stray lines before the last END must not stop the
        // reading.
        const std::string hostile = "BEGIN:VCALENDAR\r\n" +
                   vevent("UID:h1\r\nSUMMARY:Bad date\r\nDTSTART:20261399T250000\r\n") +
                   vevent("UID:h2\r\nSUMMARY:" + std::string(200000, 'x') + "\r\nDTSTART:20260312T150000Z\r\n") +
                   vevent("UID:h3\r\nSUMMARY:Zero interval\r\nDTSTART:20260313T150000Z\r\nRRULE:FREQ=DAILY;INTERVAL=0\r\n") +
                   vevent("UID:h4\r\nSUMMARY:Huge count\r\nDTSTART:19000101T150000Z\r\nRRULE:FREQ=DAILY;COUNT=999999999999\r\n") +
                   vevent("UID:h5\r\nSUMMARY:Huge duration\r\nDTSTART:20260314T150000Z\r\nDURATION:P999999999999999D\r\n") +
                   vevent("UID:h6\r\nSUMMARY:Secondly\r\nDTSTART:20260315T150000Z\r\nRRULE:FREQ=SECONDLY\r\n") +
                   "no colon here\r\n:\r\n;;;:\r\nEND:VCALENDAR\r\n";
        write(folder_ / "hostile.ics", hostile);

        FolderCalendars calendars(folder_, false);
        const CalendarRead read = calendars.events(at(2026, 3, 1), at(2026, 4, 1));
        // Two kinds of trouble are told apart: a file that is no calendar at all, and a calendar
        // with repeating events that could not be followed. The files cut off in the middle,
        // truncated and nested, raise no problem.
        QCOMPARE(list(read.problems), QStringList({"\u201cbroken\u201d is not an iCalendar file.",
                                                   "\u201cempty\u201d is not an iCalendar file.",
                                                   "Some repeating events of \u201chostile.ics\u201d are not shown."}));
        QStringList titles;
        // One title is 200,000 characters long; cutting each to 20 keeps a failure message
        // readable and leaves the titles looked for here whole.
        for (const CalendarEvent& e : read.events) titles << QString::fromStdString(e.title().substr(0, 20));
        QVERIFY2(titles.contains("Dentist") && titles.contains("Kept") && !titles.contains("Lost"), qPrintable(titles.join(", ")));
        QVERIFY(titles.contains("Zero interval") && titles.contains("Huge duration") && titles.contains("Secondly"));
        // A count libical cannot hold leaves the rule unfollowed: its first occurrence was in 1900.
        QVERIFY(!titles.contains("Huge count"));
        // An event every second from March 15 to the end of the range would come to well over a
        // million entries, so the number given back has to be bounded, yet not fall to zero.
        QVERIFY(titles.count("Secondly") >= 1 && titles.count("Secondly") <= 5000);
        QVERIFY(!titles.contains("Bad date"));
        // Events that never end each end where the next begins; the last, cut off by the
        // end of the file, is left out.
        QCOMPARE(titles.count("Nested"), 4999);

        // Reading a text directly throws when it is not a calendar. FolderCalendars turns the same
        // situation into a line in problems, as above.
        QVERIFY_THROWS_EXCEPTION(CalendarFileError, CalendarFile::read("hello", "x"));
    }

    // Events that a limit leaves out are never left out without a word: past the first
    // 50,000 events of a file (the newest days of a long export), past the dates an event
    // may list, and past the occurrences a range may hold, which the first occurrences of
    // single events count towards too.
    void eventsLeftOutByALimitAreSaidToBe() {
        std::string days;
        // Ten more than the limit. The days run on from 1890 without a gap, so an event's number
        // is also its distance in days from the first.
        const std::size_t total = CalendarFile::maxEvents + 10;
        const QDate first(1890, 1, 1);
        for (std::size_t i = 0; i < total; ++i)
            days += vevent("UID:day-" + std::to_string(i) + "\r\nDTSTART;VALUE=DATE:" +
                           first.addDays(qint64(i)).toString(QStringLiteral("yyyyMMdd")).toStdString() + "\r\nSUMMARY:Day " +
                           std::to_string(i) + "\r\n");
        write(folder_ / "export.ics", calendar(days));
        FolderCalendars calendars(folder_, false);
        const QDate last = first.addDays(qint64(total) - 1);
        // The range is the last 20 days of the list, ten on each side of the limit. The last day
        // is 2026-12-03, so its start is written as December -16, which at() rolls back to
        // November 14.
        const CalendarRead read = calendars.events(at(last.year(), last.month(), last.day() - 19), at(last.year(), last.month(), last.day() + 1));
        QCOMPARE(list(read.problems), QStringList({"Only the first 50,000 events of \u201cexport.ics\u201d are shown."}));
        // Days 49,990 to 49,999 are inside the limit and shown; the ten after them are reported by
        // the problem text above.
        QCOMPARE(read.events.size(), std::size_t(10));
        QCOMPARE(read.events.back().title(), "Day " + std::to_string(CalendarFile::maxEvents - 1));

        // The loop runs to 5,000 inclusive and so writes 5,001 dates, the first without a comma
        // before it.
        std::string dates = "RDATE:";
        for (int i = 0; i <= 5'000; ++i) dates += (i ? "," : "") + QDate(2026, 1, 1).addDays(i).toString(QStringLiteral("yyyyMMdd")).toStdString() + "T090000Z";
        const auto listed = CalendarFile::read(calendar(vevent("UID:listed\r\nDTSTART:20251231T090000Z\r\n" + dates + "\r\n")), "t");
        // January's dates stand at the front of the list, yet the range is not called complete:
        // once dates of the list are dropped, the reader has to say so.
        QVERIFY(!listed.events(at(2026, 1, 1), at(2026, 2, 1)).complete);

        std::string crowd;  // 200 hourly events of 1,000 hours fill a range's 200,000 occurrences
        for (int i = 0; i < 200; ++i)
            crowd += vevent("UID:hourly-" + std::to_string(i) + "\r\nDTSTART:20260101T120000Z\r\nRRULE:FREQ=HOURLY;COUNT=1000\r\n");
        // Added last, so the hourly events have used up the allowance by the time it is reached.
        crowd += vevent("UID:single\r\nSUMMARY:Single\r\nDTSTART:20260110T120000Z\r\n");
        // A thousand hours from January 1, 12:00Z end on February 12 at 03:00Z, two hours before
        // this range does, so the range takes in all 200,000.
        const auto crowded = CalendarFile::read(calendar(crowd), "t").events(at(2026, 1, 1), at(2026, 2, 12));
        QVERIFY(std::none_of(crowded.events.begin(), crowded.events.end(), [](const CalendarEvent& e) { return e.title() == "Single"; }));
        QVERIFY(!crowded.complete);
    }

    // ---- access and adding ----

    void accessFollowsTheFolder() {
        // Nothing decided while the folder is missing; asking creates it, private.
        {
            // The folder does not exist yet, and that is a third state: neither allowed nor
            // denied, so the user can still be asked.
            FolderCalendars calendars(folder_, false);
            QVERIFY(!calendars.allowed() && !calendars.denied());
            QVERIFY(calendars.events(at(2026, 3, 1), at(2026, 4, 1)).events.empty());
            QVERIFY(!calendars.add(invite("Lunch", at(2026, 3, 10, 12))));
            // The spy has to be there before ask(), which is expected to announce the change
            // exactly once.
            QSignalSpy changed(&calendars, &SystemCalendars::accessChanged);
            calendars.ask();
            QVERIFY(calendars.allowed() && !calendars.denied());
            QCOMPARE(changed.count(), 1);
            struct stat info {};
            QCOMPARE(::stat(folder_.c_str(), &info), 0);
            // The mask keeps the permission bits and drops the file type; 0700 lets nobody but the
            // owner list or enter the folder.
            QCOMPARE(info.st_mode & 0777, 0700u);
        }
        // A file where the folder should be: refused, and asking again changes nothing.
        const fs::path blocked = fs::path(dir_->path().toStdString()) / "blocked";
        write(blocked, "a file");
        FolderCalendars refused(blocked, false);
        QVERIFY(!refused.allowed() && refused.denied());
        refused.ask();
        QVERIFY(!refused.allowed() && refused.denied());
        QVERIFY(!refused.add(invite("Lunch", at(2026, 3, 10, 12))));
        // Switched off: the folder is neither read nor made, even though it exists.
        write(folder_ / "work.ics", calendar(vevent("UID:a\r\nSUMMARY:A\r\nDTSTART:20260310T150000Z\r\n")));
        // With true as its second argument the object behaves as if undecided, even for a folder
        // that exists and holds a calendar, and ask() does not change that.
        FolderCalendars off(folder_, true);
        QVERIFY(!off.allowed() && !off.denied());
        off.ask();
        QVERIFY(!off.allowed() && !off.denied());
        QVERIFY(off.events(at(2026, 3, 1), at(2026, 4, 1)).events.empty());
        QVERIFY(!off.add(invite("Lunch", at(2026, 3, 10, 12))));
        // A refused add must not leave a default calendar behind.
        QVERIFY(!fs::exists(folder_ / FolderCalendars::defaultFileName));
    }

    void addedEventsReadBackWithPythonICalendar() {
        if (!fs::exists("/usr/bin/python3")) QSKIP("no /usr/bin/python3");
        // The event that one of the invitations below repeats. It sits in another file than the
        // one that is written to, so the search for duplicates has to cover the whole folder.
        write(folder_ / "work.ics", calendar(vevent("UID:a\r\nSUMMARY:Budget sync\r\nDTSTART:20260310T150000Z\r\n")));
        FolderCalendars calendars(folder_, false);
        // A semicolon, a comma, a line break and a backslash each have a meaning in iCalendar text
        // and must be escaped when written. Python's reader undoes the escaping, so a mistake
        // shows as a different title.
        const std::string tricky = "Design review; Q3, final\nround \\ notes";
        QVERIFY(calendars.add(invite(tricky, at(2026, 3, 10, 9), std::nullopt, false, "Room 4")));
        QVERIFY(calendars.add(invite("Offsite", at(2026, 3, 12), std::nullopt, true, "")));
        QVERIFY(calendars.add(invite("Launch", at(2026, 3, 13, 16), at(2026, 3, 13, 17, 30))));
        // Already there: the same invitation again, and one a calendar holds 30 s away.
        QVERIFY(calendars.add(invite(tricky, at(2026, 3, 10, 9))));
        // add() returns true for an event that is already held as well, so its result does not
        // show whether something was written; the number of events read back does. 11:00 in New
        // York on March 10 is the 15:00Z of work.ics.
        QVERIFY(calendars.add(invite("Budget sync", Date{at(2026, 3, 10, 11).secondsSince1970 + 30})));
        // Titles that differ in letter case are different events.
        QVERIFY(calendars.add(invite("LAUNCH", at(2026, 3, 13, 16))));

        const fs::path file = folder_ / FolderCalendars::defaultFileName;
        struct stat info {};
        QCOMPARE(::stat(file.c_str(), &info), 0);
        // The file is readable by its owner alone, like the folder that ask() creates.
        QCOMPARE(info.st_mode & 0777, 0600u);
        const QJsonArray events = readWithPython(file);
        // The four are the tricky title, Offsite, Launch and LAUNCH, in the order they were added,
        // which the indexes below rely on. The two repeated invitations added nothing.
        QCOMPARE(events.size(), 4);
        const auto e = [&](int i) { return events[i].toObject(); };
        QCOMPARE(e(0).value("summary").toString(), QString::fromStdString(tricky));
        // Timed events are written in UTC: 09:00 in New York on March 10 is 13:00Z, two days after
        // the change to summer time.
        QCOMPARE(e(0).value("start").toString(), QStringLiteral("2026-03-10T13:00:00+0000"));
        QCOMPARE(e(0).value("end").toString(), QStringLiteral("2026-03-10T14:00:00+0000"));  // an hour when no end is given
        QCOMPARE(e(0).value("location").toString(), QStringLiteral("Room 4"));
        // A bare date, not a midnight in some zone, so the day stays the same for a reader
        // anywhere.
        QCOMPARE(e(1).value("start").toString(), QStringLiteral("2026-03-12"));
        QCOMPARE(e(1).value("end").toString(), QStringLiteral("2026-03-13"));  // a day when no end is given
        // An empty location is left out of the file altogether; an empty LOCATION line would come
        // back as an empty text, not as null.
        QVERIFY(e(1).value("location").isNull());
        QCOMPARE(e(2).value("end").toString(), QStringLiteral("2026-03-13T21:30:00+0000"));
        QCOMPARE(e(3).value("summary").toString(), QStringLiteral("LAUNCH"));
        QVERIFY(e(0).value("uid").toString() != e(3).value("uid").toString());
        // And this reader finds them again, in the calendar named for the app.
        const auto again = calendars.events(at(2026, 3, 10), at(2026, 3, 11)).events;
        // The same object that wrote the events is asked, so it has to notice its own change to
        // the file. The line break in the title must also survive the way back.
        QVERIFY(std::any_of(again.begin(), again.end(), [&](const CalendarEvent& ev) {
            return ev.title() == tricky && ev.calendarTitle() == "Tandor" && ev.location() == "Room 4";
        }));
    }

    void addingKeepsWhatTheDefaultCalendarHeld() {
        const fs::path file = folder_ / FolderCalendars::defaultFileName;
        // Not a calendar: never rewritten.
        write(file, "my own notes, not a calendar");
        FolderCalendars calendars(folder_, false);
        // Adding fails here instead of replacing the file, although the folder itself is allowed.
        QVERIFY(!calendars.add(invite("Lunch", at(2026, 3, 10, 12))));
        QCOMPARE(readAll(file), std::string("my own notes, not a calendar"));
        // A calendar written by someone else, with bare line feeds: kept byte for byte.
        const std::string mine = "BEGIN:VCALENDAR\nVERSION:2.0\nX-WR-CALNAME:Mine\nBEGIN:VEVENT\nUID:x\nSUMMARY:Old\n"
                                 "DTSTART:20260301T100000Z\nEND:VEVENT\n";
        write(file, mine + "END:VCALENDAR\n");
        QVERIFY(calendars.add(invite("Lunch", at(2026, 3, 10, 12))));
        const std::string after = readAll(file);
        // The new event is put in just before the closing END:VCALENDAR. Its own lines end in
        // \r\n, while the lines around it keep the bare line feeds they had.
        QVERIFY(after.starts_with(mine + "BEGIN:VEVENT\r\n"));
        QVERIFY(after.ends_with("END:VEVENT\r\nEND:VCALENDAR\n"));
        // Mixed line ends must not stop the reader: the old event and the new one are both
        // counted.
        QCOMPARE(CalendarFile::read(after, "x").eventCount(), std::size_t(2));
    }

    // ---- the month grid ----

    void monthGrid_data() {
        // The number of cells is the days of the month plus those before it in its first week,
        // rounded up to whole weeks.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("firstDay");
        QTest::addColumn<QString>("firstName");
        // The one shape that needs just four weeks: 28 days starting on the first column, with no
        // day of another month around them.
        QTest::newRow("28-day February on the first weekday") << "en_US" << 2015 << 2 << 28 << "2015-02-01" << "Sun";
        QTest::newRow("the same, weeks from Monday") << "en_GB" << 2021 << 2 << 28 << "2021-02-01" << "Mon";
        // August 1, 2020 is a Saturday. Six days before it and 31 of its own make 37, which takes
        // six weeks.
        QTest::newRow("31 days from the last weekday") << "en_US" << 2020 << 8 << 42 << "2020-07-26" << "Sun";
        // The same month as the next row under another week start. March 1, 2026 is a Sunday, the
        // last column here, so the grid grows from 35 cells to 42 and starts on February 23.
        QTest::newRow("starting on Sunday, weeks from Monday") << "en_GB" << 2026 << 3 << 42 << "2026-02-23" << "Mon";
        QTest::newRow("starting on Sunday") << "en_US" << 2026 << 3 << 35 << "2026-03-01" << "Sun";
        // The clocks go back on the first day shown, which therefore has 25 hours; a grid built in
        // steps of 24 hours would be off midnight from the second cell on.
        QTest::newRow("a clock change inside") << "en_US" << 2026 << 11 << 35 << "2026-11-01" << "Sun";
        // April 1, 2026 is a Wednesday, so three days of March come first, and 33 days round up to
        // 35.
        QTest::newRow("starting mid-week") << "en_US" << 2026 << 4 << 35 << "2026-03-29" << "Sun";
    }
    void monthGrid() {
        QFETCH(QString, locale);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, count);
        QFETCH(QString, firstDay);
        QFETCH(QString, firstName);
        const MonthGrid grid({locale.toStdString(), zone});
        // Any moment of the month leads to its first midnight, here from the middle of an
        // afternoon.
        const Date first = grid.monthContaining(at(year, month, 17, 15, 30));
        QCOMPARE(first, at(year, month, 1));
        const auto days = grid.days(first);
        QCOMPARE(int(days.size()), count);
        QCOMPARE(QString::fromStdString(wall(days.front(), "yyyy-MM-dd")), firstDay);
        const auto names = grid.weekdaySymbols();
        QCOMPARE(QString::fromStdString(names.front()), firstName);
        for (std::size_t i = 0; i < days.size(); ++i) {
            QCOMPARE(grid.local().startOfDay(days[i]), days[i]);  // each at its midnight
            // The distance is counted in calendar days, so a day of 23 or 25 hours still counts as
            // 1. Together with the check above, this rules out a day that is repeated or left out.
            if (i > 0) QCOMPARE(*grid.local().dayDistance(days[i - 1], days[i]), 1);
            // A row's first cell must fall on the same weekday as the grid's first.
            if (i % 7 == 0) QCOMPARE(wall(days[i], "EEE"), wall(days[0], "EEE"));
        }
    }

    // ---- the entries of a day ----

    void dayItemsOrderAndDuplicates() {
        const LocalCalendar local(settings);
        const Date midnight = at(2026, 3, 10), noon = at(2026, 3, 10, 12);
        DayItemSources sources;
        // The event starts and ends at noon: one without any length still belongs to its day.
        CalendarEvent timed{.texts = std::make_shared<const EventTexts>(EventTexts{.identifier = "e", .title = "Sync", .calendarTitle = "Work"}),
                            .start = noon,
                            .end = noon};
        sources.events = {timed};
        // The first mail entry has the calendar event's title and time on purpose. It is still
        // listed, since only answered invitations give way to an event that is already there. The
        // second is at midnight but has a time, so it must not pass for an all-day entry.
        sources.mail = {UpcomingItem{"A", "t1", MailEvent{MailEvent::Kind::delivery, noon, true, "Sync", ""}},
                        UpcomingItem{"A", "t2", MailEvent{MailEvent::Kind::renewal, midnight, true, "", ""}}};
        const auto answered = [&](const std::string& uid, const std::string& title, double seconds, bool allDay = false) {
            return AnsweredInvite{uid, "A", "t1", title, Date{seconds}, std::nullopt, allDay, "", "ACCEPTED"};
        };
        // The offsets below are seconds after noon. 59.5 s from the calendar event is close enough
        // to be the same meeting, and so are 30 s between i2 and i3; i4, 90 s after i2, is listed
        // by itself.
        const double n = noon.secondsSince1970;
        sources.invites = {answered("i1", "Sync", n + 59.5),          // a calendar holds it
                           answered("i2", "Retro", n + 3600),
                           answered("i3", "Retro", n + 3630),         // 30 s after another invitation
                           answered("i4", "Retro", n + 3690),         // 60 s after the first: not the same
                           answered("i5", "Caf\u00e9", n + 7200),
                           answered("i6", "Cafe\u0301", n + 7210),   // the same title, composed apart
                           answered("i7", "caf\u00e9", n + 7220),    // letter case counts
                           answered("i8", "Holiday", midnight.secondsSince1970, true)};
        // A message stands for a moment without a length, so the range is taken as starting at its
        // first instant and ending just before its last.
        sources.scheduled = {ScheduledMessage{.id = "s1", .sendAt = at(2026, 3, 1)},      // the window's start: shown
                             ScheduledMessage{.id = "s2", .sendAt = at(2026, 4, 12)}};    // its end: left out
        // The map's keys are midnights in the given zone. A day without entries has no key, so
        // at() throws for it and count() is the way to ask.
        const DayItemMap days = dayItems(sources, at(2026, 3, 1), at(2026, 4, 12), local, QColor(Qt::blue));
        QStringList ids;
        for (const DayItem& i : days.at(midnight)) ids << QString::fromStdString(i.id);
        // All-day first (also before a timed item at midnight), then by time; equal times
        // keep the order calendar, mail.
        QCOMPARE(ids, QStringList({"invite-A|i8", "mail-A|t2", "cal-e-" + QString::fromStdString(decimalSeconds(noon)), "mail-A|t1",
                                   "invite-A|i2", "invite-A|i4", "invite-A|i5", "invite-A|i7"}));
        // The space between time and AM is a narrow no-break one, U+202F, so a plain space in the
        // expected text would not match.
        QCOMPARE(days.at(midnight)[1].detail, std::string("12:00\u202fAM \u00b7 Renewal \u00b7 from mail"));
        // With no title from the mail, the kind of event serves as the title.
        QCOMPARE(days.at(midnight)[1].title, std::string("Renewal"));
        QVERIFY(days.count(at(2026, 3, 1)));
        QVERIFY(!days.count(at(2026, 4, 12)));
        QCOMPARE(days.at(at(2026, 3, 1)).front().title, std::string("Send: (no subject)"));

        // Past its time, a message that has not gone out says so and why.
        DayItemSources late;
        late.scheduled = {ScheduledMessage{.id = "r", .sendAt = at(2026, 3, 2, 14),
                                           .retrying = "The mail server closed the connection."},
                          ScheduledMessage{.id = "f", .sendAt = at(2026, 3, 2, 15), .error = "Sign-in failed: no"}};
        // The value must stay a copy: dayItems returns a temporary map, and a reference into it
        // would dangle once the statement ends.
        const auto lateDay = dayItems(late, at(2026, 3, 1), at(2026, 4, 12), local, QColor(Qt::blue)).at(at(2026, 3, 2));
        QCOMPARE(lateDay.at(0).detail,
                 std::string("2:00\u202fPM \u00b7 not sent yet, trying again: The mail server closed the connection."));
        QCOMPARE(lateDay.at(1).detail, std::string("3:00\u202fPM \u00b7 not sent: Sign-in failed: no"));
        // A message still being retried gets the warning sign too, not just one that has failed.
        QCOMPARE(lateDay.at(0).icon, std::string("exclamationmark.triangle"));
    }

    // ---- the section ----

    void monthNavigationAndSelection() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        auto calendars = std::make_shared<FolderCalendars>(folder_, false);
        CalendarSection section;
        section.setCalendarSettings(settings);
        // A fixed clock makes March 10, 2026 today, whatever day the test runs on.
        section.setNow([] { return at(2026, 3, 10, 15); });
        section.setCalendars(calendars);
        section.setAppModelObject(&model);
        // Cells are numbered from the grid's first day. March 2026 starts on a Sunday, so cell 9
        // is March 10. The list is fetched anew at each call, because moving the month replaces
        // it.
        const auto cell = [&](int i) { return section.property("cells").toList().at(i).toMap(); };

        QCOMPARE(section.monthTitle(), QStringLiteral("March 2026"));
        QCOMPARE(section.dayTitle(), QStringLiteral("Tuesday, Mar 10"));
        QCOMPARE(section.weekdays().front(), QStringLiteral("Sun"));
        QCOMPARE(section.rows(), 5);
        QVERIFY(cell(9).value("today").toBool() && cell(9).value("selected").toBool());
        QCOMPARE(cell(9).value("day").toInt(), 10);
        QVERIFY(!cell(8).value("today").toBool());

        // The next month keeps the selection, which its grid does not show.
        section.shift(1);
        QCOMPARE(section.monthTitle(), QStringLiteral("April 2026"));
        QCOMPARE(section.dayTitle(), QStringLiteral("Tuesday, Mar 10"));
        // The selection lives beside the month on show, not in its cells: March 10 is still the
        // day in the title while no cell of April is marked.
        const auto cells = section.property("cells").toList();
        QVERIFY(std::none_of(cells.begin(), cells.end(), [](const QVariant& c) { return c.toMap().value("selected").toBool(); }));
        QVERIFY(!cell(0).value("inMonth").toBool());  // March 29
        QVERIFY(cell(3).value("inMonth").toBool());   // April 1
        // A day of the next month is selected without moving the month.
        section.select(34);
        // April's grid begins on March 29, so cell 34, its last, is May 2.
        QCOMPARE(section.dayTitle(), QStringLiteral("Saturday, May 2"));
        QCOMPARE(section.monthTitle(), QStringLiteral("April 2026"));
        // Today brings back both.
        section.goToday();
        QCOMPARE(section.monthTitle(), QStringLiteral("March 2026"));
        QCOMPARE(section.dayTitle(), QStringLiteral("Tuesday, Mar 10"));
        // Fourteen months back crosses two year ends, which a month number without its year would
        // not survive.
        section.shift(-14);
        QCOMPARE(section.monthTitle(), QStringLiteral("January 2025"));
    }

    void dayListGathersEverySource() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        // The mail event and the answered invitations below are tied to this message's
        // conversation, which is how choosing one of them can lead back to it.
        const MessageSummary bill = f.insert(FolderRole::inbox, 1, {.messageID = "bill@x", .subject = "Your bill"});
        const MessageSummary sent = f.insert(FolderRole::sent, 2, {.messageID = "sent@x", .subject = "Proposal"});
        f.store->setTriage("A", bill.threadKey, Triage{}, Date{1'700'000'000});
        f.store->setEvent("A", bill.threadKey, MailEvent{MailEvent::Kind::bill, at(2026, 3, 10, 9), true, "", "$12.50"});
        // Stores an invitation that was already answered, with only its title, time, status and
        // place varying from call to call.
        const auto answered = [&](const std::string& uid, const std::string& title, Date start, const std::string& status,
                                  bool allDay = false, const std::string& location = "") {
            f.store->save(AnsweredInvite{uid, "A", bill.threadKey, title, start, std::nullopt, allDay, location, status});
        };
        // The declined Retro must not appear. The second Coffee, 30 s after the first, is taken
        // for the same meeting, as Budget sync is for the calendar's event.
        answered("u1", "Budget sync", Date{at(2026, 3, 10, 11).secondsSince1970 + 30}, "ACCEPTED");  // the calendar has it
        answered("u2", "Offsite", at(2026, 3, 10), "TENTATIVE", true, "Lake house");
        answered("u3", "Retro", at(2026, 3, 10, 16), "DECLINED");
        answered("u4", "Coffee", at(2026, 3, 10, 14), "ACCEPTED");
        answered("u5", "Coffee", Date{at(2026, 3, 10, 14).secondsSince1970 + 30}, "ACCEPTED");
        OutgoingMessage message(Address{"Me", "me@example.com"});
        message.to = {Address{"", "ann@example.com"}};
        // The empty subject is what brings up "(no subject)" in the list.
        message.subject = "";
        f.store->schedule(message, "A", at(2026, 3, 10, 17), 0);
        f.store->schedule(message, "A", at(2026, 4, 30, 17), 0);  // outside the grid
        f.store->addFollowUp("A", "sent@x", "Proposal", {Address{"Dana Lee", "dana@example.com"}}, at(2026, 3, 3), at(2026, 3, 10, 18));
        // There is no message with this ID in the store and nobody to name, so the row reads "no
        // reply from anyone" and choosing it can only end in a message to the user.
        f.store->addFollowUp("A", "missing@x", "Lost", {}, at(2026, 3, 3), at(2026, 3, 10, 19));
        write(folder_ / "work.ics", calendar(vevent("UID:b\r\nSUMMARY:Budget sync\r\nDTSTART:20260310T150000Z\r\n"),
                                             "X-WR-CALNAME:Work\r\nCOLOR:#336699\r\n"));
        AppModel& model = f.makeModel();
        // The scheduled messages were put into the store directly; the model has to fetch them
        // before the section can show them.
        f.await([&](auto done) { model.refreshOutbox(done); });

        auto calendars = std::make_shared<FolderCalendars>(folder_, false);
        CalendarSection section;
        section.setCalendarSettings(settings);
        section.setNow([] { return at(2026, 3, 10, 8); });
        section.setCalendars(calendars);
        std::vector<QUrl> opened;
        // Collects the links, so choosing a calendar event opens no other program during the test.
        section.setOpener([&](const QUrl& url) { opened.push_back(url); });
        section.setAppModelObject(&model);
        // Loading runs in the background: first wait for one load to land, then drain() lets what
        // else was started finish before the rows are read.
        QTRY_VERIFY(section.loads() >= 1);
        drain();

        QStringList rows;
        for (const QVariant& v : section.property("dayItems").toList()) {
            const auto m = v.toMap();
            rows << m.value("title").toString() + " | " + m.value("detail").toString();
        }
        QCOMPARE(rows, QStringList({
                           "Offsite | All day \u00b7 maybe \u00b7 Lake house",
                           "Payment due | 9:00\u202fAM \u00b7 Payment due \u00b7 $12.50 \u00b7 from mail",
                           "Budget sync | 11:00\u202fAM \u00b7 Work",
                           "Coffee | 2:00\u202fPM \u00b7 accepted",
                           "Send: (no subject) | 5:00\u202fPM \u00b7 scheduled message",
                           "Follow up: Proposal | 6:00\u202fPM \u00b7 no reply from Dana Lee",
                           "Follow up: Lost | 7:00\u202fPM \u00b7 no reply from anyone",
                       }));
        // The same entries as typed items; the positions follow the seven rows above, so 2 is
        // Budget sync and 3 is Coffee.
        const auto items = section.itemsOn(at(2026, 3, 10));
        // The event's own UID plus its start, which keeps the occurrences of a repeating event
        // apart.
        QCOMPARE(items[2].id, "cal-b-" + decimalSeconds(at(2026, 3, 10, 11)));
        QCOMPARE(items[2].color, QColor(0x33, 0x66, 0x99));
        QCOMPARE(items[3].id, std::string("invite-A|u4"));
        const auto cells = section.property("cells").toList();
        const auto tenth = cells.at(9).toMap();
        // Seven entries fall on this day: the cell shows three of them and gives the other four as
        // a number.
        QCOMPARE(tenth.value("chips").toList().size(), 3);
        QCOMPARE(tenth.value("more").toInt(), 4);

        // Choosing entries leads back to where they came from.
        const auto idOf = [&](const char* prefix) {
            // Takes the first entry whose id starts with the prefix, and gives an empty id when
            // there is none, so the checks after open() would fail.
            for (const DayItem& i : items)
                if (i.id.starts_with(prefix)) return QString::fromStdString(i.id);
            return QString();
        };
        section.open(idOf("cal-"));
        QCOMPARE(opened, std::vector<QUrl>({calendars->url()}));
        // Back to the calendar before each choice; otherwise the model would still be in the mail
        // section and the next check could not show that open() switched to it.
        model.setSection(AppSection::calendar);
        section.open(idOf("send-"));
        QCOMPARE(model.section(), AppSection::mail);
        model.setSection(AppSection::calendar);
        section.open(idOf("mail-"));
        // The conversation is found in the background, so the selection arrives after open() has
        // returned.
        QTRY_COMPARE(model.selectedThreadID(), f.threadID(bill));
        QCOMPARE(model.section(), AppSection::mail);
        // The follow-up whose message is here opens its thread; the other one says why not.
        QString lost;
        for (const DayItem& i : items)
            if (i.title == "Follow up: Lost") lost = QString::fromStdString(i.id);
        section.open(lost);
        QTRY_VERIFY(model.toast().has_value());
        // Only the start of the sentence is compared; the word after it is left open.
        QVERIFY(model.toast()->text.starts_with("That message hasn't synced to this "));
        QVERIFY(model.toast()->isError);
        // Both follow-ups have the same kind of id, so they are told apart by title.
        for (const DayItem& i : items)
            if (i.title == "Follow up: Proposal") section.open(QString::fromStdString(i.id));
        QTRY_COMPARE(model.selectedThreadID(), f.threadID(sent));
        // An answered invitation opens the conversation it came in.
        model.setSection(AppSection::calendar);
        section.open(QStringLiteral("invite-A|u4"));
        QTRY_COMPARE(model.selectedThreadID(), f.threadID(bill));
        QCOMPARE(model.section(), AppSection::mail);
    }

    void reloadsWhenAccessIsGrantedOrListsChange() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        auto calendars = std::make_shared<FolderCalendars>(folder_, false);  // the folder does not exist yet
        CalendarSection section;
        section.setCalendarSettings(settings);
        section.setNow([] { return at(2026, 3, 10, 8); });
        section.setCalendars(calendars);
        section.setAppModelObject(&model);
        // The first load happens even without a folder to read, and gives an empty day instead of
        // waiting for access.
        QTRY_COMPARE(section.loads(), std::uint64_t(1));
        QVERIFY(section.itemsOn(at(2026, 3, 10)).empty());
        QVERIFY(section.reloadKey().find("|false|0|0|0") != std::string::npos);

        // Writing the file creates the folder as well, but the section does not look by itself: it
        // takes askAccess() to notice that the folder is there.
        write(folder_ / "work.ics", calendar(vevent("UID:b\r\nSUMMARY:Budget sync\r\nDTSTART:20260310T150000Z\r\n")));
        section.askAccess();
        QVERIFY(section.allowed());
        // Exactly one more load: the grant of access must not set off several.
        QTRY_COMPARE(section.loads(), std::uint64_t(2));
        QCOMPARE(section.itemsOn(at(2026, 3, 10)).size(), std::size_t(1));

        // A new scheduled message changes the key; the same month again does not.
        OutgoingMessage message(Address{"Me", "me@example.com"});
        message.to = {Address{"", "ann@example.com"}};
        message.subject = "Hello";
        f.store->schedule(message, "A", at(2026, 3, 12, 9), 0);
        // Storing the message changes nothing for the section until the model has read its outbox
        // again.
        f.await([&](auto done) { model.refreshOutbox(done); });
        QTRY_COMPARE(section.loads(), std::uint64_t(3));
        QCOMPARE(section.itemsOn(at(2026, 3, 12)).front().title, std::string("Send: Hello"));
        // No waiting between the two moves, so the second comes while the load for April may still
        // be running; what lands late must not replace March's entries.
        section.shift(1);
        section.shift(-1);
        drain();
        // Two month moves each started a load; the first was superseded before it landed.
        QVERIFY(section.loads() >= 4);
        QCOMPARE(section.itemsOn(at(2026, 3, 12)).size(), std::size_t(1));
    }

    // The months beside the one on show are read ahead: moving to one shows its entries at
    // once, and what is read again for it replaces them when the file changed meanwhile.
    void monthsBesideAreReadAhead() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        // The uid is the title, so "Offsite moved" further down is a different event to the
        // reader, not a changed one.
        const auto event = [](const char* title, const char* start) {
            return vevent(std::string("UID:") + title + "\r\nSUMMARY:" + title + "\r\nDTSTART:" + start + "\r\n");
        };
        write(folder_ / "work.ics", calendar(event("Budget", "20260310T150000Z") + event("Offsite", "20260415T150000Z") +
                                             event("Kickoff", "20260212T150000Z")));
        CalendarSection section;
        section.setCalendarSettings(settings);
        section.setNow([] { return at(2026, 3, 10, 8); });
        section.setCalendars(std::make_shared<FolderCalendars>(folder_, false));
        section.setAppModelObject(&model);
        QTRY_VERIFY(section.showsMonth());
        // Waits until the reads for February and April have finished as well, which the next step
        // depends on.
        drain();
        const auto titlesOn = [&](Date day) {
            QStringList out;
            for (const DayItem& item : section.itemsOn(day)) out << QString::fromStdString(item.title);
            return out;
        };

        // Both neighbours show their entries with their grid, before any read lands.
        section.shift(-1);
        // There is no wait between the move and these checks, so the entries can only come from
        // what was read ahead.
        QVERIFY(section.showsMonth());
        QCOMPARE(titlesOn(at(2026, 2, 12)), QStringList({"Kickoff"}));
        drain();
        section.shift(1);
        QVERIFY(section.showsMonth());
        QCOMPARE(titlesOn(at(2026, 3, 10)), QStringList({"Budget"}));
        drain();

        // April was read ahead; its event is renamed before the user goes there.
        write(folder_ / "work.ics", calendar(event("Budget", "20260310T150000Z") + event("Offsite moved", "20260416T150000Z") +
                                             event("Kickoff", "20260212T150000Z")));
        // The file has changed, but April's entries were read before that, so Offsite still shows
        // on the 15th at first. The read started by this move then replaces them; the checks below
        // follow that order.
        section.shift(1);
        QVERIFY(section.showsMonth());
        QCOMPARE(titlesOn(at(2026, 4, 15)), QStringList({"Offsite"}));
        QTRY_COMPARE(titlesOn(at(2026, 4, 16)), QStringList({"Offsite moved"}));
        // The new result replaces the old one as a whole. Merging them would leave the event on
        // both days.
        QVERIFY(titlesOn(at(2026, 4, 15)).isEmpty());
        const auto cells = section.property("cells").toList();
        // April's grid starts on March 29, so April 16 is cell 18. The cells have to follow the
        // new entries too, not just the day list.
        QCOMPARE(cells.at(18).toMap().value("chips").toList().size(), 1);  // Thursday, April 16

        // After a new scheduled message, what shows includes it.
        drain();
        OutgoingMessage message(Address{"Me", "me@example.com"});
        message.to = {Address{"", "ann@example.com"}};
        message.subject = "Hello";
        f.store->schedule(message, "A", at(2026, 5, 12, 9), 0);
        f.await([&](auto done) { model.refreshOutbox(done); });
        // May may have been read ahead before the message was scheduled. That result is out of
        // date, so the month may take a moment to show, and when it does, the message must be in
        // it.
        section.shift(1);
        QTRY_VERIFY(section.showsMonth());
        QCOMPARE(titlesOn(at(2026, 5, 12)), QStringList({"Send: Hello"}));
    }

    // ---- drawn ----

    void calendarViewDraws() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        AppModel& model = f.makeModel();
        // The application's calendars: a folder under XDG_DATA_HOME holding an event today.
        const Date now = Date::now();
        // The view takes today from the real clock, so the event is written for the current day in
        // New York, the zone the process runs in.
        const std::string day = wall(now, "yyyyMMdd");
        write(FolderCalendars::defaultFolder() / "home.ics",
              calendar(vevent("UID:v\r\nSUMMARY:<b>Piano</b> lesson\r\nDTSTART;VALUE=DATE:" + day + "\r\n")));
        // The shared calendars belong to the whole process and use the application's folder. The
        // file, and with it the folder, is written first, so asking finds it there.
        SystemCalendars::shared()->ask();
        QVERIFY(SystemCalendars::shared()->allowed());

        // The shell keeps a plain pointer to a model that lives in this function, hence the reset
        // to nullptr at the end.
        AppShell::shared().setModel(&model);
        QQmlApplicationEngine engine;
        QStringList warnings;
        // QML reports a missing property or a broken binding as a warning and carries on.
        // Collecting them lets the test fail on one although the picture looks right.
        connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError>& list) {
            for (const QQmlError& e : list) warnings << e.toString();
        });
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.loadData("import QtQuick\nimport Tandor\nWindow { width: 1100; height: 640; visible: true;"
                        " color: Theme.windowColor; CalendarView { anchors.fill: parent } }");
        // Errors in the QML leave no root object, so this check has to come before first() is
        // used.
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
        // Walks the tree breadth first over a list that grows while it is read. It goes by index
        // because push_back may move the list's memory and would break an iterator.
        const auto visualItems = [&] {
            std::vector<QQuickItem*> out{window->contentItem()};
            for (std::size_t i = 0; i < out.size(); ++i)
                for (QQuickItem* child : out[i]->childItems()) out.push_back(child);
            return out;
        };
        // Looks for an item that is visible and whose text is exactly this one, so part of a
        // longer text does not count.
        const auto shown = [&](const QString& text) {
            const auto items = visualItems();
            return std::any_of(items.begin(), items.end(), [&](QQuickItem* i) {
                return i->isVisible() && i->property("text").toString() == text;
            });
        };
        // The tags are part of the title and must appear as typed. The loop further down checks
        // the reason: a textFormat of 0 is Text.PlainText.
        QTRY_VERIFY(shown(QStringLiteral("<b>Piano</b> lesson")));
        QVERIFY(shown(QStringLiteral("Today")));
        QVERIFY(shown(QStringLiteral("Showing your calendars and dates found in mail")));
        QVERIFY(!shown(QStringLiteral("Nothing on this day.")));
        // Event text from files is never read as markup.
        for (QQuickItem* item : visualItems())
            if (item->inherits("QQuickText") && item->property("text").toString().contains(QLatin1Char('<')))
                QCOMPARE(item->property("textFormat").toInt(), 0);
        // The next month has nothing on the selected day.
        auto* next = window->findChild<QQuickItem*>(QStringLiteral("nextMonth"));
        QVERIFY(next);
        // Emits the button's signal directly, which runs its handler without needing the pointer
        // to hit it.
        QMetaObject::invokeMethod(next, "clicked");
        QTRY_VERIFY(shown(QStringLiteral("Nothing on this day.")));
        QTest::qWait(200);
        const QString folder = qEnvironmentVariable("TANDOR_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            // Back to the current month first, so the picture holds the event and not an empty
            // day.
            QMetaObject::invokeMethod(window->findChild<QQuickItem*>(QStringLiteral("todayButton")), "clicked");
            QTest::qWait(300);
            QVERIFY(window->grabWindow().save(folder + QStringLiteral("/calendarView.png")));
        }
        // Checked after the month has been changed, so warnings raised by that count too.
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        // Clears the pointer while the model still exists; the fixture that owns it is destroyed
        // when this function returns.
        AppShell::shared().setModel(nullptr);
    }
};

// Supplies main() with an application object that has a GUI, which the window in calendarViewDraws
// needs. The moc file is included after it because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(CalendarSectionTest)
#include "calendar_section_test.moc"

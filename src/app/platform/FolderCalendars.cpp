/*
 * Serves events from a folder of .ics files and writes invitations into one of them. readAccess()
 * looks at the folder and passes the result to setAccess(); events() and add() do nothing unless
 * access is allowed. events() lists the files and takes each parsed calendar from read(), which
 * reuses the result in reads_ while the file's size and time stay the same. add() first asks
 * events() whether the invitation is already there, then inserts it as text into the default file.
 * The lock files_ is held while files are listed, read or written.
 */
#include "platform/FolderCalendars.h"

#include <QDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "calendar/ICalendarLines.h"
#include "calendar/ICalendarValues.h"
#include "platform/Crypto.h"
#include "platform/Text.h"
#include "store/PrivateFiles.h"

namespace nimbra::app {

namespace fs = std::filesystem;

namespace {

// An event and an invitation are the same when their titles match and they start less
// than this far apart.
constexpr double sameStartWithin = 60;

// The error code keeps an entry that cannot be examined from throwing; it then counts as no
// calendar file. The extension matches in any letter case, so "Work.ICS" is taken.
bool isCalendarFile(const fs::directory_entry& entry) {
    std::error_code error;
    return entry.is_regular_file(error) && text::asciiLower(entry.path().extension().string()) == ".ics";
}

std::string quoted(const fs::path& file) { return "\u201c" + file.filename().string() + "\u201d"; }

// The day after an eight-digit day stamp, as a stamp.
std::string nextDay(const std::string& stamp) {
    namespace chrono = std::chrono;
    const int y = std::atoi(stamp.substr(0, 4).c_str()), m = std::atoi(stamp.substr(4, 2).c_str()),
              d = std::atoi(stamp.substr(6, 2).c_str());
    // Going through sys_days carries over month and year ends: 20241231 gives 20250101, and
    // 20240228 gives 20240229.
    const chrono::year_month_day next{chrono::sys_days(chrono::year{y} / chrono::month(unsigned(m)) / chrono::day(unsigned(d))) +
                                      chrono::days(1)};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02u%02u", int(next.year()), unsigned(next.month()), unsigned(next.day()));
    return buffer;
}

// The VEVENT of an invitation copied into a calendar, lines ended by CR LF.
std::string eventText(const MeetingInvite& invite) {
    // Each call makes a new UID, so copying the same invitation twice would give two separate
    // events; add() looks for an existing one beforehand.
    std::vector<std::string> lines{"BEGIN:VEVENT", "UID:" + uuid::make() + "@tandor",
                                   "DTSTAMP:" + ICalendar::stamp(Date::now())};
    if (invite.allDay) {
        const std::string first = ICalendar::dayStamp(invite.start);
        std::string after = invite.end ? ICalendar::dayStamp(*invite.end) : nextDay(first);
        // DTEND names the first day after the event, so it must be later than DTSTART. Stamps are
        // eight digits, so comparing them as text compares the dates: first 20240510 with after
        // 20240510 becomes 20240511, a one-day event.
        if (after <= first) after = nextDay(first);
        lines.push_back("DTSTART;VALUE=DATE:" + first);
        lines.push_back("DTEND;VALUE=DATE:" + after);
    } else {
        // Without an end the event lasts an hour (3600 seconds); an end before the start is raised
        // to the start, giving an event without length.
        const Date end = invite.end ? std::max(*invite.end, invite.start) : Date{invite.start.secondsSince1970 + 3600};
        lines.push_back("DTSTART:" + ICalendar::stamp(invite.start));
        lines.push_back("DTEND:" + ICalendar::stamp(end));
    }
    // Escaping comes before folding: a line break inside the title would otherwise end the
    // property and start a new line of the file.
    lines.push_back("SUMMARY:" + ICalendar::escape(invite.title));
    if (!invite.location.empty()) lines.push_back("LOCATION:" + ICalendar::escape(invite.location));
    lines.push_back("END:VEVENT");
    std::string out;
    for (const std::string& line : lines) out += ICalendar::folded(line) + "\r\n";
    return out;
}

std::string newCalendar() {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tandor//Tandor//EN\r\nX-WR-CALNAME:Tandor\r\nEND:VCALENDAR\r\n";
}

// Where the last line "END:VCALENDAR" begins; none when the text has no such line.
std::optional<std::size_t> calendarEnd(const std::string& text) {
    // The search runs on an upper-case copy, so "end:vcalendar" is found too. Changing ASCII case
    // keeps the length, so a position in the copy holds for the text.
    const std::string upper = text::asciiUpper(text);
    // Only a match at the start of a line counts; one inside a line, as in
    // "SUMMARY:END:VCALENDAR", is passed over and the search goes on towards the front.
    for (std::size_t at = upper.rfind("END:VCALENDAR"); at != std::string::npos;
         at = at == 0 ? std::string::npos : upper.rfind("END:VCALENDAR", at - 1))
        if (at == 0 || upper[at - 1] == '\n') return at;
    return std::nullopt;
}

}  // namespace

FolderCalendars::FolderCalendars(fs::path folder, bool disabled, QObject* parent)
    : SystemCalendars(parent), folder_(std::move(folder)), disabled_(disabled) {
    if (!disabled_) readAccess();
}

fs::path FolderCalendars::defaultFolder() {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an empty one, so the folder never depends on the
    // working directory.
    const fs::path base = !data.isEmpty() && QDir::isAbsolutePath(data)
                              ? fs::path(data.toStdString())
                              : fs::path(QDir::homePath().toStdString()) / ".local" / "share";
    return base / "Tandor" / "calendars";
}

QString FolderCalendars::place() const {
    const QString path = QString::fromStdString(folder_.string());
    const QString home = QDir::homePath();
    // The slash after the home path keeps "/home/ab" from matching the home "/home/a". A home of
    // "/" is left out because cutting it off would also take the path's leading slash.
    if (!home.isEmpty() && home != QStringLiteral("/") && path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QUrl FolderCalendars::url() const { return QUrl::fromLocalFile(QString::fromStdString(folder_.string())); }

void FolderCalendars::readAccess() {
    std::error_code error;
    const fs::file_status status = fs::status(folder_, error);
    // This is tested before the error code, because asking for the status of a missing path may
    // set an error as well.
    if (status.type() == fs::file_type::not_found) {
        setAccess(false, false);  // not decided: the section offers to start using it
    } else if (!error && status.type() == fs::file_type::directory) {
        // Listing a directory needs the read right, and reaching the files in it needs the search
        // right (X_OK), so both are required.
        const bool readable = ::access(folder_.c_str(), R_OK | X_OK) == 0;
        setAccess(readable, !readable);
    } else {
        setAccess(false, true);
    }
}

void FolderCalendars::ask() {
    if (disabled_) return;
    try {
        // The lock ends with the try block, before readAccess() examines the folder again.
        std::lock_guard lock(files_);
        privatefiles::createDirectories(folder_);
    } catch (const std::exception&) {
        setAccess(false, true);
        return;
    }
    readAccess();
}

CalendarRead FolderCalendars::events(Date from, Date to) {
    CalendarRead read;
    if (disabled_ || !allowed()) return read;
    std::lock_guard lock(files_);
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error))
        if (isCalendarFile(*it)) files.push_back(it->path());
    // One failed step drops the whole listing, so a partial list is never shown as complete nor
    // used to clear reads_.
    if (error) {
        read.problems.push_back("The calendar folder " + place().toStdString() + " could not be read.");
        return read;
    }
    // Sorting makes the files kept under the limit the same on each call, and the binary search
    // below depends on it.
    std::sort(files.begin(), files.end());
    if (files.size() > maxFiles) {
        read.problems.push_back("Only the first " + std::to_string(maxFiles) + " calendar files are shown.");
        files.resize(maxFiles);
    }
    // Forgets parsed calendars of files that are gone or past the limit, so reads_ never outgrows
    // the list.
    std::erase_if(reads_, [&](const auto& entry) { return !std::binary_search(files.begin(), files.end(), entry.first); });
    for (const fs::path& file : files) {
        // The local variable hides the method's name, hence "this->".
        const Read known = this->read(file);
        if (!known.calendar) {
            read.problems.push_back(known.problem);
            continue;
        }
        auto found = known.calendar->events(from, to);
        if (known.calendar->eventsLeftOut() > 0)
            read.problems.push_back("Only the first " + QLocale().toString(qulonglong(CalendarFile::maxEvents)).toStdString() +
                                    " events of " + quoted(file) + " are shown.");
        if (!found.complete) read.problems.push_back("Some repeating events of " + quoted(file) + " are not shown.");
        read.events.insert(read.events.end(), std::make_move_iterator(found.events.begin()),
                           std::make_move_iterator(found.events.end()));
    }
    return read;
}

// Expects the caller to hold files_, since it changes reads_. A result without a calendar carries
// the problem to show. Such results are kept too, so a broken file is not parsed again until its
// size or time changes.
FolderCalendars::Read FolderCalendars::read(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    const auto changed = error ? fs::file_time_type() : fs::last_write_time(file, error);
    if (auto known = reads_.find(file); !error && known != reads_.end() && known->second.size == size &&
                                        known->second.changed == changed)
        return known->second;
    Read fresh{changed, error ? 0 : size, nullptr, {}};
    if (!error && size > CalendarFile::maxBytes) {
        fresh.problem = quoted(file) + " is too large to read as a calendar.";
    } else if (const auto bytes = privatefiles::read(file); !bytes) {
        fresh.problem = quoted(file) + " could not be read.";
    } else {
        try {
            fresh.calendar = std::make_shared<const CalendarFile>(CalendarFile::read(*bytes, file.stem().string()));
        } catch (const CalendarFileError& e) {
            fresh.problem = e.what();
        }
    }
    if (!error) reads_[file] = fresh;  // a file whose size or time cannot be read is read again next time
    return fresh;
}

// Returns true when the invitation was written or an event with its title was already found around
// its start, so a repeated call adds no second copy. events() takes and releases the lock itself
// before the writing part locks again.
bool FolderCalendars::add(const MeetingInvite& invite) {
    if (disabled_ || !allowed()) return false;
    const Date from{invite.start.secondsSince1970 - sameStartWithin}, to{invite.start.secondsSince1970 + sameStartWithin};
    for (const CalendarEvent& e : events(from, to).events)
        if (!e.title().empty() && sameCalendarTitle(e.title(), invite.title)) return true;
    try {
        std::lock_guard lock(files_);
        const fs::path file = folder_ / defaultFileName;
        std::error_code error;
        std::string text;
        if (fs::exists(file, error)) {
            auto bytes = privatefiles::read(file);
            if (!bytes || bytes->size() > CalendarFile::maxBytes) return false;
            // Called for its check alone: the exception it throws ends in the catch below, before
            // anything is written.
            CalendarFile::read(*bytes, "Tandor");  // a file that is not a calendar is never rewritten
            const auto end = calendarEnd(*bytes);
            if (!end) return false;
            // The event goes in just before the closing line, and its text ends with a line break,
            // so that line still begins a line; the rest of the file stays byte for byte.
            text = bytes->substr(0, *end) + eventText(invite) + bytes->substr(*end);
        } else if (error) {
            // Not knowing whether the file exists must not count as absent, or a new calendar
            // could replace an existing one.
            return false;
        } else {
            privatefiles::createDirectories(folder_);
            text = newCalendar();
            text.insert(*calendarEnd(text), eventText(invite));
        }
        // reads_ needs no update here: an extended file has a new size, so the next events()
        // parses it again.
        privatefiles::writeAtomically(file, text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace nimbra::app

/*
 * Writes six iCalendar files of made-up events, each one built as text in memory and then saved
 * whole. A single generator with a fixed seed feeds all six calendars in turn, so adding or
 * dropping a roll changes the events that follow it. Times are seconds since 1970, placed relative
 * to the caller's now and written in UTC. A lambda appends each event to the current calendar's
 * text and counts it for the return value.
 */
#include "BenchCalendars.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

namespace nimbra::bench {

namespace {

constexpr double day = 86'400;

std::string stamp(double seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &utc);
    return buffer;
}

// Keeps the eight date digits: stamp(86400) is 19700102T000000Z, which becomes 19700102.
std::string dayStamp(double seconds) { return stamp(seconds).substr(0, 8); }

// A small deterministic generator, so every run reads the same calendars.
struct Dice {
    unsigned long long state;
    unsigned roll(unsigned sides) {
        // The state wraps modulo 2^64, where the low bits repeat in short cycles, so the roll uses
        // the bits from 33 up. The result lies between 0 and sides - 1; sides must not be zero.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>((state >> 33) % sides);
    }
};

const char* const titles[] = {"Team sync", "Design review", "Dentist", "Lunch with Sam", "Gym", "Flight to Lisbon",
                              "Quarterly planning", "School pickup", "Piano lesson", "Call with the bank",
                              "Birthday party", "Release retrospective", "Book club", "Yoga", "Board meeting"};

}  // namespace

int writeBusyCalendars(const std::filesystem::path& folder, double now) {
    std::filesystem::create_directories(folder);
    const char* const names[] = {"Work", "Family", "Sport", "Travel", "Birthdays", "Holidays"};
    const char* const colours[] = {"#1f7aec", "#e0662f", "#2fa84f", "#9b51e0", "#d6336c", "#868e96"};
    int written = 0;
    Dice dice{0x5eed};
    for (int c = 0; c < 6; ++c) {
        std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Bench//EN\r\nX-WR-CALNAME:";
        text += names[c];
        text += "\r\nX-APPLE-CALENDAR-COLOR:";
        text += colours[c];
        text += "\r\n";
        auto event = [&](const std::string& uid, const std::string& title, double start, double length,
                         const std::string& extra) {
            text += "BEGIN:VEVENT\r\nUID:" + uid + "@bench\r\nDTSTAMP:" + stamp(now) + "\r\nSUMMARY:" + title + "\r\n";
            // A length of 0 marks an all-day event. DTEND is exclusive, so one day ends on the
            // following date.
            if (length == 0) {
                text += "DTSTART;VALUE=DATE:" + dayStamp(start) + "\r\nDTEND;VALUE=DATE:" + dayStamp(start + day) + "\r\n";
            } else {
                text += "DTSTART:" + stamp(start) + "\r\nDTEND:" + stamp(start + length) + "\r\n";
            }
            text += extra + "END:VEVENT\r\n";
            ++written;
        };
        // Single events, two years either side of now.
        for (int i = 0; i < 600; ++i) {
            // From 730 days before now to 729 after it, plus 8 to 17 whole hours.
            const double start = now - 730 * day + dice.roll(1460) * day + (8 + dice.roll(10)) * 3600.0;
            event("single-" + std::to_string(c) + "-" + std::to_string(i), titles[dice.roll(15)], start,
                  dice.roll(6) == 0 ? 0 : 1800.0 * (1 + dice.roll(4)), "LOCATION:Room " + std::to_string(dice.roll(40)) + "\r\n");
        }
        // Repeating events that started years ago.
        for (int i = 0; i < 40; ++i) {
            const double start = now - (365 + dice.roll(2000)) * day + (7 + dice.roll(11)) * 3600.0;
            std::string rule;
            switch (i % 6) {
                case 0: rule = "RRULE:FREQ=DAILY\r\n"; break;
                case 1: rule = "RRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR\r\n"; break;
                case 2: rule = "RRULE:FREQ=WEEKLY;INTERVAL=2;BYDAY=TU,TH\r\n"; break;
                // Here i is 3, 9 and so on up to 39, which gives counts from 63 to 99.
                case 3: rule = "RRULE:FREQ=MONTHLY;COUNT=" + std::to_string(60 + i) + "\r\n"; break;
                case 4: rule = "RRULE:FREQ=YEARLY\r\n"; break;
                case 5: rule = "RRULE:FREQ=DAILY;INTERVAL=3;UNTIL=" + stamp(now + 400 * day) + "\r\n"; break;
            }
            std::string exdates;
            // Whole days are added, so the time of day stays that of the start. With k = 0 and a
            // roll of 2, day 9 is left out; the ranges 7-9, 14-16 and so on never overlap, so the
            // five dates differ.
            for (int k = 0; k < 5; ++k) exdates += "EXDATE:" + stamp(start + (7 * (k + 1) + dice.roll(3)) * day) + "\r\n";
            event("repeat-" + std::to_string(c) + "-" + std::to_string(i), titles[dice.roll(15)], start,
                  i % 6 == 4 ? 0 : 3600.0, rule + exdates);
        }
        text += "END:VCALENDAR\r\n";
        std::ofstream(folder / (std::string(names[c]) + ".ics"), std::ios::binary) << text;
    }
    // Six calendars of 600 single and 40 repeating events make 3,840.
    return written;
}

}  // namespace nimbra::bench

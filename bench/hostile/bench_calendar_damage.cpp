// Damaged and hostile calendar files read by the calendar reader and the invitation
// reader: copies of real calendar files cut short, with bytes flipped, lines repeated or
// shuffled, and shapes made to cost: huge COUNT and INTERVAL values, rules by the second
// from long ago, deep nesting, a million EXDATEs or RDATEs, thousands of overrides and
// zone definitions (also of every name the zone database knows, which are compared with
// it), yearly rules by week number at every second or matching nothing. Each case runs
// in a child process that reads the file, asks for two years of occurrences with the
// computer in Berlin and in New York, and reads it as an invitation; the parent prints
// its time and peak resident size, and notes a crash or a run past the limit. Nothing
// here fails: it prints figures.
//
//   bench_calendar_damage [FOLDER...]   (default: the test fixtures' calendars and invitations)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <unicode/strenum.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "calendar/Invite.h"
#include "platform/CalendarFile.h"

namespace {

namespace fs = std::filesystem;

constexpr int limitSeconds = 120;  // a case still running then counts as hanging
const nimbra::Date windowStart{1767225600};  // 2026-01-01 00:00 UTC
const nimbra::Date windowEnd{1830297600};    // 2028-01-01 00:00 UTC

// One input and the name of its row. The parent holds the finished text before run() forks, so the
// time leaves out building it and the peak is counted from a size that already includes it.
struct Case {
    std::string name;
    std::string text;
};

// A hostile case is made only when it runs, so that the others do not weigh on its figures.
struct Shape {
    std::string name;
    std::function<std::string()> make;
};

// The parent measures seconds and decides the outcome; the other figures come from the child's one
// line through the pipe.
struct Result {
    double seconds = 0;
    long peakKB = 0;  // beyond what the process held when the child began
    // Added up over both time zones: 10 occurrences found in each give 20.
    long long occurrences = 0;
    bool complete = true;
    std::string outcome = "ok";
};

// What the child does: the whole reading a user's calendar section and invitation card make.
void readAll(const std::string& text, long long& occurrences, bool& complete) {
    // ICU takes ownership of the zone it is given. The default changes only in the child, so the
    // next case starts from the parent's untouched one.
    for (const char* zone : {"Europe/Berlin", "America/New_York"}) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
        try {
            const auto file = nimbra::app::CalendarFile::read(text, "damaged");
            const auto found = file.events(windowStart, windowEnd);
            occurrences += static_cast<long long>(found.events.size());
            // One answer cut short, in either zone, leaves the flag false for good.
            complete = complete && found.complete;
        } catch (const nimbra::app::CalendarFileError&) {
        }
        (void)nimbra::MeetingInvite::parse(text);
    }
}

// The resident size of this process now, in kB.
long residentKB() {
    std::ifstream status("/proc/self/status");
    // The line looks like "VmRSS:   51200 kB": substr(6) drops the label, and stol skips the
    // blanks and stops at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Runs one case in a forked child, so that a crash, a hang or a swollen heap ends with that child
// and the next case starts from the parent's state.
Result run(const Case& c) {
    // Taken before the fork, with the case's text already in memory; it is subtracted from the
    // child's peak further down.
    const long before = residentKB();
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {0, 0, 0, false, "no pipe"};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        long long occurrences = 0;
        bool complete = true;
        readAll(c.text, occurrences, complete);
        rusage usage{};
        // Read after the work, since ru_maxrss is the highest resident size so far, in kB on
        // Linux.
        getrusage(RUSAGE_SELF, &usage);
        char line[128];
        // Peak, occurrences and completeness, such as "51200 1460 1". So short a line fits in the
        // pipe's buffer, so the child can write it and end before the parent reads.
        const int n = std::snprintf(line, sizeof line, "%ld %lld %d\n", usage.ru_maxrss, occurrences, complete ? 1 : 0);
        (void)!write(pipeEnds[1], line, std::size_t(n));
        // _exit skips the flushing of stdio, which would print again any rows still waiting in the
        // stdout buffer copied from the parent.
        _exit(0);
    }
    // With the parent's copy of the write end closed, the read below meets end of file when the
    // child died without writing; left open, it would block forever.
    close(pipeEnds[1]);
    Result r;
    int status = 0;
    // Polls rather than waits, so that the time limit can be checked between looks. The 2 ms sleep
    // also limits how finely short cases are timed.
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(limitSeconds)) {
            kill(child, SIGKILL);
            // The killed child is still reaped, so it does not linger as a zombie.
            waitpid(child, &status, 0);
            r.outcome = "HANG (killed)";
            break;
        }
        usleep(2000);
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Zeroed and read one byte short of its size, so sscanf finds a terminator.
    char buffer[128] = {};
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer - 1);
    close(pipeEnds[0]);
    // The test for "ok" comes first because a child killed at the limit also ended by a signal and
    // would otherwise be renamed a crash. A kill by the system for lack of memory does show here
    // as a crash.
    if (r.outcome == "ok" && WIFSIGNALED(status)) r.outcome = std::string("CRASH (") + strsignal(WTERMSIG(status)) + ")";
    // Without a line from the child, the peak and the occurrences stay 0 and this stays 1, so
    // those columns say something about the readers only when the outcome is "ok".
    int complete = 1;
    if (got > 0) std::sscanf(buffer, "%ld %lld %d", &r.peakKB, &r.occurrences, &complete);
    // Kept at 0 or above: a child that reported nothing would otherwise show minus the parent's
    // size.
    r.peakKB = std::max(0L, r.peakKB - before);
    r.complete = complete != 0;
    return r;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each piece keeps its line break, so joined(lines(text)) gives the text back: "a\nb" becomes
// "a\n" and "b". A last line without a break therefore runs together with whatever a damaged copy
// puts after it.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) out.push_back(text.substr(from, at + 1 - from));
    if (from < text.size()) out.push_back(text.substr(from));
    return out;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}

// Damaged copies of one real file, the same on every run.
std::vector<Case> damaged(const std::string& name, const std::string& text) {
    std::vector<Case> out;
    // Seeded from the file name alone, so adding another file does not change this one's damage.
    // The draws follow one another, though: a new random case placed between these changes the
    // ones after it.
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(name)));
    // A number from 0 to n - 1. Zero is handled apart because n - 1 would wrap round to the
    // largest size.
    const auto pick = [&](std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // Multiplies before dividing, so the cuts fall within a byte of the stated share: 1,003 bytes
    // are cut at 200, 401, 601 and 802.
    for (int i = 1; i <= 4; ++i) out.push_back({name + " cut at " + std::to_string(i * 20) + "%", text.substr(0, text.size() * i / 5)});
    // The last count grows with the file, about one byte in fifty: 5,000 bytes get 101 flips.
    for (int flips : {1, 16, int(text.size() / 50) + 1}) {
        std::string copy = text;
        // Inverts one of the byte's eight bits. Places may repeat, and the same bit hit twice is
        // restored, so the count in the name is the most that can differ.
        for (int i = 0; i < flips; ++i) copy[pick(copy.size())] ^= static_cast<char>(1 << pick(8));
        out.push_back({name + " " + std::to_string(flips) + " bytes flipped", copy});
    }
    std::vector<std::string> all = lines(text);
    std::vector<std::string> doubled;
    // Doubling also applies to the BEGIN and END lines, so components nest and close unevenly.
    for (const auto& l : all) doubled.insert(doubled.end(), {l, l});
    out.push_back({name + " every line twice", joined(doubled)});
    std::vector<std::string> repeated = all;
    // The place and the line are drawn separately, so the copies may land far from the original,
    // even in another component. An empty file has no line to draw from.
    if (!all.empty()) repeated.insert(repeated.begin() + std::ptrdiff_t(pick(all.size())), 20'000, all[pick(all.size())]);
    out.push_back({name + " one line 20,000 times", joined(repeated)});
    std::vector<std::string> shuffled = all;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    out.push_back({name + " lines shuffled", joined(shuffled)});
    std::string folded;
    // iCalendar folds a line with CRLF and a blank, so "AB\n" becomes "A\r\n B\r\n \n" and unfolds
    // to the same text. The content is unharmed but almost four times as long, and characters of
    // several bytes are split between lines.
    for (char ch : text) folded += ch == '\n' ? std::string("\n") : std::string(1, ch) + "\r\n ";
    out.push_back({name + " folded after every byte", folded});
    return out;
}

// The body must end with a line break, since END:VCALENDAR follows it directly.
std::string calendar(const std::string& body) { return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n" + body + "END:VCALENDAR\r\n"; }
// The fixed UID matters: the overrides of later occurrences below name the same "h" to belong to
// this event.
std::string event(const std::string& lines) { return "BEGIN:VEVENT\r\nUID:h\r\nDTSTAMP:20260101T000000Z\r\n" + lines + "END:VEVENT\r\n"; }

// Joins piece(0) to piece(n - 1) with nothing between them, so a piece brings its own comma or
// line break.
template <typename Piece>
std::string many(std::size_t n, Piece piece) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece(i);
    return out;
}

std::string stamp(long long day) {  // a date `day` days after 2026-01-01
    // Counted from the start of the window. The shapes pass i % 700, so their dates run from
    // 20260101 to 20271201 and stay inside the two years asked for.
    const long long seconds = 1767225600LL + day * 86'400;
    const time_t t = static_cast<time_t>(seconds);
    tm utc{};
    gmtime_r(&t, &utc);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y%m%d", &utc);
    return buffer;
}

// Shapes made to cost.
std::vector<Shape> hostile() {
    std::vector<Shape> out;
    // The closure runs long after rule() has returned, so it must copy both strings; capturing by
    // reference would leave it with strings already destroyed.
    const auto rule = [](const std::string& start, const std::string& rrule) {
        return [=] { return calendar(event("DTSTART:" + start + "\r\nDURATION:PT1H\r\nRRULE:" + rrule + "\r\nSUMMARY:x\r\n")); };
    };
    // 46,021 daily occurrences lie before the window and use up part of the count, so a reader has
    // to allow for them before it knows what is left.
    out.push_back({"COUNT=2147483647 daily from 1900", rule("19000101T090000Z", "FREQ=DAILY;COUNT=2147483647")});
    // This count does not fit in 32 bits, unlike the one above, which is the largest signed 32-bit
    // value.
    out.push_back({"COUNT=10^12 daily from 1900", rule("19000101T090000Z", "FREQ=DAILY;COUNT=999999999999")});
    // The second occurrence would fall millions of years later, so date arithmetic has to cope
    // with a step far beyond the window.
    out.push_back({"INTERVAL=2147483647", rule("20260101T090000Z", "FREQ=DAILY;INTERVAL=2147483647")});
    out.push_back({"INTERVAL=32767 secondly", rule("20260101T090000Z", "FREQ=SECONDLY;INTERVAL=32767")});
    // 1,767,225,600 occurrences come before the window and 63,072,000 fall inside it, too many to
    // step through one by one.
    out.push_back({"secondly from 1970, no end", rule("19700101T000000Z", "FREQ=SECONDLY")});
    // The count reaches about 190 years, past the end of the window, but 29,453,760 occurrences
    // have to be allowed for before its start.
    out.push_back({"minutely from 1970 with a count", rule("19700101T000000Z", "FREQ=MINUTELY;COUNT=100000000")});
    // No year has a 30th of February, so the search never meets an occurrence that could end it.
    out.push_back({"hourly filtered to nothing", rule("20000101T000000Z", "FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30")});
    out.push_back({"yearly on the 30th of February", rule("19000101T000000Z", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=30")});
    out.push_back({"every BY part at once",
                   rule("20260101T000000Z", "FREQ=SECONDLY;BYSECOND=" + many(59, [](std::size_t i) { return std::to_string(i) + ","; }) +
                                                 "59;BYMINUTE=0,30;BYHOUR=1,2;BYDAY=MO,TU;BYMONTHDAY=1,-1;BYYEARDAY=1,-1;"
                                                 "BYWEEKNO=1,-1;BYMONTH=1,12;BYSETPOS=1,-1")});
    // Both ends are included: all(1, 3) gives "1,2,3".
    const auto all = [](int from, int to) {
        std::string list;
        for (int i = from; i <= to; ++i) list += (i == from ? "" : ",") + std::to_string(i);
        return list;
    };
    // A year of 53 weeks has 32,054,400 matching seconds, from which BYSETPOS keeps the first and
    // the last 150. The cost lies in the set to choose from, not in the result.
    out.push_back({"yearly by week number at every second",
                   rule("20260101T000000Z", "FREQ=YEARLY;BYWEEKNO=" + all(1, 53) + ";BYDAY=MO,TU,WE,TH,FR,SA,SU;BYHOUR=" +
                                                all(0, 23) + ";BYMINUTE=" + all(0, 59) + ";BYSECOND=" + all(0, 59) +
                                                ";BYSETPOS=" + all(1, 150) + "," + all(-150, -1))});
    out.push_back({"yearly by week number at every second, without BYSETPOS",
                   rule("20260101T000000Z", "FREQ=YEARLY;BYWEEKNO=" + all(-53, -1) + ";BYHOUR=" + all(0, 23) +
                                                ";BYMINUTE=" + all(0, 59) + ";BYSECOND=" + all(0, 59))});
    // Weeks 20 and 53 never touch February, so COUNT=5 is never used up and cannot stop the
    // search. The separate UIDs keep these 5,000 different events.
    out.push_back({"5,000 yearly rules by week number matching nothing, counted from 1900", [] {
                       return calendar(many(5'000, [](std::size_t i) {
                           return "BEGIN:VEVENT\r\nUID:w" + std::to_string(i) +
                                  "\r\nDTSTART:19000101T000000Z\r\nRRULE:FREQ=YEARLY;BYWEEKNO=20,53;BYMONTH=2;COUNT=5\r\n"
                                  "END:VEVENT\r\n";
                       }));
                   }});
    out.push_back({"the zone database's names defined with summer time", [] {
                       std::string zones, events;
                       UErrorCode status = U_ZERO_ERROR;
                       const std::unique_ptr<icu::StringEnumeration> names(icu::TimeZone::createEnumeration(status));
                       // A failed enumeration gives a null pointer or an error status; the loop
                       // then ends and the calendar holds what was gathered so far.
                       for (const char* name = names ? names->next(nullptr, status) : nullptr; name && U_SUCCESS(status);
                            name = names->next(nullptr, status)) {
                           // The same European rules are given under each name, so for zones
                           // elsewhere the definition disagrees with what the database says.
                           zones += std::string("BEGIN:VTIMEZONE\r\nTZID:") + name +
                                    "\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\n"
                                    "TZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\n"
                                    "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
                                    "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
                           // A daily event in each zone makes its definition matter to the
                           // occurrences, not just to the parsing.
                           events += std::string("BEGIN:VEVENT\r\nUID:") + name + "\r\nDTSTART;TZID=" + name +
                                     ":20260301T090000\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n";
                       }
                       return calendar(zones + events);
                   }});
    // Four times an hour makes 70,080 occurrences in the window for one rule. The 16 rules of an
    // event are identical, so they produce the same moments 16 times over.
    out.push_back({"16 rules on 5,000 events", [] {
                       return calendar(many(5'000, [](std::size_t i) {
                           return "BEGIN:VEVENT\r\nUID:r" + std::to_string(i) + "\r\nDTSTART:20200101T000000Z\r\nDURATION:PT1M\r\n" +
                                  many(16, [](std::size_t) { return std::string("RRULE:FREQ=HOURLY;BYMINUTE=0,15,30,45\r\n"); }) +
                                  "END:VEVENT\r\n";
                       }));
                   }});
    // Nothing is closed, which is why calendar() is not used. Unknown components alternate with
    // events, and a reader that calls itself for each level would need 200,000 stack frames.
    out.push_back({"200,000 nested components", [] {
                       return "BEGIN:VCALENDAR\r\n" + many(200'000, [](std::size_t i) {
                                  return std::string(i % 2 ? "BEGIN:VEVENT\r\nDTSTART:20260301T090000Z\r\n" : "BEGIN:X-DEEP\r\n");
                              });
                   }});
    // Each repeat opens two components, so the depth reaches 400,000.
    out.push_back({"200,000 nested zone definitions", [] {
                       return "BEGIN:VCALENDAR\r\n" +
                              many(200'000, [](std::size_t) { return std::string("BEGIN:VTIMEZONE\r\nTZID:Z\r\nBEGIN:STANDARD\r\n"); });
                   }});
    // Only 700 different days, each listed over 1,400 times, on a line of about 9 MB. The closing
    // date follows the last comma, so the list does not end in an empty value.
    out.push_back({"10^6 EXDATEs on one line", [] {
                       return calendar(event("DTSTART;VALUE=DATE:20260101\r\nRRULE:FREQ=DAILY\r\nEXDATE;VALUE=DATE:" +
                                             many(1'000'000, [](std::size_t i) { return stamp(static_cast<long long>(i % 700)) + ","; }) +
                                             "20260101\r\n"));
                   }});
    // The same 700 days, one property to a line. The time has to match DTSTART's 09:00 for an
    // exclusion to hit an occurrence.
    out.push_back({"600,000 EXDATE lines", [] {
                       return calendar(event("DTSTART:20260101T090000Z\r\nRRULE:FREQ=DAILY\r\n" + many(600'000, [](std::size_t i) {
                                                 return "EXDATE:" + stamp(static_cast<long long>(i % 700)) + "T090000Z\r\n";
                                             })));
                   }});
    out.push_back({"10^6 RDATEs on one line", [] {
                       return calendar(event("DTSTART;VALUE=DATE:20260101\r\nRDATE;VALUE=DATE:" +
                                             many(1'000'000, [](std::size_t i) { return stamp(static_cast<long long>(i % 700)) + ","; }) +
                                             "20260101\r\n"));
                   }});
    // Each override reaches forward over all later occurrences, so comparing every occurrence with
    // every override would multiply the two numbers.
    out.push_back({"50,000 overrides of all later occurrences", [] {
                       return calendar(event("DTSTART:20260101T090000Z\r\nDURATION:PT1H\r\nRRULE:FREQ=HOURLY\r\n") +
                                       many(50'000, [](std::size_t i) {
                                           // Hours below 10 get a leading zero: i = 5 gives
                                           // 20260106T050000Z, and below it a length of 6 minutes.
                                           const std::string at = stamp(static_cast<long long>(i % 700)) + "T" +
                                                                  (i % 24 < 10 ? "0" : "") + std::to_string(i % 24) + "0000Z";
                                           return "BEGIN:VEVENT\r\nUID:h\r\nRECURRENCE-ID;RANGE=THISANDFUTURE:" + at + "\r\nDTSTART:" +
                                                  at + "\r\nDURATION:PT" + std::to_string(i % 90 + 1) + "M\r\nEND:VEVENT\r\n";
                                       }));
                   }});
    // One UID with SEQUENCE running from 0 to 6, so 7,142 copies tie for the highest and the
    // number alone cannot choose between them.
    out.push_back({"50,000 copies of one event", [] {
                       return calendar(many(50'000, [](std::size_t i) {
                           return "BEGIN:VEVENT\r\nUID:same\r\nSEQUENCE:" + std::to_string(i % 7) +
                                  "\r\nDTSTART:20260101T090000Z\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n";
                       }));
                   }});
    // Two new names for each event and no definition for them; as no name comes twice, remembering
    // earlier lookups does not help.
    out.push_back({"100,000 unknown zone names", [] {
                       return calendar(many(50'000, [](std::size_t i) {
                           return "BEGIN:VEVENT\r\nUID:z" + std::to_string(i) + "\r\nDTSTART;TZID=Nowhere/" + std::to_string(i) +
                                  ":20260301T090000\r\nDTEND;TZID=Elsewhere/" + std::to_string(i) + ":20260301T100000\r\nEND:VEVENT\r\n";
                       }));
                   }});
    out.push_back({"1,000 zone definitions of 100 observances each", [] {
                       // The start years run from 1601 to 1700 and the rules have no end, so all
                       // 100 observances of a zone are still recurring in the window.
                       const auto observance = [](std::size_t i) {
                           return std::string(i % 2 ? "BEGIN:DAYLIGHT\r\n" : "BEGIN:STANDARD\r\n") + "DTSTART:" +
                                  std::to_string(1601 + i) + "0325T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n" +
                                  "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\n" + (i % 2 ? "END:DAYLIGHT\r\n" : "END:STANDARD\r\n");
                       };
                       return calendar(many(1'000, [&](std::size_t z) {
                                           return "BEGIN:VTIMEZONE\r\nTZID:Zone " + std::to_string(z) + "\r\n" + many(100, observance) +
                                                  "END:VTIMEZONE\r\n";
                                       }) +
                                       many(1'000, [](std::size_t z) {
                                           return "BEGIN:VEVENT\r\nUID:e" + std::to_string(z) + "\r\nDTSTART;TZID=Zone " +
                                                  std::to_string(z) + ":20260301T090000\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n";
                                       }));
                   }});
    // The list repeats 200 years, 1900 to 2099, 500 times each, all within one observance.
    out.push_back({"a zone of 100,000 listed changes", [] {
                       return calendar("BEGIN:VTIMEZONE\r\nTZID:Listed\r\nBEGIN:DAYLIGHT\r\nDTSTART:19000101T000000\r\n"
                                       "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nRDATE:" +
                                       many(100'000, [](std::size_t i) { return std::to_string(1900 + i % 200) + "0325T020000,"; }) +
                                       "19000101T000000\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n" +
                                       event("DTSTART;TZID=Listed:20260301T090000\r\nRRULE:FREQ=DAILY\r\n"));
                   }});
    // The window holds 730 days, so a copy of the title for each occurrence would take about 11
    // GB.
    out.push_back({"a 15 MB title on a daily event", [] {
                       return calendar(
                           event("DTSTART:20260101T090000Z\r\nRRULE:FREQ=DAILY\r\nSUMMARY:" + std::string(15'000'000, 'x') + "\r\n"));
                   }});
    out.push_back({"a 15 MB line of semicolons and colons", [] {
                       // Each piece holds one quote, so quoting switches on and off along the
                       // line, and whether a colon ends the parameters depends on the quotes
                       // before it.
                       return calendar(event("DTSTART" + many(3'000'000, [](std::size_t) { return std::string(";A=\":"); }) +
                                             ":20260101T090000Z\r\n"));
                   }});
    out.push_back({"50,000 events, 700 days of occurrences each", [] {
                       return calendar(many(50'000, [](std::size_t i) {
                           return "BEGIN:VEVENT\r\nUID:d" + std::to_string(i) + "\r\nDTSTART:20260101T0" + std::to_string(i % 10) +
                                  "0000Z\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n";
                       }));
                   }});
    return out;
}

// Names are padded and cut to 58 characters to keep the columns in line. The input is in millions
// of bytes, the peak in units of 1,024 kB.
void report(const Case& c, const Result& r) {
    std::printf("%-58.58s %8.2f MB %9.1f ms %8.1f MB %9lld %-10s %s\n", c.name.c_str(), double(c.text.size()) / 1e6,
                r.seconds * 1000, double(r.peakKB) / 1024, r.occurrences, r.complete ? "complete" : "bounded",
                r.outcome.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> folders;
    for (int i = 1; i < argc; ++i) folders.emplace_back(argv[i]);
    // Folders given as arguments replace the default ones; the made-up shapes run either way.
    if (folders.empty()) folders = {fs::path(TANDOR_BENCH_FIXTURES) / "calendars", fs::path(TANDOR_BENCH_FIXTURES) / "analysis" / "invites"};

    std::printf("%-58s %11s %12s %11s %9s %-10s %s\n", "case", "input", "time", "peak RSS", "shown", "range", "outcome");
    double slowest = 0;
    long largest = 0;
    int troubled = 0, cases = 0;
    // Cases run one after another, so they do not compete for the processor or blur each other's
    // times.
    const auto account = [&](const Case& c) {
        const Result r = run(c);
        report(c, r);
        ++cases;
        slowest = std::max(slowest, r.seconds);
        largest = std::max(largest, r.peakKB);
        if (r.outcome != "ok") ++troubled;
    };
    for (const auto& folder : folders) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.path().extension() == ".ics") files.push_back(entry.path());
        // Directory order is unspecified; sorting keeps the rows in the same order from run to
        // run.
        std::sort(files.begin(), files.end());
        for (const auto& file : files)
            for (const Case& c : damaged(file.filename().string(), readFile(file))) account(c);
    }
    // The text is made here, before run() starts its clock, and freed at the end of the statement,
    // so one large shape is held at a time.
    for (const Shape& shape : hostile()) account(Case{shape.name, shape.make()});
    std::printf("\n%d cases, %d crashed or ran past %d s; slowest %.1f s, largest peak resident size %.1f MB\n", cases,
                troubled, limitSeconds, slowest, double(largest) / 1024);
    return 0;
}

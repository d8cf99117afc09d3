// Each invitation fixture is answered, and the reply is read back with Python's icalendar
// package, which a calendar server or another client would read it like.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include "calendar/Invite.h"

namespace nimbra {
namespace {

const char* python = "/usr/bin/python3";

// Binary mode keeps the CRLF line ends as they are on disk. A file that can't be opened gives an
// empty string, not an error.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The status is the raw wait status from pclose, so it has to be unpacked with WEXITSTATUS. It
// stays -1 when the pipe could not be opened.
struct PythonRun {
    int status = -1;
    std::string output;
};

// Hands the reply to the script through a temporary file named after the process ID, so test
// processes running side by side don't overwrite each other's file. What the script prints comes
// back unparsed, and the caller checks the status before reading it as JSON.
PythonRun readReply(const std::string& reply) {
    auto path = std::filesystem::temp_directory_path() / ("tandor-reply-" + std::to_string(::getpid()) + ".ics");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script opens it.
    std::ofstream(path, std::ios::binary) << reply;
    std::string command = std::string(python) + " " + TANDOR_FIXTURES_DIR "/analysis/read_ics_reply.py " + path.string();
    PythonRun run;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) run.output.append(buffer, n);
    // Releasing the pointer first keeps its deleter from closing the pipe a second time. Closing
    // by hand is what yields the exit status.
    run.status = ::pclose(pipe.release());
    std::filesystem::remove(path);
    return run;
}

// One fixture with the answer to give and the times expected back. A null end means the reply must
// carry no end at all.
struct Case {
    const char* file;
    MeetingInvite::Answer answer;
    Address from;
    const char* start;  // as Python reads it
    const char* end;
};

TEST(ICalendarReply, ReadsBackWithPythonICalendar) {
    if (!std::filesystem::exists(python)) GTEST_SKIP() << "no " << python;
    // Pins the default zone so that nothing falling back on it depends on the machine's own
    // setting. It holds for the rest of the process.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Paris"));

    const std::vector<Case> cases = {
        {"iana-zone-folded-attendees.ics", MeetingInvite::Answer::accepted, {"Sam Lee", "sam@example.org"}, "2026-07-14T16:30:00", "2026-07-14T17:00:00"},
        {"standard-time-zone-quoted-names.ics", MeetingInvite::Answer::tentative, {"Lee, Ann \"Annie\"", "ann.lee@example.com"}, "2026-01-20T13:00:00", "2026-01-20T14:30:00"},
        {"allday.ics", MeetingInvite::Answer::declined, {"", "me@example.org"}, "2026-03-15", nullptr},
        {"cancelled.ics", MeetingInvite::Answer::declined, {"Ops; Team", "ops@example.net"}, "2026-03-02T08:15:00", "2026-03-02T08:30:00"},
        {"folded.ics", MeetingInvite::Answer::accepted, {"Kai Tanaka 田中", "kai@example.jp"}, "2026-04-05T16:00:00", nullptr},
        {"quoted-cn.ics", MeetingInvite::Answer::accepted, {"Doe: Jane", "jane@example.com"}, "2026-06-12T09:00:00", "2026-06-12T10:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto invite = MeetingInvite::parse(readFile(std::string(TANDOR_FIXTURES_DIR) + "/analysis/invites/" + c.file));
        ASSERT_TRUE(invite);
        // A long title forces folded lines through the reader as well.
        invite->title += " — " + std::string(90, 'x') + ", étape 2";
        PythonRun run = readReply(invite->reply(c.answer, c.from, Date{1767225600}));
        // Exit code 77 is taken as the package being absent, and the skip leaves the whole test,
        // not just this case. A pipe that never opened has status -1, which unpacks to 255 and so
        // fails at the next check instead.
        if (WEXITSTATUS(run.status) == 77) GTEST_SKIP() << "Python's icalendar package is not installed";
        ASSERT_EQ(run.status, 0) << run.output;
        auto read = nlohmann::json::parse(run.output);
        EXPECT_EQ(read["method"], "REPLY");
        EXPECT_EQ(read["version"], "2.0");
        EXPECT_EQ(read["events"], 1);
        EXPECT_EQ(read["uid"], invite->uid);
        EXPECT_EQ(read["sequence"], invite->sequence);
        EXPECT_EQ(read["summary"], invite->title);
        EXPECT_EQ(read["partstat"], rawValue(c.answer));
        std::string expectedName = c.from.name;
        // An iCalendar parameter value can't contain a double quote, so the name is expected back
        // without them: Lee, Ann "Annie" is read as Lee, Ann Annie.
        std::erase(expectedName, '"');
        if (expectedName.empty())
            EXPECT_TRUE(read["cn"].is_null());
        else
            EXPECT_EQ(read["cn"], expectedName);
        EXPECT_EQ(read["attendee"], "mailto:" + c.from.email);
        if (invite->organizer)
            EXPECT_EQ(read["organizer"], "mailto:" + invite->organizer->email);
        else
            EXPECT_TRUE(read["organizer"].is_null());
        if (invite->allDay) {
            EXPECT_EQ(read["dtstart"]["date"], c.start);
        } else {
            EXPECT_EQ(read["dtstart"]["datetime"], c.start);
            EXPECT_EQ(read["dtstart"]["utc"], true);
        }
        // An end is compared as a date with a time, so a case that sets one must be a timed event;
        // the all-day case leaves it null.
        if (c.end)
            EXPECT_EQ(read["dtend"]["datetime"], c.end);
        else
            EXPECT_TRUE(read["dtend"].is_null());
        // iCalendar limits a line to 75 octets without its line break. The 90 x's added to the
        // title can't fit in that, so this passes only if the reply was folded.
        EXPECT_LE(read["longest_line"].get<int>(), 75);
    }
}

}  // namespace
}  // namespace nimbra

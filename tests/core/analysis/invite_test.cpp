#include <gtest/gtest.h>

#include "Fixtures.h"
#include "calendar/Invite.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

using testing::CurrentZone;
using testing::readFixture;

// Every test runs in a zone unlike the zones the invitations name, so a time read in the
// machine's zone by mistake shows up.
class InviteTest : public ::testing::Test {
protected:
    CurrentZone zone{"Asia/Kolkata"};
};

struct FixtureCase {
    const char* file;
    MeetingInvite expected;
};

MeetingInvite invite(std::string uid, std::string method, std::string title, double start, std::optional<double> end,
                     bool allDay, std::string location, std::optional<Address> organizer, std::vector<Address> attendees,
                     std::int64_t sequence) {
    return MeetingInvite{std::move(uid), std::move(method), std::move(title), Date{start},
                         end ? std::optional<Date>(Date{*end}) : std::nullopt, allDay, std::move(location),
                         std::move(organizer), std::move(attendees), sequence, std::nullopt};
}

TEST_F(InviteTest, FixturesParseToTheirTimesAndPeople) {
    const std::vector<FixtureCase> cases = {
        {"iana-zone-folded-attendees.ics",
         invite("4kq7c9v0m1example@google.com", "REQUEST", "Roadmap sync", 1784046600, 1784048400, false,
                "Room 4, Building B", Address{"Priya Raman", "priya@example.com"},
                {{"Priya Raman", "priya@example.com"}, {"sam@example.org", "sam@example.org"}}, 2)},
        // A zone named "W. Europe Standard Time": 14:00 in Berlin, not in the machine's zone.
        {"standard-time-zone-quoted-names.ics",
         invite("040000008200E00074C5B7101A82E00800000000A0B1C2D3E4F5A6B7", "REQUEST", "Quartalsplanung Q3", 1768914000,
                1768919400, false, "Raum 2.14", Address{"Müller, Hans", "hans.mueller@example.de"},
                {{"Lee, Ann", "ann.lee@example.com"}, {"Conference Room", "room-3@example.de"}}, 0)},
        // Dates without a time are midnight in the current zone.
        {"allday.ics",
         invite("offsite-2026@example.net", "REQUEST", "Team offsite", 1773513000, 1773685800, true, "",
                Address{"", "events@example.net"}, {{"", "me@example.org"}}, 0)},
        {"cancelled.ics",
         invite("standup-77@example.net", "CANCEL", "Daily standup", 1772439300, 1772440200, false, "",
                Address{"Events", "events@example.net"}, {}, 3)},
        {"folded.ics",
         invite("folded-1@example.com", "REQUEST", "Design review for the new onboarding flow and the billing settings page",
                1775404800, std::nullopt, false, "Café Lumière, 2nd floor", std::nullopt, {{"Kai Tanaka", "kai@example.jp"}}, 0)},
        // A quoted TZID, a lower-case METHOD and names holding colons.
        {"quoted-cn.ics",
         invite("quoted-7@example.com", "REQUEST", "Vendor call", 1781254800, 1781258400, false, "",
                Address{"Support: Tier 2", "tier2@example.com"}, {{"Doe: Jane", "jane@example.com"}}, 0)},
        // Zones the invitation defines itself: 09:00 in Los Angeles, in Bangkok (a zone
        // named by its offset and cities), and in a zone named by its offsets in June (summer time).
        {"desktop-pacific.ics",
         invite("20260105T101512Z-4821-1000-1-3@desktop", "REQUEST", "Pacific call", 1768496400, 1768500000, false, "",
                Address{"Dana Ortiz", "dana@example.com"}, {{"Robin Vale", "robin@example.org"}}, 1)},
        {"display-name-zone.ics",
         invite("040000008200E00074C5B7101A82E00800000000E0F1A2B3C4D5E6F7A8B9C0D1E2F3A4B5", "REQUEST", "Supplier review",
                1768874400, 1768878000, false, "Teams", Address{"Somchai P.", "somchai@example.co.th"},
                {{"Robin Vale", "robin@example.org"}}, 0)},
        {"groupware-gmt-offsets.ics",
         invite("4B7C1D5EC1258D11003E6F15-Example", "REQUEST", "Budget round", 1781074800, 1781078400, false, "",
                Address{"Jan de Vries/Example", "jan@example.nl"},
                {{"Jan de Vries/Example", "jan@example.nl"}, {"", "robin@example.org"}}, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto parsed = MeetingInvite::parse(readFixture(std::string("invites/") + c.file));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->uid, c.expected.uid);
        EXPECT_EQ(parsed->method, c.expected.method);
        EXPECT_EQ(parsed->title, c.expected.title);
        EXPECT_EQ(parsed->start, c.expected.start);
        EXPECT_EQ(parsed->end, c.expected.end);
        EXPECT_EQ(parsed->allDay, c.expected.allDay);
        EXPECT_EQ(parsed->location, c.expected.location);
        EXPECT_EQ(parsed->organizer, c.expected.organizer);
        EXPECT_EQ(parsed->attendees, c.expected.attendees);
        EXPECT_EQ(parsed->sequence, c.expected.sequence);
        EXPECT_EQ(parsed->isCancelled(), c.expected.method == "CANCEL");
    }
}

std::string calendar(const std::string& eventLines, const std::string& before = "") {
    return "BEGIN:VCALENDAR\r\n" + before + "BEGIN:VEVENT\r\n" + eventLines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// An invitation means the same instant wherever the computer is: each fixture's start and
// end read with the computer in Berlin and in New York.
TEST(InviteZones, InvitationsReadTheSameWhereverTheComputerIs) {
    const std::vector<std::tuple<const char*, double, double>> cases = {
        {"desktop-pacific.ics", 1768496400, 1768500000},       // 09:00 in Los Angeles is 17:00 UTC
        {"display-name-zone.ics", 1768874400, 1768878000},     // 09:00 in Bangkok
        {"groupware-gmt-offsets.ics", 1781074800, 1781078400},
        {"zone-with-dated-changes.ics", 1796855400, 1796859000},  // 09:30 in Sydney in its summer, first of its changes
        {"standard-time-zone-quoted-names.ics", 1768914000, 1768919400},
        {"iana-zone-folded-attendees.ics", 1784046600, 1784048400},
    };
    for (const char* here : {"Europe/Berlin", "America/New_York"}) {
        CurrentZone zone(here);
        for (const auto& [file, start, end] : cases) {
            SCOPED_TRACE(std::string(here) + " " + file);
            const auto parsed = MeetingInvite::parse(readFixture(std::string("invites/") + file));
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->start.secondsSince1970, start);
            EXPECT_EQ(parsed->end, Date{end});
        }
    }
}

TEST_F(InviteTest, EventsThatAreIncompleteGiveNoInvitation) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no start", calendar("UID:a\r\nSUMMARY:x\r\n")},
        {"unreadable start", calendar("UID:a\r\nDTSTART:2026xx01\r\n")},
        {"blank uid", calendar("UID: \t\r\nDTSTART:20260101T100000Z\r\n")},
        {"never ended", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART:20260101T100000Z\r\nEND:VCALENDAR\r\n"},
        // Only the first event is read, even when a later one is complete.
        {"first event lacks a start",
         "BEGIN:VEVENT\r\nUID:a\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:b\r\nDTSTART:20260101T100000Z\r\nEND:VEVENT\r\n"},
        {"not a calendar", "Hello,\r\nsee you at 10.\r\n"},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases) EXPECT_FALSE(MeetingInvite::parse(text).has_value()) << name;
}

TEST_F(InviteTest, ReadsDateFormsAndZones) {
    struct Case {
        const char* line;
        double start;
        bool allDay;
        std::string head = "";  // calendar lines before the event
    };
    // A definition of a fixed -03:00 under a name of its own or a Windows name (which holds),
    // and under a place name the zone database knows (where the database holds: it keeps
    // the place's clock current).
    const auto fixed = [](const std::string& name) {
        return "BEGIN:VTIMEZONE\r\nTZID:" + name + "\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:-0300\r\n"
               "TZOFFSETTO:-0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    };
    const std::string office = fixed("Office"), newYork = fixed("America/New_York"), usEastern = fixed("US/Eastern"),
                      windows = fixed("Eastern Standard Time");
    // A copy of the zone database's New York with today's rules from 1970, as calendar
    // services write it: the database holds, which knows the rules of 2006 were others.
    const std::string newYorkCopy =
        "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
        "DTSTART:19700308T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\n"
        "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nDTSTART:19701101T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"
        "END:STANDARD\r\nEND:VTIMEZONE\r\n";
    // The same rules under "EST", which the zone database keeps as a fixed -05:00: the
    // file's summer time holds.
    const std::string estWithSummer = text::replaceAll(newYorkCopy, "TZID:America/New_York", "TZID:EST");
    // The same copy written by a program for the dates of one event, each change listed by
    // its DTSTART: the database holds on the dates after them too.
    const std::string newYorkListed =
        "BEGIN:VTIMEZONE\r\nTZID:America/New_York\r\nBEGIN:DAYLIGHT\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
        "DTSTART:20140309T020000\r\nEND:DAYLIGHT\r\nBEGIN:STANDARD\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
        "DTSTART:20141102T020000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
    // Summer time by a rule until 2025 and by a listed date in 2026: an observance with
    // both takes the changes of both.
    const std::string ruledAndListed =
        "BEGIN:VTIMEZONE\r\nTZID:Island\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU;UNTIL=20250330T010000Z\r\n"
        "RDATE:20260301T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    const std::vector<Case> cases = {
        {"DTSTART:20260315", 1773513000, true},                                  // midnight, current zone
        {"DTSTART:20260315T0930", 1773513000, true},                             // T with four digits is a day
        {"DTSTART:20260315T093000Z", 1773567000, false},                         // UTC
        {"DTSTART:20260315T093000", 1773547200, false},                          // current zone (+05:30)
        {"DTSTART;TZID=America/New_York:20260315T093000", 1773581400, false},    // IANA zone
        {"DTSTART;TZID=\"America/New_York\":20260315T093000", 1773581400, false}, // quoted
        {"DTSTART;TZID=Eastern Standard Time:20260315T093000", 1773581400, false}, // Windows name
        {"DTSTART;TZID=Mars/Olympus_Mons:20260315T093000", 1773547200, false},   // unknown: current zone
        {"DTSTART;TZID=Europe/Berlin:20260315T093000Z", 1773567000, false},      // Z wins over TZID
        {"DTSTART;VALUE=DATE:20260315T093000Z", 1773567000, false},              // the form decides
        {"DTSTART;VALUE=DATE;TZID=Asia/Tokyo:20260315", 1773513000, true},      // a day is the local day
        // A zone database name at the end of a path, without a definition.
        {"DTSTART;TZID=/mozilla.org/20050126_1/America/New_York:20260315T093000", 1773581400, false},
        {"DTSTART;TZID=Office:20260315T093000", 1773577800, false, office},
        {"DTSTART;TZID=America/New_York:20260315T093000", 1773581400, false, newYork},
        {"DTSTART;TZID=US/Eastern:20260315T093000", 1773581400, false, usEastern},
        {"DTSTART;TZID=Eastern Standard Time:20260315T093000", 1773577800, false, windows},
        {"DTSTART;TZID=EST:20260715T093000", 1784122200, false, estWithSummer},
        {"DTSTART;TZID=America/New_York:20060320T093000", 1142865000, false, newYorkCopy},
        {"DTSTART;TZID=America/New_York:20260715T093000", 1784122200, false, newYorkListed},
        {"DTSTART;TZID=Island:20260315T093000", 1773559800, false, ruledAndListed},
        // Floating times in the zone the calendar names; a date stays the local day.
        {"DTSTART:20260315T093000", 1773581400, false, "X-WR-TIMEZONE:America/New_York\r\n"},
        {"DTSTART;TZID=Mars/Olympus_Mons:20260315T093000", 1773581400, false, "X-WR-TIMEZONE:America/New_York\r\n"},
        {"DTSTART:20260315", 1773513000, true, "X-WR-TIMEZONE:America/New_York\r\n"},
        // A time the clock shows twice is the first of them; one it skips is read with the
        // offset before the change.
        {"DTSTART;TZID=America/New_York:20261101T013000", 1793511000, false},
        {"DTSTART;TZID=America/New_York:20260308T023000", 1772955000, false},
    };
    for (const auto& c : cases) {
        auto parsed = MeetingInvite::parse(calendar(std::string("UID:u\r\n") + c.line + "\r\n", c.head));
        ASSERT_TRUE(parsed.has_value()) << c.line;
        EXPECT_EQ(parsed->start.secondsSince1970, c.start) << c.line << " after " << c.head;
        EXPECT_EQ(parsed->allDay, c.allDay) << c.line;
    }
}

// A zone definition that cannot be followed, damaged or too large, is left out: the time is
// read as one in a zone known nowhere, in the current zone, and reading never fails.
TEST_F(InviteTest, DamagedZoneDefinitionsAreLeftOut) {
    const auto zone = [](const std::string& observances) {
        return "BEGIN:VTIMEZONE\r\nTZID:Broken\r\n" + observances + "END:VTIMEZONE\r\n";
    };
    const auto observance = [](const std::string& kind, const std::string& lines) {
        return "BEGIN:" + kind + "\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n" + lines +
               "END:" + kind + "\r\n";
    };
    std::string many, longRules;
    for (int i = 0; i < 101; ++i) many += observance("DAYLIGHT", "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n");
    for (int i = 0; i < 3; ++i) longRules += observance("STANDARD", "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU;UNTIL=29991231T000000Z\r\n");
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no observance", zone("")},
        {"a mistyped observance", zone("BEGIN:DAYLIHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\n")},
        {"an observance without its offset", zone("BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:+0100\r\nEND:STANDARD\r\n")},
        {"a rule by the second", zone(observance("STANDARD", "RRULE:FREQ=SECONDLY\r\n"))},
        {"too many observances", zone(many)},
        {"rules over too many years", zone(longRules)},
        {"never ended", "BEGIN:VTIMEZONE\r\nTZID:Broken\r\n" + observance("STANDARD", "")},
    };
    for (const auto& [name, head] : cases) {
        const auto parsed = MeetingInvite::parse(calendar("UID:u\r\nDTSTART;TZID=Broken:20260315T093000\r\n", head));
        ASSERT_TRUE(parsed.has_value()) << name;
        EXPECT_EQ(parsed->start.secondsSince1970, 1773547200) << name;
    }
    // Undamaged, the same definition is followed (+02:00).
    const auto sound = MeetingInvite::parse(
        calendar("UID:u\r\nDTSTART;TZID=Broken:20260315T093000\r\n", zone(observance("DAYLIGHT", ""))));
    ASSERT_TRUE(sound.has_value());
    EXPECT_EQ(sound->start.secondsSince1970, 1773559800);
}

TEST_F(InviteTest, PropertyEdgeCases) {
    auto withAlarm = MeetingInvite::parse(calendar(
        "UID:u\r\nDTSTART:20260101T100000Z\r\nSUMMARY:Event\r\nBEGIN:VALARM\r\nSUMMARY:Alarm text\r\nEND:VALARM\r\n"));
    ASSERT_TRUE(withAlarm);
    EXPECT_EQ(withAlarm->title, "Alarm text");  // lines of nested components count as the event's

    auto empty = MeetingInvite::parse(calendar("UID:u\r\nDTSTART:20260101T100000Z\r\nSUMMARY:  \\n \r\n"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->title, "Meeting");

    auto people = MeetingInvite::parse(calendar(
        "UID:u\r\nDTSTART:20260101T100000Z\r\nORGANIZER;CN=Boss:mailto:boss\r\nATTENDEE:mailto:nobody\r\n"
        "ATTENDEE;CN=\"A\\, B\":MAILTO:Ab@Example.com\r\nDTEND:garbage\r\nSEQUENCE:x1\r\n"));
    ASSERT_TRUE(people);
    EXPECT_FALSE(people->organizer);
    EXPECT_EQ(people->attendees, (std::vector<Address>{{"A, B", "Ab@Example.com"}}));
    EXPECT_FALSE(people->end);
    EXPECT_EQ(people->sequence, 0);

    // A start or end written twice counts where it first stands, as the calendar reads it.
    auto twice = MeetingInvite::parse(calendar(
        "UID:u\r\nDTSTART:20260101T100000Z\r\nDTSTART:20260101T120000Z\r\nDTEND:20260101T110000Z\r\nDTEND:20260101T130000Z\r\n"));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->start, (Date{1767261600}));
    EXPECT_EQ(twice->end, (Date{1767265200}));

    // A first line that begins with a space has nothing to continue.
    auto leading = MeetingInvite::parse(" UID:x\r\n" + calendar("UID:u\r\nDTSTART:20260101T100000Z\r\nSEQUENCE: -4\r\n"));
    ASSERT_TRUE(leading);
    EXPECT_EQ(leading->uid, "u");
    EXPECT_EQ(leading->sequence, -4);

    auto methodAfter = MeetingInvite::parse(calendar("UID:u\r\nDTSTART:20260101T100000Z\r\n") + "METHOD:cancel\r\n");
    ASSERT_TRUE(methodAfter);
    EXPECT_TRUE(methodAfter->isCancelled());
}

TEST_F(InviteTest, FindsTheFirstReadableCalendarAttachment) {
    const std::string ics = readFixture("invites/cancelled.ics");
    auto attachment = [](std::string name, std::string type, std::string data) {
        return Attachment{0, std::move(name), std::move(type), std::nullopt, false, std::move(data)};
    };
    ParsedMessage message;
    message.attachments = {
        attachment("photo.jpg", "image/jpeg", "\xFF\xD8"),
        attachment("broken.ics", "text/calendar", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"),
        attachment("INVITE.ICS", "application/octet-stream", ics),
    };
    auto found = MeetingInvite::find(message);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uid, "standup-77@example.net");

    // A text/calendar type written in capitals without the extension is not a candidate.
    message.attachments = {attachment("invite", "TEXT/CALENDAR", ics)};
    EXPECT_FALSE(MeetingInvite::find(message));
    message.attachments = {attachment("invite", "text/calendar; method=REQUEST", ics)};
    EXPECT_TRUE(MeetingInvite::find(message));

    // Bytes that are not UTF-8 are read with replacement characters.
    message.attachments = {attachment("a.ics", "text/calendar",
                                      calendar("UID:u\r\nDTSTART:20260101T100000Z\r\nSUMMARY:Caf\xE9\r\n"))};
    found = MeetingInvite::find(message);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->title, "Caf\uFFFD");
    EXPECT_FALSE(MeetingInvite::find(ParsedMessage{}));
}

TEST(MeetingAnswer, RawValuesAndTitles) {
    std::vector<std::string> raws, titles;
    for (auto answer : MeetingInvite::allAnswers) {
        raws.push_back(rawValue(answer));
        titles.push_back(title(answer));
        EXPECT_EQ(meetingAnswerFromRawValue(rawValue(answer)), answer);
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"ACCEPTED", "TENTATIVE", "DECLINED"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Accepted", "Maybe", "Declined"}));
    EXPECT_FALSE(meetingAnswerFromRawValue("accepted"));
    EXPECT_FALSE(meetingAnswerFromRawValue("NEEDS-ACTION"));
}

TEST_F(InviteTest, ReplyTextLineByLine) {
    auto parsed = MeetingInvite::parse(readFixture("invites/iana-zone-folded-attendees.ics"));
    ASSERT_TRUE(parsed);
    parsed->title = "Budget, \"Q3\"; plan\\draft\nsecond line";
    std::string reply = parsed->reply(MeetingInvite::Answer::tentative, Address{"Sam \"The\" Lee", "sam@example.org"},
                                      Date{1783512245.7});
    EXPECT_EQ(reply,
              "BEGIN:VCALENDAR\r\n"
              "PRODID:-//Tandor//Mail//EN\r\n"
              "VERSION:2.0\r\n"
              "METHOD:REPLY\r\n"
              "BEGIN:VEVENT\r\n"
              "UID:4kq7c9v0m1example@google.com\r\n"
              "SEQUENCE:2\r\n"
              "DTSTAMP:20260708T120405Z\r\n"
              "DTSTART:20260714T163000Z\r\n"
              "DTEND:20260714T170000Z\r\n"
              "SUMMARY:Budget\\, \"Q3\"\\; plan\\\\draft\\nsecond line\r\n"
              "ORGANIZER:mailto:priya@example.com\r\n"
              "ATTENDEE;PARTSTAT=TENTATIVE;CN=\"Sam The Lee\":mailto:sam@example.org\r\n"
              "END:VEVENT\r\n"
              "END:VCALENDAR\r\n");
}

// A REPLY carries its attendee's answer, so it reads as an answer; attendee states in an
// invitation (the organiser's own ACCEPTED, say) are no answer.
TEST_F(InviteTest, ARepliesAnswerIsReadFromItsAttendee) {
    const auto request = MeetingInvite::parse(readFixture("invites/iana-zone-folded-attendees.ics"));
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->answer);
    for (const auto answer : MeetingInvite::allAnswers) {
        const auto reply = MeetingInvite::parse(request->reply(answer, Address{"Sam", "sam@example.org"}, Date{1783512245}));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->method, "REPLY");
        EXPECT_EQ(reply->answer, answer);
        ASSERT_EQ(reply->attendees.size(), 1u);
        EXPECT_EQ(reply->attendees[0].email, "sam@example.org");
    }
    const auto unknown = MeetingInvite::parse(
        "BEGIN:VCALENDAR\r\nMETHOD:REPLY\r\nBEGIN:VEVENT\r\nUID:u\r\nDTSTART:20260714T163000Z\r\n"
        "ATTENDEE;PARTSTAT=\"delegated\":mailto:a@example.org\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->answer);
}

TEST_F(InviteTest, AllDayReplyNamesTheDayAndNoEnd) {
    auto parsed = MeetingInvite::parse(readFixture("invites/allday.ics"));
    ASSERT_TRUE(parsed);
    std::string reply = parsed->reply(MeetingInvite::Answer::declined, Address{"", "me@example.org"}, Date{1772000000});
    EXPECT_NE(reply.find("\r\nDTSTART;VALUE=DATE:20260315\r\n"), std::string::npos) << reply;
    EXPECT_EQ(reply.find("DTEND"), std::string::npos);
    EXPECT_NE(reply.find("\r\nATTENDEE;PARTSTAT=DECLINED:mailto:me@example.org\r\n"), std::string::npos) << reply;
}

// Splits a reply into its physical lines (without CR LF).
std::vector<std::string> physicalLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

TEST_F(InviteTest, ReplyLinesAreFoldedWithoutSplittingCharacters) {
    MeetingInvite meeting;
    meeting.uid = std::string(100, 'u') + "@example.com";
    meeting.start = Date{1784046600};
    meeting.title = "Überprüfung der Jahresplanung für 2027 — Vorstellung, Diskussion und Abstimmung 日本語の議題も";
    std::string reply = meeting.reply(MeetingInvite::Answer::accepted, Address{"Zoë Ångström-Øvergaard", "zoe@example.com"}, Date{0});
    std::string unfolded;
    for (const std::string& line : physicalLines(reply)) {
        EXPECT_LE(line.size(), 75u) << line;
        // A continuation never starts inside a UTF-8 sequence.
        if (line.size() > 1) {
            EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80) << line;
        }
        if (!line.empty() && line[0] == ' ')
            unfolded += line.substr(1);
        else
            unfolded += (unfolded.empty() ? "" : "\n") + line;
    }
    EXPECT_NE(unfolded.find("\nUID:" + meeting.uid + "\n"), std::string::npos);
    EXPECT_NE(unfolded.find("\nSUMMARY:Überprüfung der Jahresplanung für 2027 — Vorstellung\\, Diskussion und Abstimmung 日本語の議題も\n"),
              std::string::npos)
        << unfolded;
}

TEST_F(InviteTest, InvitationTextCannotAddReplyProperties) {
    MeetingInvite meeting;
    meeting.uid = "u1\r\nATTENDEE;PARTSTAT=ACCEPTED:mailto:boss@example.com";
    meeting.start = Date{1784046600};
    meeting.title = "Hi\rORGANIZER:mailto:evil@example.com\r\nX:1";
    meeting.organizer = Address{"", "o@example.com\nATTENDEE:mailto:x@example.com"};
    std::string reply = meeting.reply(MeetingInvite::Answer::declined,
                                      Address{"Me\r\nATTENDEE:mailto:y@example.com", "me@example.com\r\nX-Y:z"}, Date{0});
    int attendeeLines = 0, organizerLines = 0;
    for (const std::string& line : physicalLines(reply)) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        if (line.starts_with("ATTENDEE")) ++attendeeLines;
        if (line.starts_with("ORGANIZER")) ++organizerLines;
        EXPECT_FALSE(line.starts_with("X")) << line;
    }
    EXPECT_EQ(attendeeLines, 1);
    EXPECT_EQ(organizerLines, 1);
    EXPECT_NE(reply.find("SUMMARY:Hi\\nORGANIZER:mailto:evil@example.com\\nX:1\r\n"), std::string::npos) << reply;
}

}  // namespace
}  // namespace nimbra

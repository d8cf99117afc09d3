/*
 * Checks the triage and mail-event models from outside: the raw strings and titles of their enums,
 * the JSON form of a Triage, the parsing of event dates, and equality and hashing. Expected values
 * sit in tables that a loop walks, so a new case is usually one more row. Two helpers are shared:
 * one works out Unix seconds for a UTC date without the parser under test, the other supplies a
 * valid document that the JSON tests compare with or break.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <unordered_set>

#include "model/Event.h"
#include "model/Triage.h"

using namespace nimbra;
using json::Json;

namespace {

// sys_days counts whole days since 1970-01-01, so days times 86400 plus the time of day gives Unix
// seconds: 2 January 1970, 01:00 is 86400 + 3600 = 90000. The sums are whole numbers that a double
// holds exactly, which is why the tests can compare with EXPECT_EQ.
double utc(int y, unsigned m, unsigned d, int hour = 0, int minute = 0) {
    using namespace std::chrono;
    auto days = sys_days(year_month_day(year(y), month(m), day(d)));
    return static_cast<double>(days.time_since_epoch().count()) * 86400.0 + hour * 3600 + minute * 60;
}

// Parses anew on each call, so a caller may edit its copy without touching the next case.
Json triageDocument() {
    return Json::parse(R"({"label":"needs_action","reason":"Pay the invoice by Friday",
                          "priority":80,"tags":["Finance","Important"]})");
}

}  // namespace

TEST(TriageLabel, RawValuesTitlesAndOrder) {
    struct Row { Triage::Label l; const char* raw; const char* title; };
    const Row rows[] = {
        {Triage::Label::needsReply, "needs_reply", "Needs reply"},
        {Triage::Label::needsAction, "needs_action", "To do"},
        {Triage::Label::waiting, "waiting", "Waiting"},
        {Triage::Label::fyi, "fyi", "FYI"},
        {Triage::Label::noise, "noise", "Noise"},
    };
    // An ASSERT, because the loop below indexes allLabels by the row count and must not run past a
    // shorter list.
    ASSERT_EQ(Triage::allLabels.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(Triage::allLabels[i], rows[i].l);
        EXPECT_EQ(rawValue(rows[i].l), rows[i].raw);
        EXPECT_EQ(title(rows[i].l), rows[i].title);
        EXPECT_EQ(fromRawValue<Triage::Label>(rows[i].raw), rows[i].l);
    }
    // Lookup is exact: neither another case, nor the title, nor the enumerator's own name is
    // accepted as a raw value.
    for (const char* bad : {"NEEDS_REPLY", "Needs reply", "needsReply", "FYI"})
        EXPECT_EQ(fromRawValue<Triage::Label>(bad), std::nullopt) << bad;
}

TEST(Triage, TagNamesInOrder) {
    const char* expected[] = {"Important", "Finance", "Receipt", "Security", "Travel",
                              "Work", "Personal", "Newsletter", "Promotion", "Social",
                              "Notification", "Calendar", "Shipping", "Code", "Legal"};
    ASSERT_EQ(Triage::tagNames.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(Triage::tagNames[i], expected[i]);
}

TEST(Triage, JsonRoundTrip) {
    Triage t{Triage::Label::needsAction, "Pay the invoice by Friday", 80, {"Finance", "Important"}};
    Json j = t;
    EXPECT_EQ(j, triageDocument());
    EXPECT_EQ(j.get<Triage>(), t);
    // Unknown keys must not stop a document from being read, nor change the value read.
    j["extra"] = "ignored";
    EXPECT_EQ(j.get<Triage>(), t);
}

// All four fields are required and their types are checked without conversion: the string "80" is
// not taken as the number 80, and null does not stand for an empty tag list.
TEST(Triage, ReadingRejectsBrokenDocuments) {
    struct Case { const char* name; std::function<void(Json&)> edit; };
    const Case cases[] = {
        {"missing label", [](Json& j) { j.erase("label"); }},
        {"capitalised label", [](Json& j) { j["label"] = "Noise"; }},
        {"missing reason", [](Json& j) { j.erase("reason"); }},
        {"missing priority", [](Json& j) { j.erase("priority"); }},
        {"string priority", [](Json& j) { j["priority"] = "80"; }},
        {"missing tags", [](Json& j) { j.erase("tags"); }},
        {"null tags", [](Json& j) { j["tags"] = nullptr; }},
        {"tags not strings", [](Json& j) { j["tags"] = {1, 2}; }},
        {"tags as a string", [](Json& j) { j["tags"] = "Finance"; }},
    };
    for (const auto& c : cases) {
        Json j = triageDocument();
        c.edit(j);
        EXPECT_THROW(j.get<Triage>(), json::DecodeError) << c.name;
    }
}

TEST(MailEventKind, RawValuesTitlesAndOrder) {
    struct Row { MailEvent::Kind k; const char* raw; const char* title; };
    const Row rows[] = {
        {MailEvent::Kind::bill, "bill", "Payment due"},     {MailEvent::Kind::delivery, "delivery", "Delivery"},
        {MailEvent::Kind::travel, "travel", "Travel"},      {MailEvent::Kind::meeting, "meeting", "Meeting"},
        {MailEvent::Kind::deadline, "deadline", "Deadline"}, {MailEvent::Kind::renewal, "renewal", "Renewal"},
    };
    ASSERT_EQ(MailEvent::allKinds.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(MailEvent::allKinds[i], rows[i].k);
        EXPECT_EQ(rawValue(rows[i].k), rows[i].raw);
        EXPECT_EQ(title(rows[i].k), rows[i].title);
        EXPECT_EQ(fromRawValue<MailEvent::Kind>(rows[i].raw), rows[i].k);
    }
    // An empty string is no kind either; it yields nullopt like any unknown word.
    for (const char* bad : {"none", "Bill", ""}) EXPECT_EQ(fromRawValue<MailEvent::Kind>(bad), std::nullopt);
}

TEST(MailEvent, ParseDateTable) {
    struct Case {
        const char* text;
        std::optional<double> expected;  // UTC seconds
        // Rows that expect nullopt leave this at its default; the loop moves on before reading it.
        bool hasTime = false;
    };
    // The date part must leave exactly three numbers, with month 1 to 12 and day 1 to 31;
    // "2025-03-14-09" leaves four and is refused. A missing or unusable time does not spoil the
    // date: it becomes 09:00 with hasTime false, as for "T25:00". Seconds are dropped, so 18:45:30
    // gives 18:45:00. Spaces and tabs around the text are trimmed, a newline is not. 2025-02-30
    // passes the range check and, February having 28 days, lands on 2 March.
    const Case cases[] = {
        {"2025-03-14", utc(2025, 3, 14, 9), false},
        {"2025-03-14T18:45", utc(2025, 3, 14, 18, 45), true},
        {"2025-03-14 18:45", utc(2025, 3, 14, 18, 45), true},
        {"2025-03-14T18:45:30Z", utc(2025, 3, 14, 18, 45), true},
        {"  2025-03-14\t", utc(2025, 3, 14, 9), false},
        {"2025-03-14T25:00", utc(2025, 3, 14, 9), false},
        {"2025-03-14T1845", utc(2025, 3, 14, 9), false},
        {"2025-03-14T18:60", utc(2025, 3, 14, 9), false},
        {"2025-03-14T-1:30", utc(2025, 3, 14, 9), false},
        {"2025-03-14T00:00", utc(2025, 3, 14, 0, 0), true},
        {"2025-03-14T7:5", utc(2025, 3, 14, 7, 5), true},
        {"2025-03-14T18:45 extra pieces", utc(2025, 3, 14, 18, 45), true},
        {"2025-3-4", utc(2025, 3, 4, 9), false},
        {"+2025-03-14", utc(2025, 3, 14, 9), false},
        {"2025-x-03-14", utc(2025, 3, 14, 9), false},  // a non-number piece is dropped
        {"2025-02-30", utc(2025, 3, 2, 9), false},     // left to the calendar, which rolls over
        {"2000-12-31", std::nullopt},
        {"2025-13-01", std::nullopt},
        {"2025-00-10", std::nullopt},
        {"2025-03-32", std::nullopt},
        {"2025-03-00", std::nullopt},
        {"2025/03/14", std::nullopt},
        {"2025-03-14-09", std::nullopt},
        {"2025-03-14\n", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"T T", std::nullopt},
        {"none", std::nullopt},
        {"99999999999999999999-01-01", std::nullopt},
    };
    for (const auto& c : cases) {
        // The zone is fixed so that the expected UTC seconds hold on a machine in any zone.
        auto parsed = MailEvent::parseDate(c.text, "UTC");
        if (!c.expected) {
            EXPECT_EQ(parsed, std::nullopt) << '"' << c.text << '"';
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << '"' << c.text << '"';
        EXPECT_EQ(parsed->date.secondsSince1970, *c.expected) << '"' << c.text << '"';
        EXPECT_EQ(parsed->hasTime, c.hasTime) << '"' << c.text << '"';
    }
}

TEST(MailEvent, ParseDateReadsLocalTimeOfTheGivenZone) {
    // Winter and summer time in Berlin.
    auto winter = MailEvent::parseDate("2025-03-14", "Europe/Berlin");
    ASSERT_TRUE(winter);
    // The default 09:00 is local time: Berlin is one hour ahead of UTC in March before the clocks
    // change, so this is 08:00 UTC.
    EXPECT_EQ(winter->date.secondsSince1970, utc(2025, 3, 14, 8));
    auto summer = MailEvent::parseDate("2025-07-01T18:45", "Europe/Berlin");
    ASSERT_TRUE(summer);
    // Summer time is two hours ahead, so 18:45 becomes 16:45 UTC.
    EXPECT_EQ(summer->date.secondsSince1970, utc(2025, 7, 1, 16, 45));
    // An unknown zone gives no date at all instead of falling back to another zone.
    EXPECT_EQ(MailEvent::parseDate("2025-03-14", "Not/AZone"), std::nullopt);
    EXPECT_TRUE(MailEvent::parseDate("2025-03-14").has_value());  // the machine's own zone
}

TEST(MailEvent, EqualityAndHash) {
    MailEvent a{MailEvent::Kind::bill, Date{100}, false, "Rent", "€900"};
    MailEvent b = a;
    EXPECT_EQ(a, b);
    b.amount = "";
    EXPECT_NE(a, b);
    UpcomingItem u1{"a", "k", a}, u2{"a", "k", b};
    // The two items differ only in the event's amount, which leaves the id alone but counts for
    // equality.
    EXPECT_EQ(u1.id(), u2.id());
    EXPECT_NE(u1, u2);
    // The repeated u1 is dropped while u2 stays despite its equal id, so the set goes by full
    // equality, not by id.
    EXPECT_EQ((std::unordered_set<UpcomingItem>{u1, u2, u1}.size()), 2u);
}

// How triage answers are read: shape errors, skipped results and mended fields.
#include <gtest/gtest.h>

#include "ai/AIError.h"
#include "ai/TriageBatch.h"

namespace nimbra {
namespace {

using Json = json::Json;

// Thursday 2026-03-05 14:00:00 UTC.
const Date now{1772719200.0};

// Starts from a well-formed result with all nine fields and lays the overrides over it, so a case
// names just what it changes. A null override removes the field: {"id", nullptr} gives a result
// without an id, not one whose id is null.
Json result(Json overrides) {
    Json r = {{"id", 0},          {"label", "fyi"},      {"reason", "r"},      {"priority", 10},
              {"tags", Json::array()}, {"event_kind", "none"}, {"event_date", ""}, {"event_title", ""},
              {"event_amount", ""}};
    for (auto& [k, v] : overrides.items()) {
        if (v.is_null())
            r.erase(k);
        else
            r[k] = v;
    }
    return r;
}

// Passes the results as JSON text, so parsing is covered too. UTC is fixed because event dates in
// the answers carry no zone. Results with ids outside `presented` are dropped, so a test using ids
// above 2 must pass its own set.
std::vector<TriageVerdict> read(const Json& results, std::set<std::size_t> presented = {0, 1, 2}) {
    return readTriageResults(Json{{"results", results}}.dump(), presented, now, "UTC");
}

TEST(TriageRepair, SkippedResults) {
    struct Case {
        const char* what;
        Json result;
    };
    // The two label cases keep the default id 0, which is presented, so the label alone gets them
    // dropped. Id 1 falls in the gap of {0, 2}: being below the highest id is not enough.
    const Case cases[] = {
        {"id equal to the count", result({{"id", 3}})},
        {"negative id", result({{"id", -1}})},
        {"fractional id", result({{"id", 1.5}})},
        {"string id", result({{"id", "1"}})},
        {"missing id", result({{"id", nullptr}})},
        {"unknown label", result({{"label", "urgent"}})},
        {"missing label", result({{"label", nullptr}})},
        {"id never presented", result({{"id", 1}})},
    };
    for (const Case& c : cases) {
        // The good result with id 2 comes after the bad one, so its survival shows that reading
        // goes on past a skipped result.
        const auto verdicts = read(Json::array({c.result, result({{"id", 2}, {"label", "noise"}})}), {0, 2});
        ASSERT_EQ(verdicts.size(), 1u) << c.what;
        EXPECT_EQ(verdicts[0].index, 2u) << c.what;
    }
}

// Both results carry the default id 0, so the label tells which one was kept.
TEST(TriageRepair, RepeatedIdKeepsTheFirst) {
    const auto v = read(Json::array({result({{"label", "waiting"}}), result({{"label", "noise"}})}));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].triage.label, Triage::Label::waiting);
}

TEST(TriageRepair, MendedFields) {
    struct Case {
        const char* what;
        Json overrides;
        Triage expected;
    };
    using L = Triage::Label;
    // Whole numbers out of range are clamped, 250 to 100 and -5 to 0, but 42.5 becomes 0 instead
    // of being rounded. A missing priority also gives 0, not the 10 that result() fills in. An
    // unknown tag loses only itself, while a non-text one empties the list, valid "Work" included.
    const Case cases[] = {
        {"priority above 100", {{"priority", 250}}, {L::fyi, "r", 100, {}}},
        {"priority below 0", {{"priority", -5}}, {L::fyi, "r", 0, {}}},
        {"fractional priority", {{"priority", 42.5}}, {L::fyi, "r", 0, {}}},
        {"text priority", {{"priority", "high"}}, {L::fyi, "r", 0, {}}},
        {"missing priority", {{"priority", nullptr}}, {L::fyi, "r", 0, {}}},
        {"missing reason", {{"reason", nullptr}}, {L::fyi, "", 10, {}}},
        {"reason not text", {{"reason", 4}}, {L::fyi, "", 10, {}}},
        {"tags filtered by exact name, two kept",
         {{"tags", Json::array({"work", "Work", "Unknown", "Finance", "Legal"})}},
         {L::fyi, "r", 10, {"Work", "Finance"}}},
        {"repeated tags kept", {{"tags", Json::array({"Work", "Work"})}}, {L::fyi, "r", 10, {"Work", "Work"}}},
        {"a non-text tag empties the list", {{"tags", Json::array({"Work", 3})}}, {L::fyi, "r", 10, {}}},
        {"tags not a list", {{"tags", "Work"}}, {L::fyi, "r", 10, {}}},
        {"needs_action label", {{"label", "needs_action"}}, {L::needsAction, "r", 10, {}}},
    };
    for (const Case& c : cases) {
        const auto v = read(Json::array({result(c.overrides)}));
        ASSERT_EQ(v.size(), 1u) << c.what;
        EXPECT_EQ(v[0].triage, c.expected) << c.what;
    }
}

TEST(TriageRepair, Events) {
    struct Case {
        const char* what;
        Json overrides;
        std::optional<MailEvent> expected;
    };
    // A date without a time is read as 09:00 with the time flag false; 15:30 is 6.5 hours later
    // and sets the flag.
    const Date march12{1773273600.0 + 9 * 3600};  // 2026-03-12 09:00 UTC
    // An event three hours past is kept (1772719200 - 10800 = 1772708400), one 48 hours past is
    // dropped. Overlong text is cut, the title from 80 to 60 characters and the amount from 30 to
    // 24.
    const Case cases[] = {
        {"bill with a date", {{"event_kind", "bill"}, {"event_date", "2026-03-12"}, {"event_title", "Vendor bill"},
                              {"event_amount", "120.00 EUR"}},
         MailEvent{MailEvent::Kind::bill, march12, false, "Vendor bill", "120.00 EUR"}},
        {"meeting with a time", {{"event_kind", "meeting"}, {"event_date", "2026-03-12T15:30"}},
         MailEvent{MailEvent::Kind::meeting, march12.adding(6.5 * 3600), true, "", ""}},
        {"none with a date", {{"event_kind", "none"}, {"event_date", "2026-03-12"}}, std::nullopt},
        {"unknown kind", {{"event_kind", "party"}, {"event_date", "2026-03-12"}}, std::nullopt},
        {"month 13", {{"event_kind", "bill"}, {"event_date", "2026-13-12"}}, std::nullopt},
        {"empty date", {{"event_kind", "bill"}}, std::nullopt},
        {"two days past", {{"event_kind", "bill"}, {"event_date", "2026-03-03T14:00"}}, std::nullopt},
        {"three hours past", {{"event_kind", "deadline"}, {"event_date", "2026-03-05T11:00"}},
         MailEvent{MailEvent::Kind::deadline, Date{1772708400.0}, true, "", ""}},
        {"long title and amount cut",
         {{"event_kind", "renewal"}, {"event_date", "2026-03-12"}, {"event_title", std::string(80, 't')},
          {"event_amount", std::string(30, '9')}},
         MailEvent{MailEvent::Kind::renewal, march12, false, std::string(60, 't'), std::string(24, '9')}},
    };
    for (const Case& c : cases) {
        const auto v = read(Json::array({result(c.overrides)}));
        // An unusable event costs only the event; the verdict must remain.
        ASSERT_EQ(v.size(), 1u) << c.what;
        EXPECT_EQ(v[0].event, c.expected) << c.what;
    }
}

TEST(TriageRepair, WrongShapes) {
    // These are valid JSON of the wrong shape. An entry that is no object, as in [1], fails the
    // whole answer, whereas an object with a bad id or label is merely skipped.
    for (const char* text : {R"([])", R"({"results": {}})", R"({"results": [1]})", R"({"other": []})"}) {
        try {
            readTriageResults(text, {0}, now);
            ADD_FAILURE() << text;
        } catch (const AIError& e) {
            EXPECT_EQ(e.kind(), AIError::Kind::badResponse) << text;
        }
    }
    // Text that is not JSON at all is reported as json::DecodeError, while an empty list is a
    // valid answer without verdicts.
    EXPECT_THROW(readTriageResults("Here you go:", {0}, now), json::DecodeError);
    EXPECT_TRUE(readTriageResults(R"({"results": []})", {0}, now).empty());
}

TEST(TriageRepair, SchemaListsEveryChoice) {
    const Json schema = triageSchema();
    const Json& item = schema["properties"]["results"]["items"];
    EXPECT_EQ(item["required"].size(), 9u);
    EXPECT_EQ(item["properties"]["tags"]["items"]["enum"].size(), 15u);
    EXPECT_EQ(item["properties"]["event_kind"]["enum"],
              Json::array({"none", "bill", "delivery", "travel", "meeting", "deadline", "renewal"}));
    EXPECT_EQ(item["properties"]["label"]["enum"][0], "needs_reply");
    EXPECT_EQ(schema["additionalProperties"], false);
}

}  // namespace
}  // namespace nimbra

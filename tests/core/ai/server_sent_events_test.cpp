// Reading streamed replies: lines across reads, and what each line means.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/AIError.h"
#include "ai/ServerSentEvents.h"

namespace nimbra {
namespace {

// Feeds the chunks in order as separate reads, then calls finish(), which hands over a last line
// that had no line end.
std::vector<std::string> readAll(const std::vector<std::string>& chunks) {
    SSELineReader reader;
    std::vector<std::string> lines;
    for (const auto& c : chunks)
        for (auto& l : reader.feed(c)) lines.push_back(l);
    for (auto& l : reader.finish()) lines.push_back(l);
    return lines;
}

TEST(SSELineReader, LinesSurviveAnySplitOfTheBytes) {
    // Mixes CR LF and LF endings, a two-byte character and an unterminated last line, so the
    // splits below meet each of these.
    const std::string stream = "event: a\r\ndata: {\"x\":1}\r\n\r\ndata:{\"y\":\"\xC3\xA9\"}\n\nlast";
    // Blank lines are returned as empty strings, not skipped.
    const std::vector<std::string> expected = {"event: a", "data: {\"x\":1}", "", "data:{\"y\":\"\xC3\xA9\"}", "", "last"};
    // Every split point, including between CR and LF and inside a UTF-8 sequence.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut)
        EXPECT_EQ(readAll({stream.substr(0, cut), stream.substr(cut)}), expected) << "split at " << cut;
    // One byte per read, so no line end or character sequence longer than a byte arrives whole.
    std::vector<std::string> bytes;
    for (char c : stream) bytes.emplace_back(1, c);
    EXPECT_EQ(readAll(bytes), expected);
}

TEST(SSELineReader, BareCarriageReturnsEndLines) {
    // The first read ends in CR and the next begins with another CR, which makes an empty line;
    // only an LF may be taken as the second half of a line end.
    EXPECT_EQ(readAll({"a\rb\r", "\rc"}), (std::vector<std::string>{"a", "b", "", "c"}));
}

TEST(SSELineReader, RefusesEndlessLines) {
    SSELineReader reader;
    // Up to 20 MiB without a line end: the reader has to give up with an AIError somewhere on the
    // way instead of buffering on.
    const std::string block(1024 * 1024, 'x');
    EXPECT_THROW(
        {
            for (int i = 0; i < 20; ++i) reader.feed(block);
        },
        AIError);
}

TEST(StreamEvents, Interpretation) {
    using K = StreamEvent::Kind;
    struct Case {
        std::string line;
        // An empty event stands for a line that is to be ignored.
        StreamEvent event;
    };
    // A single space after "data:" is optional, but blanks in front of it make the line no data
    // line. Lines that cannot be used, through bad JSON, a wrong type or a missing field, are
    // ignored and do not throw. Two stray bytes become two replacement characters, while the cut
    // sequence E2 82 becomes one. Both an end_turn reason and message_stop give a stopped event,
    // so a consumer can see two for one reply.
    const Case cases[] = {
        {R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":"Hi"}})", {K::text, "Hi"}},
        {R"(data:{"type":"content_block_delta","delta":{"type":"text_delta","text":" there"}})", {K::text, " there"}},
        {R"(data: {"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{\"a\""}})", {}},
        {R"(data: {"type":"content_block_delta","delta":{"type":"text_delta","text":3}})", {}},
        {R"(data: {"type":"content_block_delta"})", {}},
        // Bytes that are not UTF-8 cost only themselves: the rest of the piece shows.
        {"data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"Gr\xFC\xDF Gott \xC3\xA9\"}}",
         {K::text, "Gr\xEF\xBF\xBD\xEF\xBF\xBD Gott \xC3\xA9"}},
        {"data: {\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"cut \xE2\x82\"}}",
         {K::text, "cut \xEF\xBF\xBD"}},
        {R"(data: {"type":"message_delta","delta":{"stop_reason":"refusal"}})", {K::refused, ""}},
        {R"(data: {"type":"message_delta","delta":{"stop_reason":"end_turn"}})", {K::stopped, ""}},
        {R"(data: {"type":"message_delta","delta":{"stop_reason":null}})", {}},
        {R"(data: {"type":"message_stop"})", {K::stopped, ""}},
        {R"(data: {"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})", {K::error, "Overloaded"}},
        {R"(data: {"type":"error"})", {K::error, "Claude stopped unexpectedly."}},
        {R"(data: {"type":"ping"})", {}},
        {R"(data: {"type":"message_start","message":{}})", {}},
        {"event: content_block_delta", {}},
        {": comment", {}},
        {"", {}},
        {"data: not json", {}},
        {"data: [1,2]", {}},
        {R"(data: {"type":1})", {}},
        {R"(  data: {"type":"message_stop"})", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(interpretStreamLine(c.line), c.event) << c.line;
}

}  // namespace
}  // namespace nimbra

// Damaged messages: every cut and byte flip of the corpus parses without failing, and
// all the text it yields is valid UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "mime/BodyText.h"
#include "mime/MIMEParser.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

std::vector<std::string> corpusMessages() {
    std::vector<std::string> messages;
    for (const auto& entry : std::filesystem::directory_iterator(TANDOR_FIXTURES_DIR "/mime/corpus")) {
        // Binary mode keeps CR LF pairs and stray control bytes as they are in the file; text mode
        // may translate them on some platforms.
        std::ifstream in(entry.path(), std::ios::binary);
        messages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return messages;
}

// Returns void because the ASSERT macros need it. A failed one leaves only this function, so the
// calling loop goes on to its next message.
void expectReadable(std::string_view bytes) {
    auto parsed = MIMEParser::parse(bytes);
    for (const auto& field : parsed.headers.fields) {
        ASSERT_TRUE(text::isValidUTF8(field.name));
        ASSERT_TRUE(text::isValidUTF8(field.raw));
    }
    for (const char* name : {"From", "To", "Cc", "Reply-To"})
        for (const auto& address : parsed.headers.addresses(name)) {
            ASSERT_TRUE(text::isValidUTF8(address.name));
            // An encoded word can carry CR or LF that unfolding the header never sees, so the
            // decoded name is checked for them.
            ASSERT_EQ(address.name.find_first_of("\r\n"), std::string::npos);
        }
    ASSERT_TRUE(text::isValidUTF8(parsed.headers.decoded("Subject").value_or("")));
    ASSERT_TRUE(text::isValidUTF8(parsed.text.value_or("")));
    ASSERT_TRUE(text::isValidUTF8(parsed.html.value_or("")));
    for (const auto& attachment : parsed.attachments) ASSERT_TRUE(text::isValidUTF8(attachment.filename));
    auto plain = parsed.plainText();
    ASSERT_TRUE(text::isValidUTF8(makeSnippet(plain, 220)));
    // The result is dropped: the call only has to return.
    parsed.listedAttachments();
}

TEST(CorpusRobustnessTest, TruncatedMessages) {
    auto messages = corpusMessages();
    // With no messages the loops below would run zero times and the test would pass unnoticed.
    ASSERT_FALSE(messages.empty());
    // Cut 0 covers the empty message. 37 shares no factor with 78, the length of a full base64
    // line with its CR LF, so the cuts drift through such lines instead of hitting one column.
    for (const auto& message : messages)
        for (std::size_t cut = 0; cut < message.size(); cut += 37) expectReadable(std::string_view(message).substr(0, cut));
}

TEST(CorpusRobustnessTest, DamagedBytes) {
    std::mt19937 random(20240601);  // fixed seed: the same damage on every run
    // Bytes with a meaning in headers, parameters or encodings; C3 opens a two-byte UTF-8 sequence
    // and FF never occurs in UTF-8. Being no string literal, the array has no terminator, so
    // sizeof is the number of choices.
    const char noise[] = {'\0', '\r', '\n', '-', '=', '?', '"', '<', '>', ';', '\\', '\xC3', '\xFF', '%', '*'};
    for (const auto& message : corpusMessages()) {
        for (int round = 0; round < 40; ++round) {
            // A fresh copy each round, so damage doesn't pile up and at most eight bytes differ
            // from the corpus file.
            std::string damaged = message;
            for (int flips = 0; flips < 8; ++flips)
                damaged[random() % damaged.size()] = noise[random() % sizeof(noise)];
            expectReadable(damaged);
        }
    }
}

}  // namespace
}  // namespace nimbra

// Mail is outside input: whatever bytes a message holds, the analyses answer (possibly
// with nothing) and never crash or hang.
#include <gtest/gtest.h>

#include <random>

#include "calendar/Invite.h"
#include "html/MailMarkup.h"
#include "mime/LanguageDetector.h"
#include "mime/LoginCode.h"
#include "mime/SenderCheck.h"

namespace nimbra {
namespace {

std::vector<std::string> hostileTexts() {
    // The explicit length 3 keeps the NUL bytes, which a plain C string would end at. The long
    // SEQUENCE does not fit in 64 bits.
    std::vector<std::string> texts = {
        "",
        std::string("\0\0\0", 3),
        "\xFF\xFE\xC3\x28\xE2\x82\xF0\x9F\x98",                 // broken UTF-8
        std::string(200000, '<') + "img src=\"http://x",        // an unterminated tag
        "BEGIN:VEVENT\nUID:a\nDTSTART:99999999T999999\nSEQUENCE:99999999999999999999999\nEND:VEVENT",
        "BEGIN:VEVENT\nUID:a\nDTSTART;TZID=\"\":-0010101\nDTEND;=;;==:\nATTENDEE;CN=\":mailto:@\nEND:VEVENT",
        "From: \"\r\n\t<@>,,;;\"<<>>\r\nReply-To: @\r\nAuthentication-Results: dmarc=fail\r\n\r\n",
        std::string(5000, '1') + " code " + std::string(5000, '2'),
    };
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Lengths run from 0 to 1999. Tokens go in at any offset up to the end, hence size() + 1,
    // which also avoids a modulo by zero when the text is empty. A later token may split an
    // earlier one.
    for (int i = 0; i < 50; ++i) {
        std::string bytes(static_cast<std::size_t>(random() % 2000), '\0');
        for (char& c : bytes) c = static_cast<char>(random() % 256);
        // Sprinkle the tokens the readers look for, so the random text reaches deep code.
        for (const char* token : {"BEGIN:VEVENT\r\n", "<img src=\"https://", "code ", "\r\n ", "DTSTART:2026", "END:VEVENT\r\n"})
            bytes.insert(static_cast<std::size_t>(random()) % (bytes.size() + 1), token);
        texts.push_back(std::move(bytes));
    }
    return texts;
}

// Results are mostly discarded: returning at all is what is tested.
TEST(HostileInput, EveryAnalysisAnswers) {
    for (const std::string& text : hostileTexts()) {
        auto invite = MeetingInvite::parse(text);
        // Few texts parse to an invitation; for those, the reply also takes the hostile text as
        // the answering person's name and address.
        if (invite) {
            EXPECT_FALSE(invite->reply(MeetingInvite::Answer::accepted, Address{text, text}, Date{}).empty());
        }
        // The parsed message rarely has HTML or a calendar part of its own, so both are set by
        // hand to make sure the checks below receive the text.
        ParsedMessage message = MIMEParser::parse(text);
        message.html = text;
        message.attachments.push_back(Attachment{0, "x.ics", "text/calendar", std::nullopt, false, text});
        (void)MeetingInvite::find(message);
        (void)SenderCheck::warning(message, {text, "me@example.com"});
        (void)SenderCheck::mentionsAttachment(text);
        (void)renderMailMarkup(text, {});
        (void)LoginCode::find(text, text);
        (void)LanguageDetector::detect(text);
    }
}

}  // namespace
}  // namespace nimbra

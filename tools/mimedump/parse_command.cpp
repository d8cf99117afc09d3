// `mimedump FILE|-`: every header field, the addresses, the bodies and the attachments
// of one message as JSON, so parsing can be checked by hand and by scripts.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "Commands.h"
#include "imap/MailDate.h"
#include "mime/BodyText.h"
#include "mime/EncodedWords.h"
#include "mime/MIMEParser.h"
#include "platform/Json.h"

namespace mimedump {
namespace {

using nimbra::json::Json;

constexpr std::size_t snippetLimit = 220;  // what the message list shows

// A path of - reads standard input to its end. Files are opened in binary so that line endings
// reach the parser as stored. Only a file that cannot be opened gives nullopt; an empty one gives
// an empty string, which is still parsed.
std::optional<std::string> readAll(const std::string& path) {
    if (path == "-") {
        std::ostringstream buffer;
        buffer << std::cin.rdbuf();
        return buffer.str();
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// An absent value becomes null rather than dropping its key, so a script can tell a missing
// subject (null) from an empty one ("").
Json optionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// The content itself is not printed: "size" counts the bytes held in data.
Json attachmentJSON(const nimbra::Attachment& a) {
    return Json{{"id", a.id},
                {"filename", a.filename},
                {"mimeType", a.mimeType},
                {"size", a.data.size()},
                {"isInline", a.isInline},
                {"contentID", optionalText(a.contentID)}};
}

Json messageJSON(const nimbra::ParsedMessage& message) {
    const auto& headers = message.headers;
    Json j = Json::object();

    // An array, not an object keyed by name: a field such as Received may occur many times, and
    // each occurrence keeps its own entry and place. The raw text stands beside the decoded one so
    // that a decoding mistake shows.
    Json fields = Json::array();
    for (const auto& field : headers.fields)
        fields.push_back({{"name", field.name}, {"raw", field.raw}, {"decoded", nimbra::decodeEncodedWords(field.raw)}});
    j["headers"] = std::move(fields);

    j["from"] = headers.addresses("From");
    j["to"] = headers.addresses("To");
    j["cc"] = headers.addresses("Cc");
    j["replyTo"] = headers.addresses("Reply-To");
    j["subject"] = optionalText(headers.decoded("Subject"));
    auto date = headers.raw("Date");
    // A missing Date and one that parseMailDate cannot read both end as null in "date".
    auto parsedDate = date ? nimbra::parseMailDate(*date) : std::nullopt;
    j["date"] = parsedDate ? Json(parsedDate->secondsSince1970) : Json(nullptr);
    j["messageID"] = headers.messageIDs("Message-ID");
    j["inReplyTo"] = headers.messageIDs("In-Reply-To");
    j["references"] = headers.messageIDs("References");

    j["text"] = optionalText(message.text);
    j["html"] = optionalText(message.html);
    Json shown = Json::array();
    for (const auto& part : message.shownParts)
        shown.push_back({{"kind", part.isHTML ? "html" : "text"}, {"offset", part.offset}, {"length", part.length}});
    j["shownParts"] = std::move(shown);
    Json attachments = Json::array();
    for (const auto& a : message.attachments) attachments.push_back(attachmentJSON(a));
    j["attachments"] = std::move(attachments);
    Json listed = Json::array();
    // Told in the same form as "attachments", so the two lists can be matched by id.
    for (const auto& a : message.listedAttachments()) listed.push_back(attachmentJSON(a));
    j["listedAttachments"] = std::move(listed);

    // Taken once for both fields below, so the snippet is cut from the very text printed as
    // "plainText".
    auto plain = message.plainText();
    j["plainText"] = plain;
    j["snippet"] = nimbra::makeSnippet(plain, snippetLimit);
    return j;
}

}  // namespace

int runParse(const std::string& path) {
    auto bytes = readAll(path);
    if (!bytes) {
        std::cerr << "mimedump: cannot read " << path << "\n";
        return 1;
    }
    auto message = nimbra::MIMEParser::parse(*bytes);
    // Mail may hold bytes that are not valid UTF-8, on which dump throws by default. With replace,
    // each bad sequence is written as U+FFFD and the rest still prints, so such strings are not
    // byte for byte those of the message.
    std::cout << messageJSON(message).dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    return 0;
}

}  // namespace mimedump

#pragma once
// Stored message bytes to header fields, plain text, HTML and attachments.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/Headers.h"

namespace nimbra {

// One entity of the MIME tree.
struct MIMEPart {
    MIMEHeaders headers;
    std::string contentType = "text/plain";  // trimmed, lower-cased
    std::map<std::string, std::string> params;
    std::optional<std::string> disposition;  // trimmed, lower-cased
    std::optional<std::string> filename;
    std::optional<std::string> contentID;    // without angle brackets
    std::string content;                     // decoded body bytes of a leaf
    std::vector<MIMEPart> children;          // parts of an expanded multipart

    friend bool operator==(const MIMEPart&, const MIMEPart&) = default;
};

struct Attachment {
    std::int64_t id = 0;  // position among the message's attachments, from 0
    std::string filename; // never empty: made up when the part has none
    std::string mimeType;
    std::optional<std::string> contentID;
    bool isInline = false;  // an image shown inside the HTML
    std::string data;

    friend bool operator==(const Attachment&, const Attachment&) = default;
};

// One inline text or HTML part, where it stands in the message's `text` or `html`.
struct ShownPart {
    bool isHTML = false;
    std::size_t offset = 0;  // into `html` when isHTML, else into `text`
    std::size_t length = 0;

    friend bool operator==(const ShownPart&, const ShownPart&) = default;
};

// One part of what a reader shows of a message with HTML: an HTML part, read on its own,
// or a plain part beside them.
struct ShownRun {
    bool isHTML = false;
    std::string_view content;  // into the message's `html` or `text`
};

struct ParsedMessage {
    MIMEHeaders headers;
    std::optional<std::string> text;  // every inline plain part, joined by "\n"
    std::optional<std::string> html;  // every inline HTML part, joined by "<br>"
    std::vector<Attachment> attachments;
    // What a reader shows of a message with HTML, in the message's order: each HTML part,
    // and each plain part that is not just another rendering of an HTML part (the plain
    // sibling in a multipart/alternative): a footer, a notice, the text beside a picture.
    std::vector<ShownPart> shownParts;

    // What a reader shows of a message with HTML, part by part in the message's order (see
    // `shownParts`): the whole `html` as one part when its parts are not known; nothing
    // when the message has no HTML. Views into this message.
    std::vector<ShownRun> shownRuns() const;
    // The text a reader shows: every shown run in order when HTML and plain parts stand
    // side by side, else text when it holds more than white space, else the HTML parts'
    // text, each part read on its own, else "".
    std::string plainText() const;
    // The attachments a user sees: no calendar parts, no inline images the HTML shows.
    std::vector<Attachment> listedAttachments() const;

    friend bool operator==(const ParsedMessage&, const ParsedMessage&) = default;
};

namespace MIMEParser {

// Multipart nesting deeper than this is left unexpanded.
inline constexpr int maxDepth = 11;
// Parts one message keeps, containers included. Past them, the rest of a multipart body is
// one opaque application/octet-stream part, so a message of empty parts costs memory in
// proportion to its size, not to its count of delimiters.
inline constexpr std::size_t maxParts = 1000;

ParsedMessage parse(std::string_view message);
// One entity (header block, blank line, body) at its nesting depth (0 for the message),
// keeping at most maxParts parts.
MIMEPart parsePart(std::string_view entity, int depth);
// The body parts of a multipart body, as views into `body`.
std::vector<std::string_view> splitMultipart(std::string_view body, std::string_view boundary);

}  // namespace MIMEParser

}  // namespace nimbra

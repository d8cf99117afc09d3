#include "reader/PreparedBody.h"

#include <algorithm>

#include "mime/MarkupScan.h"
#include "platform/Base64.h"
#include "platform/Regex.h"
#include "platform/Text.h"
#include "reader/HTMLBeginning.h"
#include "reader/MailHTML.h"

namespace nimbra::app::reader {

namespace {

// Whether an image's source starts at `at` and is an http or https address, quoted or not.
bool isRemoteSourceAt(std::string_view html, std::size_t at) {
    using namespace markupscan;
    if (!hasAt(html, at, "src")) return false;
    std::size_t i = skipSpaces(html, at + 3);
    if (i >= html.size() || html[i] != '=') return false;
    i = skipSpaces(html, i + 1);
    if (i < html.size() && (html[i] == '"' || html[i] == '\'')) ++i;
    if (!hasAt(html, i, "http")) return false;
    i += 4;
    if (i < html.size() && lowerASCII(html[i]) == 's') ++i;
    return i < html.size() && html[i] == ':';
}

// An image tag whose source loads over http or https, or else a style url that does. The
// tags are read in one pass: a body of unterminated openers costs no more than ordinary mail.
bool loadsRemoteImages(std::string_view html) {
    static const Regex styleURL(R"(url\(\s*["']?https?:)", Regex::CaseInsensitive);
    return markupscan::anyTagHolds(html, "img", isRemoteSourceAt) || styleURL.matches(html);
}

// The MIME type as it may stand inside a data address in an attribute: a hostile type
// with quotes or brackets must not break out of the attribute.
std::string safeMIMEType(const std::string& type) {
    const bool clean = !type.empty() && std::all_of(type.begin(), type.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '+' || c == '-';
    });
    return clean ? type : "application/octet-stream";
}

// Every "cid:" reference to an attachment's content id becomes a data address of its
// bytes; each attachment sees the HTML as the previous ones left it.
std::string embedInlineImages(std::string html, const std::vector<Attachment>& attachments) {
    for (const auto& attachment : attachments) {
        if (!attachment.contentID) continue;
        const std::string key = "cid:" + *attachment.contentID;
        if (html.find(key) == std::string::npos) continue;
        const std::string data = "data:" + safeMIMEType(attachment.mimeType) + ";base64," + base64::encode(attachment.data);
        html = text::replaceAll(html, key, data);
    }
    return html;
}

PreparedBody::Document asDocument(MailHTML::Document d) {
    PreparedBody::Document document{std::move(d.html), d.forcesLight, {}};
    // A long document: itself up to a safe place past its first part, ended as the whole is.
    if (document.html.size() > 2 * PreparedBody::htmlBeginningBytes)
        if (const auto cut = safeCutAfter(document.html, PreparedBody::htmlBeginningBytes))
            document.beginning = document.html.substr(0, *cut) + "</body></html>";
    return document;
}

// A plain part shown among HTML parts: its text escaped, its links marked, its lines and
// blanks kept.
std::string plainPartHTML(std::string_view text) {
    return "<div style=\"white-space:pre-wrap\">" + MailHTML::linked(text).html() + "</div>";
}

// The HTML body of a message with HTML: its parts in the message's order, the plain parts
// beside the HTML (a footer, a notice) shown as text, tracking images removed and inline
// images embedded, each part's end closed so that it never takes in the next. A message
// whose parts are not known shows its HTML alone.
std::string shownHTML(const ParsedMessage& message, std::vector<BlockedTracker>& trackers) {
    const auto prepareHTML = [&](std::string_view html) {
        auto stripped = TrackerBlocker::strip(html);
        trackers.insert(trackers.end(), std::make_move_iterator(stripped.trackers.begin()),
                        std::make_move_iterator(stripped.trackers.end()));
        return MailHTML::closedMail(embedInlineImages(std::move(stripped.html), message.attachments));
    };
    std::string shown;
    for (const ShownRun& run : message.shownRuns())
        shown += run.isHTML ? prepareHTML(run.content) : plainPartHTML(run.content);
    return shown;
}

// Where a long plain text's beginning ends: after the first line end past its first
// part, or inside a line that runs on long after it, at a character.
std::size_t textBeginningOf(std::string_view text) {
    constexpr std::size_t part = PreparedBody::textBeginningBytes;
    if (text.size() <= 2 * part) return text.size();
    const std::size_t lineEnd = text.substr(part, part).find('\n');
    std::size_t cut = lineEnd != std::string_view::npos ? part + lineEnd + 1 : part;
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
    return cut;
}

}  // namespace

PreparedBody PreparedBody::make(const ParsedMessage& message) {
    PreparedBody result;
    if (message.html && !message.html->empty()) {
        const std::string html = shownHTML(message, result.trackers);
        result.hasRemoteImages = loadsRemoteImages(html);
        result.blocked = asDocument(MailHTML::document(html, false));
        result.allowed = result.hasRemoteImages ? asDocument(MailHTML::document(html, true)) : result.blocked;
        return result;
    }
    result.linkedText = MailHTML::linked(message.text.value_or(std::string()));
    result.textBeginning = textBeginningOf(result.linkedText->text);
    return result;
}

}  // namespace nimbra::app::reader

#include "reader/PreparedBody.h"

#include <algorithm>

#include "mime/MailMarkup.h"
#include "platform/Base64.h"
#include "reader/MailHTML.h"

namespace nimbra::app::reader {

namespace {

// The MIME type as it may stand inside a data address in an attribute: a hostile type
// with quotes or brackets must not break out of the attribute.
std::string safeMIMEType(const std::string& type) {
    const bool clean = !type.empty() && std::all_of(type.begin(), type.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '+' || c == '-';
    });
    return clean ? type : "application/octet-stream";
}

// A picture the HTML shows by "cid:" is shown by a data address of its bytes: the first
// attachment with that content id, inline or not. One the message lacks keeps its
// address, which never loads.
std::optional<std::string> inlineImage(const std::vector<Attachment>& attachments, std::string_view id) {
    for (const auto& attachment : attachments)
        if (attachment.contentID == id)
            return "data:" + safeMIMEType(attachment.mimeType) + ";base64," + base64::encode(attachment.data);
    return "cid:" + std::string(id);
}

// The class of the element that stands for the body of the part at `index`.
std::string partScope(std::size_t index) { return "m-part-" + std::to_string(index + 1); }

// A plain part shown among HTML parts: its text escaped, its links marked, its lines and
// blanks kept.
std::string plainPartHTML(std::string_view text, std::size_t index) {
    const std::string body(shadowBodyElement);
    return '<' + body + " class=\"" + partScope(index) + "\" style=\"white-space:pre-wrap\">" +
           MailHTML::linked(text).html() + "</" + body + '>';
}

// What the reader shows of a message with HTML, as the body of its page.
struct ShownBody {
    std::string html;
    std::string beginning;  // a long body's first part, every element closed; empty when short
    std::vector<BlockedTracker> trackers;
    bool hasRemoteImages = false;
    bool setsColours = false;  // a part sets colours of its own
};

// The message's parts in its order, each in a box of its own that the engine confines
// (MailHTML::part): each HTML part read on its own and written from its tree, closed at its
// own end, its tracking pictures left out and its inline pictures embedded; the plain parts
// beside them as text. A message whose parts are not known shows its HTML alone.
ShownBody shownBody(const ParsedMessage& message) {
    ShownBody shown;
    std::optional<std::size_t> beginningEnd;
    std::string beginningClose;
    const std::vector<ShownRun> runs = message.shownRuns();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i].isHTML) {
            const std::string plain = plainPartHTML(runs[i].content, i);
            shown.setsColours = shown.setsColours || MailHTML::setsColours(plain);
            shown.html += MailHTML::part(plain);
            continue;
        }
        MailMarkupOptions options;
        options.scope = partScope(i);
        options.ownShadowRoot = true;
        options.inlineImage = [&](std::string_view id) { return inlineImage(message.attachments, id); };
        if (!beginningEnd)
            options.beginningBytes = shown.html.size() < PreparedBody::htmlBeginningBytes
                                         ? PreparedBody::htmlBeginningBytes - shown.html.size()
                                         : 0;
        MailMarkup part = renderMailMarkup(runs[i].content, options);
        for (auto& tracker : part.trackers)
            if (std::find(shown.trackers.begin(), shown.trackers.end(), tracker) == shown.trackers.end())
                shown.trackers.push_back(std::move(tracker));
        shown.hasRemoteImages = shown.hasRemoteImages || part.hasRemoteImages;
        shown.setsColours = shown.setsColours || MailHTML::setsColours(part.html);
        if (part.beginningEnd) {
            beginningEnd = shown.html.size() + MailHTML::partOpen().size() + *part.beginningEnd;
            beginningClose = std::move(part.beginningClose) + std::string(MailHTML::partClose());
        }
        shown.html += MailHTML::part(part.html);
    }
    // A long body: itself up to a place between blocks past its first part, ended as the whole is.
    if (beginningEnd && shown.html.size() > 2 * PreparedBody::htmlBeginningBytes)
        shown.beginning = shown.html.substr(0, *beginningEnd) + beginningClose;
    return shown;
}

// The document of the whole body; a long one's beginning is the same document with the
// body's beginning in its place.
PreparedBody::Document asDocument(const ShownBody& shown, bool allowRemoteImages) {
    constexpr std::string_view documentEnd = "</body></html>";
    MailHTML::Document whole = MailHTML::document(shown.html, allowRemoteImages, shown.setsColours);
    PreparedBody::Document document{std::move(whole.html), whole.forcesLight, {}};
    if (!shown.beginning.empty()) {
        const std::size_t bodyStart = document.html.size() - shown.html.size() - documentEnd.size();
        document.beginning = document.html.substr(0, bodyStart) + shown.beginning + std::string(documentEnd);
    }
    return document;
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
        ShownBody shown = shownBody(message);
        result.trackers = std::move(shown.trackers);
        result.hasRemoteImages = shown.hasRemoteImages;
        result.blocked = asDocument(shown, false);
        result.allowed = result.hasRemoteImages ? asDocument(shown, true) : result.blocked;
        return result;
    }
    result.linkedText = MailHTML::linked(message.text.value_or(std::string()));
    result.textBeginning = textBeginningOf(result.linkedText->text);
    return result;
}

}  // namespace nimbra::app::reader

#include "reader/PreparedBody.h"

#include <algorithm>

#include "platform/Base64.h"
#include "platform/Regex.h"
#include "platform/Text.h"
#include "reader/MailHTML.h"

namespace nimbra::app::reader {

namespace {

// An image tag or a style url that loads over http or https; the second pattern is
// tried only when the first finds nothing.
bool loadsRemoteImages(std::string_view html) {
    static const Regex imageTag(R"(<img[^>]+src\s*=\s*["']?https?:)", Regex::CaseInsensitive);
    static const Regex styleURL(R"(url\(\s*["']?https?:)", Regex::CaseInsensitive);
    return imageTag.matches(html) || styleURL.matches(html);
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

PreparedBody::Document asDocument(MailHTML::Document d) { return {std::move(d.html), d.forcesLight}; }

}  // namespace

PreparedBody PreparedBody::make(const ParsedMessage& message) {
    PreparedBody result;
    if (message.html && !message.html->empty()) {
        auto stripped = TrackerBlocker::strip(*message.html);
        result.trackers = std::move(stripped.trackers);
        const std::string html = embedInlineImages(std::move(stripped.html), message.attachments);
        result.hasRemoteImages = loadsRemoteImages(html);
        result.blocked = asDocument(MailHTML::document(html, false));
        result.allowed = result.hasRemoteImages ? asDocument(MailHTML::document(html, true)) : result.blocked;
        return result;
    }
    result.linkedText = MailHTML::linked(message.text.value_or(std::string()));
    result.textParts = result.linkedText->htmlParts(textPartBytes);
    return result;
}

}  // namespace nimbra::app::reader

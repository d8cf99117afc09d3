#include "mime/BodyText.h"
#include "mime/MIMEParser.h"
#include "mime/TextScan.h"

namespace nimbra {

std::string ParsedMessage::plainText() const {
    if (text && !textscan::isBlank(*text)) return *text;
    if (html) return htmlToText(*html);
    return {};
}

std::vector<Attachment> ParsedMessage::listedAttachments() const {
    std::vector<Attachment> listed;
    for (const auto& attachment : attachments) {
        if (attachment.mimeType.starts_with("text/calendar")) continue;
        bool shownInHTML = attachment.isInline && attachment.contentID && html &&
                           html->find("cid:" + *attachment.contentID) != std::string::npos;
        if (shownInHTML) continue;
        listed.push_back(attachment);
    }
    return listed;
}

}  // namespace nimbra

#include <algorithm>

#include "mime/BodyText.h"
#include "mime/MIMEParser.h"
#include "mime/TextScan.h"

namespace nimbra {

std::string ParsedMessage::plainText() const {
    // HTML and plain parts shown one after another (a body and a phone's plain footer) read
    // as all of them in their order: the plain parts alone would be only the footer.
    const std::vector<ShownRun> runs = shownRuns();
    const auto isHTML = [](const ShownRun& run) { return run.isHTML; };
    if (std::any_of(runs.begin(), runs.end(), isHTML) && !std::all_of(runs.begin(), runs.end(), isHTML)) {
        std::string all;
        for (const ShownRun& run : runs) {
            const std::string piece = run.isHTML ? htmlToText(run.content) : std::string(run.content);
            if (textscan::isBlank(piece)) continue;
            if (!all.empty() && all.back() != '\n') all += '\n';
            all += piece;
        }
        return all;
    }
    if (text && !textscan::isBlank(*text)) return *text;
    if (html) return htmlToText(*html);
    return {};
}

std::vector<ShownRun> ParsedMessage::shownRuns() const {
    if (!html) return {};
    const bool plainBesideHTML =
        std::any_of(shownParts.begin(), shownParts.end(), [](const ShownPart& part) { return !part.isHTML; });
    if (!plainBesideHTML) return {{true, *html}};
    const std::string_view allHTML = *html;
    const std::string_view allText = text ? std::string_view(*text) : std::string_view();
    std::vector<ShownRun> runs;
    // HTML parts next to each other stay joined as they came, with their line break.
    std::optional<std::size_t> htmlRunStart;
    std::size_t htmlRunEnd = 0;
    const auto endHTMLRun = [&] {
        if (htmlRunStart) runs.push_back({true, allHTML.substr(*htmlRunStart, htmlRunEnd - *htmlRunStart)});
        htmlRunStart.reset();
    };
    for (const ShownPart& part : shownParts) {
        if (part.isHTML) {
            if (part.offset + part.length > allHTML.size()) continue;
            if (!htmlRunStart) htmlRunStart = part.offset;
            htmlRunEnd = part.offset + part.length;
            continue;
        }
        endHTMLRun();
        if (part.offset + part.length <= allText.size()) runs.push_back({false, allText.substr(part.offset, part.length)});
    }
    endHTMLRun();
    return runs;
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

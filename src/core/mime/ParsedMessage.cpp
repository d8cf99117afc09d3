#include <algorithm>

#include "html/HTMLText.h"
#include "mime/MIMEParser.h"
#include "mime/TextScan.h"

namespace nimbra {

namespace {

// The text of shown runs in order, each part read on its own; blank ones add nothing.
std::string joinedText(const std::vector<ShownRun>& runs, bool htmlOnly) {
    std::string all;
    for (const ShownRun& run : runs) {
        if (htmlOnly && !run.isHTML) continue;
        const std::string piece = run.isHTML ? htmlToText(run.content) : std::string(run.content);
        if (textscan::isBlank(piece)) continue;
        if (!all.empty() && all.back() != '\n') all += '\n';
        all += piece;
    }
    return all;
}

}  // namespace

std::string ParsedMessage::plainText() const {
    // HTML and plain parts shown one after another (a body and a phone's plain footer) read
    // as all of them in their order: the plain parts alone would be only the footer.
    const std::vector<ShownRun> runs = shownRuns();
    const auto isHTML = [](const ShownRun& run) { return run.isHTML; };
    if (std::any_of(runs.begin(), runs.end(), isHTML) && !std::all_of(runs.begin(), runs.end(), isHTML))
        return joinedText(runs, false);
    if (text && !textscan::isBlank(*text)) return *text;
    if (runs.size() > 1) return joinedText(runs, true);
    if (html) return htmlToText(*html);
    return {};
}

std::vector<ShownRun> ParsedMessage::shownRuns() const {
    if (!html) return {};
    const std::string_view allHTML = *html;
    const std::string_view allText = text ? std::string_view(*text) : std::string_view();
    std::vector<ShownRun> runs;
    bool anyHTML = false;
    for (const ShownPart& part : shownParts) {
        const std::string_view all = part.isHTML ? allHTML : allText;
        if (part.offset + part.length > all.size()) continue;
        runs.push_back({part.isHTML, all.substr(part.offset, part.length)});
        anyHTML = anyHTML || part.isHTML;
    }
    // Parts not known (a message made by hand): its HTML is one part.
    if (!anyHTML) return {{true, allHTML}};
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

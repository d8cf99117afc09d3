/*
 * Writes styled runs as one HTML block. The runs are first regrouped by line, since a run may span
 * several lines and a line several runs; each line is then judged as quoted or not, loses its
 * marker if it is, and has its runs escaped before tags go around them.
 */
#include "mime/RichText.h"

#include <string_view>

#include "platform/Text.h"
#include "platform/URLComponents.h"

namespace nimbra::RichText {
namespace {

constexpr std::string_view bodyOpen = R"(<div style="font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:14px;line-height:1.5">)";
constexpr std::string_view quoteOpen =
    R"(<blockquote style="margin:0 0 0 8px;padding-left:12px;border-left:2px solid #ccc;color:#555">)";

using Paragraph = std::vector<RichRun>;

// "&" must go first, or it would escape the entities written after it: "<" would end as
// "&amp;lt;".
std::string escape(std::string_view s) {
    std::string out = text::replaceAll(s, "&", "&amp;");
    out = text::replaceAll(out, "<", "&lt;");
    out = text::replaceAll(out, ">", "&gt;");
    out = text::replaceAll(out, "\"", "&quot;");
    out = text::replaceAll(out, "  ", "&nbsp; ");
    return text::replaceAll(out, "\t", "&nbsp;&nbsp;&nbsp;&nbsp;");
}

// Each line break starts a new paragraph and the next run continues the last one: "a\n" then "b"
// gives two paragraphs. A blank line stays as an empty paragraph.
std::vector<Paragraph> paragraphs(const std::vector<RichRun>& runs) {
    std::vector<Paragraph> result(1);
    for (const auto& run : runs) {
        auto pieces = text::split(text::replaceAll(run.text, "\r\n", "\n"), "\n");
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0) result.emplace_back();
            if (pieces[i].empty()) continue;
            RichRun piece = run;
            piece.text = std::move(pieces[i]);
            result.back().push_back(std::move(piece));
        }
    }
    return result;
}

// An empty paragraph is not a quotation, so a blank line between two quoted ones splits them into
// two blocks.
bool isQuotation(const Paragraph& paragraph) {
    for (const auto& run : paragraph)
        if (!run.text.empty()) return run.text.front() == '>';
    return false;
}

// Drops the first character of the paragraph when it is `c`, and the run it leaves empty.
void dropLeading(Paragraph& paragraph, char c) {
    if (paragraph.empty() || paragraph.front().text.empty() || paragraph.front().text.front() != c) return;
    paragraph.front().text.erase(0, 1);
    if (paragraph.front().text.empty()) paragraph.erase(paragraph.begin());
}

// The marker and its space may be in different runs; dropping an emptied run brings the next one
// to the front. One level goes: ">> a" becomes "> a".
void stripQuoteMarker(Paragraph& paragraph) {
    dropLeading(paragraph, '>');
    dropLeading(paragraph, ' ');
}

// Only web and mail links are kept: a script or file address must never become clickable.
bool isAllowedLink(std::string_view link) {
    if (link.empty()) return false;
    for (char c : link) {
        // With spaces and control bytes refused here, the space and tab rules of escape never
        // alter an address.
        auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F) return false;
    }
    auto colon = link.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string scheme = text::asciiLower(link.substr(0, colon));
    if (scheme == "mailto") return colon + 1 < link.size();
    if (scheme != "http" && scheme != "https") return false;
    auto url = URLComponents::parse(link);
    return url && !url->host.empty();
}

std::string runHTML(const RichRun& run) {
    std::string html = escape(run.text);
    if (run.bold) html = "<strong>" + html + "</strong>";
    if (run.italic) html = "<em>" + html + "</em>";
    if (run.underline) html = "<u>" + html + "</u>";
    if (run.strike) html = "<s>" + html + "</s>";
    // The text stays even when its link is refused.
    if (run.link && isAllowedLink(*run.link)) html = "<a href=\"" + escape(*run.link) + "\">" + html + "</a>";
    return html;
}

}  // namespace

std::string html(const std::vector<RichRun>& runs) {
    std::string out(bodyOpen);
    bool quoting = false;
    for (auto& paragraph : paragraphs(runs)) {
        bool quoted = isQuotation(paragraph);
        // Tags are written only where the state changes, so neighbouring quoted paragraphs share
        // one blockquote.
        if (quoted != quoting) {
            out += quoted ? quoteOpen : std::string_view("</blockquote>");
            quoting = quoted;
        }
        if (quoted) stripQuoteMarker(paragraph);
        for (const auto& run : paragraph) out += runHTML(run);
        out += "<br>";
    }
    // A quotation that runs to the last paragraph has no later one to close it.
    if (quoting) out += "</blockquote>";
    out += "</div>";
    return out;
}

}  // namespace nimbra::RichText

#include "reader/MailHTML.h"

#include "mime/MailMarkup.h"
#include "platform/Regex.h"
#include "reader/LongTables.h"

namespace nimbra::app::reader::MailHTML {

namespace {

// Mail names its fonts by the names of other systems (Arial, Helvetica, Segoe UI…) and
// rarely adds a generic family; a name this machine lacks would fall back to the web
// engine's standard face, which is a serif. Each such name stands for itself where it is
// installed, else for a metric twin or the installed sans-serif face, upright and bold.
const std::string& sansFamilyFaces() {
    static const std::string faces = [] {
        std::string css;
        for (const char* family : {"Arial", "Helvetica", "Helvetica Neue", "Segoe UI", "Roboto", "Open Sans",
                                   "Verdana", "Tahoma", "Calibri", "Trebuchet MS", "Lucida Grande", "Geneva"}) {
            const std::string name = family;
            css += "@font-face { font-family: \"" + name + "\"; font-weight: 100 500; src: local(\"" + name +
                   "\"), local(\"" + name + " Regular\"), local(\"Liberation Sans\"), local(\"DejaVu Sans\"); } ";
            css += "@font-face { font-family: \"" + name + "\"; font-weight: 600 900; src: local(\"" + name +
                   " Bold\"), local(\"Liberation Sans Bold\"), local(\"DejaVu Sans Bold\"); } ";
        }
        css.pop_back();
        return css;
    }();
    return faces;
}

// Where the document's own style sheet ends: the body follows, so the first occurrence is ours.
constexpr std::string_view headEnd = "</style></head><body>";
constexpr std::string_view documentStart = "<!doctype html><html>";
// Ours follows the appearance: it says so in its colour scheme.
constexpr std::string_view followsAppearance = ":root { color-scheme: light dark; }";

}  // namespace

// Any colour the body sets of its own, in markup or in prose alike. The body is written
// from its tree, every tag closed, so a font tag's pattern never runs past its own ">". A
// background picture (stationery) counts: it is drawn for the mail's own light colours.
bool setsColours(std::string_view markup) {
    static const Regex pattern(
        R"(bgcolor|background(-color|-image)?\s*:|<style|(^|[^-\w])color\s*:|<font[^>]+color)",
        Regex::CaseInsensitive);
    return pattern.matches(markup);
}

const std::string& partOpen() {
    // The rules the page gives a mail's elements, which reach no shadow root from outside:
    // its body's block and margins, pictures and tables no wider than the card, links in
    // the link colour (the page sets both to suit its appearance), and the rows of a long
    // table laid out only near what is in sight.
    static const std::string open =
        "<div class=\"tandor-part\"><template shadowroot=\"open\"><style>" + std::string(shadowBodyElement) +
        " { display: block; padding: var(--tandor-padding, 0); }\n"
        "img, table, video { max-width: 100% !important; height: auto; }\n"
        "pre { white-space: pre-wrap; }\n"
        "a { color: var(--tandor-link, #0a6cff); }\n"
        "blockquote { margin: 0 0 0 4px; padding-left: 12px; border-left: 2px solid rgba(128,128,128,.35); }\n" +
        LongTables::partRules() + "</style>";
    return open;
}

std::string_view partClose() { return "</template></div>"; }

std::string part(std::string_view markup) {
    std::string out;
    out.reserve(partOpen().size() + markup.size() + partClose().size());
    out += partOpen();
    out += markup;
    out += partClose();
    return out;
}

Document document(std::string_view body, bool allowRemoteImages) {
    return document(body, allowRemoteImages, setsColours(body));
}

Document document(std::string_view body, bool allowRemoteImages, bool forcesLight) {
    const std::string_view background =
        forcesLight ? "background:#ffffff;color:#1d1d1f;" : "background:transparent;";
    // The padding goes on each part's body, in its colours: a mail's page colour reaches
    // the card's edges.
    const std::string_view padding = forcesLight ? "14px" : "0";
    const std::string_view images = allowRemoteImages ? "data: https: http:" : "data:";

    std::string html;
    html.reserve(754 + sansFamilyFaces().size() + body.size());
    html += documentStart;
    html += "<head><meta charset=\"utf-8\">\n";
    html += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src ";
    html += images;
    html += "; style-src 'unsafe-inline'; font-src data:;\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<style>\n";
    html += forcesLight ? std::string_view(":root { color-scheme: light; }") : followsAppearance;
    html += "\n";
    html += "html, body { margin: 0; padding: 0; ";
    html += background;
    html += " }\n";
    html += "html { overflow-x: auto; overflow-y: hidden; }\n";
    html += sansFamilyFaces();
    html += "\n";
    html += "body { font: 14px/1.55 -apple-system, BlinkMacSystemFont, \"Helvetica Neue\", system-ui, sans-serif; "
            "overflow-wrap: anywhere; --tandor-padding: ";
    html += padding;
    html += "; --tandor-link: #0a6cff; }\n";
    // A part's box: its own block formatting context (nothing it floats leaves it, no
    // margin of its own reaches through), what it draws above or below it clipped, its
    // counters its own. What it draws to the right widens the page, which scrolls sideways.
    html += ".tandor-part { display: flow-root; overflow-y: clip; contain: style; }\n";
    // Markup shown without parts of its own.
    html += "img, table, video { max-width: 100% !important; height: auto; }\n";
    html += "pre { white-space: pre-wrap; }\n";
    html += "a { color: var(--tandor-link); }\n";
    html += "blockquote { margin: 0 0 0 4px; padding-left: 12px; border-left: 2px solid rgba(128,128,128,.35); }\n";
    html += headEnd;
    html += body;
    html += "</body></html>";
    return {std::move(html), forcesLight};
}

std::string withRules(std::string_view html, std::string_view rules) {
    const auto end = html.find(headEnd);
    if (end == std::string_view::npos) return std::string(html);
    std::string out;
    out.reserve(html.size() + rules.size());
    out += html.substr(0, end);
    out += rules;
    out += html.substr(end);
    return out;
}

std::string inDarkAppearance(std::string_view html) {
    const auto end = html.find(headEnd);
    if (end == std::string_view::npos || html.substr(0, end).find(followsAppearance) == std::string_view::npos)
        return std::string(html);
    return withRules(html, ":root { color-scheme: dark; }\nhtml, body { color: #f2f2f5; --tandor-link: #5eaaff; }\n");
}

std::string withPageClass(std::string_view html, std::string_view name) {
    if (!html.starts_with(documentStart)) return std::string(html);
    std::string out;
    out.reserve(html.size() + name.size() + 16);
    out += documentStart.substr(0, documentStart.size() - 1);
    out += " class=\"";
    out += name;
    out += "\">";
    out += html.substr(documentStart.size());
    return out;
}

LinkedText linked(std::string_view text) { return {std::string(text), detectLinks(text)}; }

}  // namespace nimbra::app::reader::MailHTML

#include "mime/Quote.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mime/MarkupEnd.h"
#include "mime/MarkupScan.h"
#include "mime/MarkupTokenizer.h"
#include "mime/TrackerBlocker.h"
#include "platform/Regex.h"
#include "platform/Text.h"
#include "platform/URLComponents.h"

namespace nimbra {
namespace {

constexpr std::string_view headerDivOpen =
    R"(<div style="font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:13px;color:#666;margin-top:18px">)";
constexpr std::string_view replyQuoteOpen = R"(<blockquote style="margin:6px 0 0 6px;padding-left:12px;border-left:2px solid #ccc">)";
constexpr std::string_view forwardBodyOpen = R"(<div style="margin-top:10px">)";

// Links at least this long (in UTF-16 units) are shown as their host in the preview.
constexpr std::size_t longLinkLength = 49;

std::string escapeWithBreaks(std::string_view s) {
    std::string out = text::replaceAll(s, "&", "&amp;");
    out = text::replaceAll(out, "<", "&lt;");
    out = text::replaceAll(out, ">", "&gt;");
    return text::replaceAll(out, "\n", "<br>");
}

// A host worth showing: a name of letters, digits, hyphens and dots (any script), or an
// IP address. Percent signs and other punctuation mean the address did not really parse.
bool isReadableHost(std::string_view host) {
    if (host.empty()) return false;
    for (char c : host) {
        auto b = static_cast<unsigned char>(c);
        bool ok = b >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::vector<std::string> lines(std::string_view s) { return text::split(text::replaceAll(s, "\r\n", "\n"), "\n"); }

// The line without the white space (any Unicode white space) at its end.
std::string withoutTrailingSpace(std::string_view line) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    auto end = static_cast<std::int32_t>(line.size());
    while (end > 0) {
        std::int32_t before = end;
        UChar32 c;
        U8_PREV(bytes, 0, before, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = before;
    }
    return std::string(line.substr(0, static_cast<std::size_t>(end)));
}

// Elements dropped with their content, and tags dropped on their own, when HTML is quoted
// (with images of 0 or 1 pixel: tracking pictures).
constexpr std::string_view droppedElements[] = {"script", "title"};
constexpr std::string_view droppedTags[] = {"html", "head", "body", "meta", "title", "base", "link"};

template <std::size_t N>
bool isOneOf(std::string_view name, const std::string_view (&names)[N]) {
    return std::ranges::find(names, name) != std::end(names);
}

// Elements a browser keeps in a document's head: what stands inside an explicit <head>
// up to its end tag or the first thing shown. Their styles restyle a whole page (quoted,
// they would restyle the reply around them); the rest shows nothing.
constexpr std::string_view headElements[] = {"base",     "basefont", "bgsound", "link", "meta", "noframes",
                                             "script",   "style",    "title",   "html", "head"};

bool isASCIIWhitespace(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; });
}

// Whether a token read inside an explicit <head> stays in it: its end is the head's end
// tag (dropped with the head) or the first text, or start tag of an element that a
// browser shows, which it places in the body.
bool staysInHead(const MarkupToken& token, std::string_view bytes) {
    switch (token.kind) {
        case MarkupToken::Kind::text:
            return isASCIIWhitespace(bytes);
        case MarkupToken::Kind::startTag:
            return !token.finished || isOneOf(token.name, headElements);
        case MarkupToken::Kind::endTag:
        case MarkupToken::Kind::rawText:
        case MarkupToken::Kind::comment:
        case MarkupToken::Kind::declaration:
            return true;
    }
    return true;
}

// The HTML token by token, without the tags `dropsTag` names (with the content and end
// tag of an element whose content is not markup), comments and declarations. Cutting
// markup out must never join what stood beside it into markup the original did not have
// ("<scr<!-- -->ipt>" is no script): tags are cut whole, as a browser reads them, and the
// text between them is written with "<" and ">" escaped. A tag the input ends inside is
// left out: a browser makes nothing of it, and quoted it would close on the markup after
// it. `leavesOutHead`: an explicit <head> goes with what a browser keeps in it.
template <typename DropsTag>
std::string cleanedMarkup(std::string_view html, DropsTag dropsTag, bool leavesOutHead = false) {
    std::string out;
    out.reserve(html.size());
    MarkupTokenizer tokens(html);
    bool inDroppedElement = false;  // its content and end tag go too
    bool inHead = false;
    while (auto token = tokens.next()) {
        const std::string_view bytes = html.substr(token->begin, token->end - token->begin);
        if (leavesOutHead) {
            if (inHead && staysInHead(*token, bytes)) {
                inHead = !(token->kind == MarkupToken::Kind::endTag && token->name == "head");
                continue;
            }
            inHead = token->kind == MarkupToken::Kind::startTag && token->finished && token->name == "head";
            if (inHead) continue;
        }
        switch (token->kind) {
            case MarkupToken::Kind::text:
                for (char c : bytes) {
                    if (c == '<') out += "&lt;";
                    else if (c == '>') out += "&gt;";
                    else out += c;
                }
                break;
            case MarkupToken::Kind::rawText:
                if (!inDroppedElement) out.append(bytes);
                break;
            case MarkupToken::Kind::startTag:
            case MarkupToken::Kind::endTag: {
                const bool end = token->kind == MarkupToken::Kind::endTag;
                const bool wasDropping = std::exchange(inDroppedElement, false);
                if (!token->finished || (end && wasDropping) || dropsTag(*token, bytes)) {
                    inDroppedElement = !end && isOneOf(token->name, droppedElements);
                    break;
                }
                out.append(bytes);
                break;
            }
            case MarkupToken::Kind::comment:
            case MarkupToken::Kind::declaration:
                break;
        }
    }
    return out;
}

// Whether the markup holds an element around which browsers read it in ways that its tags
// alone do not tell (see MarkupTokenizer): cut there, it could read otherwise than quoted.
bool hasContextDependentMarkup(std::string_view html) {
    MarkupTokenizer tokens(html);
    while (auto token = tokens.next())
        if (token->kind == MarkupToken::Kind::startTag && MarkupTokenizer::isContextDependent(token->name)) return true;
    return false;
}

// What a browser shows of a document, as markup: without its head, scripts, comments,
// titles, document structure tags and tracking pictures. Everything a browser places in
// the body is kept, also what stands before <body> (a gateway's banner), after </body>
// (a list's footer) or after a pasted document's own </body>.
std::string withoutDocumentMarkup(std::string_view html) {
    return cleanedMarkup(
        html,
        [](const MarkupToken& tag, std::string_view bytes) {
            if (isOneOf(tag.name, droppedElements) || isOneOf(tag.name, droppedTags)) return true;
            return tag.kind == MarkupToken::Kind::startTag && tag.name == "img" && TrackerBlocker::isTinyImage(bytes);
        },
        true);
}

// What a reader shows of a message as one piece of markup: each HTML part, its end closed
// where more follows so that it never takes that in, and each plain part beside them as
// escaped text.
std::string shownMarkup(const ParsedMessage& message) {
    const std::vector<ShownRun> runs = message.shownRuns();
    std::string shown;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string_view content = runs[i].content;
        if (!runs[i].isHTML) shown += "<div>" + escapeWithBreaks(text::replaceAll(content, "\r\n", "\n")) + "</div>";
        else if (i + 1 < runs.size()) shown += withEndClosed(content, MarkupTokenizer::Scripting::on);
        else shown += content;
    }
    return shown;
}

// A content id that can be written back into a Content-ID header as it is.
bool isWritableContentID(std::string_view id) {
    return !id.empty() && id.size() <= 900 && std::none_of(id.begin(), id.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F || c == ' ' || c == '<' || c == '>';
    });
}

// The message's pictures the HTML shows by "cid:" (the ones a reader shows in place rather
// than listing them as files), each once.
std::vector<OutgoingAttachment> shownImages(const ParsedMessage& message, std::string_view html) {
    std::vector<OutgoingAttachment> images;
    for (const Attachment& a : message.attachments) {
        if (!a.isInline || !a.contentID || !isWritableContentID(*a.contentID)) continue;
        if (html.find("cid:" + *a.contentID) == std::string_view::npos) continue;
        const auto same = [&](const OutgoingAttachment& i) { return i.contentID == a.contentID; };
        if (std::any_of(images.begin(), images.end(), same)) continue;
        OutgoingAttachment image(a.filename, a.mimeType, a.data);
        image.contentID = a.contentID;
        images.push_back(std::move(image));
    }
    return images;
}

// The HTML without the <img> tags whose "cid:" source names none of `images`.
std::string withoutMissingImages(std::string_view html, const std::vector<OutgoingAttachment>& images) {
    return cleanedMarkup(html, [&](const MarkupToken& tag, std::string_view bytes) {
        if (tag.kind != MarkupToken::Kind::startTag || tag.name != "img") return false;
        const auto source = TrackerBlocker::attribute("src", bytes);
        if (!source || !markupscan::hasAt(*source, 0, "cid:")) return false;
        const std::string id = source->substr(4);
        return std::none_of(images.begin(), images.end(), [&](const OutgoingAttachment& i) { return i.contentID == id; });
    });
}

}  // namespace

std::string_view rawValue(QuotedOriginal::Kind kind) { return kind == QuotedOriginal::Kind::reply ? "reply" : "forward"; }

std::optional<QuotedOriginal::Kind> quotedOriginalKindFromRawValue(std::string_view raw) {
    if (raw == "reply") return QuotedOriginal::Kind::reply;
    if (raw == "forward") return QuotedOriginal::Kind::forward;
    return std::nullopt;
}

QuotedOriginal::QuotedOriginal(Kind kind, std::string header, const ParsedMessage* original, std::string_view fallbackText,
                               std::string sender, std::string dateText)
    : kind(kind), header(std::move(header)), sender(std::move(sender)), dateText(std::move(dateText)) {
    text = tidy(original ? original->plainText() : std::string(fallbackText));
    if (original && original->html) html = bodyHTML(shownMarkup(*original));
    if (html) {
        images = shownImages(*original, *html);
        std::string kept = text::trimmedWhitespaceAndNewlines(withoutMissingImages(*html, images));
        html = kept.empty() ? std::nullopt : std::optional<std::string>(std::move(kept));
    }
}

std::string QuotedOriginal::tidy(std::string_view input) {
    std::vector<std::string> kept;
    for (const auto& line : lines(input)) {
        std::string cleaned = withoutTrailingSpace(line);
        if (!cleaned.empty() || (!kept.empty() && !kept.back().empty())) kept.push_back(std::move(cleaned));
    }
    while (!kept.empty() && kept.back().empty()) kept.pop_back();
    return text::join(kept, "\n");
}

std::optional<std::string> QuotedOriginal::bodyHTML(std::string_view input) {
    // Such a message is quoted as its text.
    if (hasContextDependentMarkup(input)) return std::nullopt;
    std::string html = text::trimmedWhitespaceAndNewlines(withoutDocumentMarkup(input));
    if (html.empty()) return std::nullopt;
    return html;
}

std::string QuotedOriginal::textPart() const {
    std::string out = "\n\n" + header + "\n";
    if (kind == Kind::forward) return out + "\n" + text;
    auto quoted = lines(text);
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (i) out += '\n';
        out += quoted[i].empty() ? ">" : "> " + quoted[i];
    }
    return out;
}

std::string QuotedOriginal::htmlPart() const {
    std::string body = html ? *html : escapeWithBreaks(text);
    std::string out;
    out += headerDivOpen;
    out += escapeWithBreaks(header);
    out += "</div>";
    if (kind == Kind::reply) {
        out += replyQuoteOpen;
        out += body;
        out += "</blockquote>";
    } else {
        out += forwardBodyOpen;
        out += body;
        out += "</div>";
    }
    return out;
}

std::string QuotedOriginal::preview() const {
    static const Regex link(R"(https?://[^\s<>"]+)");
    return link.replaceAll(text, [](const RegexMatch& m) {
        const RegexGroup& whole = m.groups[0];
        if (whole.end16 - whole.begin16 < longLinkLength) return whole.text;
        auto url = URLComponents::parse(whole.text);
        std::string host = url && isReadableHost(url->host) ? url->host : "link";
        return host + "/\u2026";
    });
}

}  // namespace nimbra

#include "mime/Quote.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mime/BodyText.h"
#include "mime/MarkupScan.h"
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

bool isBlank(std::string_view s) { return text::trimmedWhitespaceAndNewlines(s).empty(); }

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

// The inside of the body element, or the whole text when it has no body element.
std::string_view bodyContent(std::string_view html) {
    using namespace markupscan;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (!hasAt(html, at + 1, "body")) continue;
        std::size_t open = html.find('>', at + 5);
        if (open == std::string_view::npos) return html;  // nothing after this opener ends either
        std::string_view inside = html.substr(open + 1);
        std::size_t close = closingTagStart(inside, "body", 0);
        return close == std::string_view::npos ? inside : inside.substr(0, close);
    }
    return html;
}

// Elements dropped with their content, and tags dropped on their own, when HTML is quoted
// (with images of 0 or 1 pixel: tracking pictures).
constexpr std::string_view droppedElements[] = {"script", "title"};
constexpr std::string_view droppedTags[] = {"html", "head", "body", "meta", "title", "base", "link"};

// The HTML without comments, scripts, titles, document structure tags and tracking pictures,
// in one pass: each search only moves forward, so openers without an end cost no more than text.
std::string withoutDocumentMarkup(std::string_view html) {
    using namespace markupscan;
    auto closing = [html](std::string_view name) {
        return ForwardSearch([html, name](std::size_t start) { return closingTagStart(html, name, start); });
    };
    ForwardSearch commentEnd([html](std::size_t start) { return html.find("-->", start); });
    ForwardSearch tagEnd([html](std::size_t start) { return html.find('>', start); });
    ForwardSearch elementEnds[] = {closing(droppedElements[0]), closing(droppedElements[1])};
    auto endsName = [html](std::size_t at) { return at >= html.size() || !isNameByte(html[at]); };

    // One past the markup to drop that starts at the "<" at `at`, or npos to keep it.
    auto droppedEnd = [&](std::size_t at) -> std::size_t {
        if (hasAt(html, at, "<!--")) {
            std::size_t end = commentEnd.from(at + 4);
            return end == std::string_view::npos ? end : end + 3;
        }
        for (std::size_t k = 0; k < std::size(droppedElements); ++k) {
            std::string_view name = droppedElements[k];
            if (!hasAt(html, at + 1, name) || !endsName(at + 1 + name.size())) continue;
            std::size_t close = elementEnds[k].from(at + 1 + name.size());
            if (close != std::string_view::npos) return closingTagEndAt(html, name, close);
        }
        std::size_t nameAt = html.size() > at + 1 && html[at + 1] == '/' ? at + 2 : at + 1;
        for (std::string_view name : droppedTags) {
            if (!hasAt(html, nameAt, name) || !endsName(nameAt + name.size())) continue;
            std::size_t close = tagEnd.from(nameAt + name.size());
            return close == std::string_view::npos ? close : close + 1;
        }
        if (hasAt(html, at + 1, "img") && endsName(at + 4)) {
            std::size_t close = tagEnd.from(at + 4);
            if (close != std::string_view::npos && TrackerBlocker::isTinyImage(html.substr(at, close + 1 - at))) return close + 1;
        }
        return std::string_view::npos;
    };

    std::string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    for (std::size_t at = html.find('<'); at != std::string_view::npos;) {
        std::size_t end = droppedEnd(at);
        if (end == std::string_view::npos) {
            at = html.find('<', at + 1);
            continue;
        }
        out.append(html.substr(copied, at - copied));
        copied = end;
        at = html.find('<', end);
    }
    out.append(html.substr(copied));
    return out;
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
    using namespace markupscan;
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (!hasAt(html, at + 1, "img") || (at + 4 < html.size() && isNameByte(html[at + 4]))) continue;
        // An unfinished tag runs to the end: quoted, it would close on the markup after it.
        const std::size_t close = html.find('>', at + 4);
        const std::size_t end = close == std::string_view::npos ? html.size() : close + 1;
        const auto source = TrackerBlocker::attribute("src", html.substr(at, end - at));
        if (!source || !hasAt(*source, 0, "cid:")) continue;
        const std::string id = source->substr(4);
        if (std::any_of(images.begin(), images.end(), [&](const OutgoingAttachment& i) { return i.contentID == id; }))
            continue;
        out.append(html.substr(copied, at - copied));
        copied = end;
        if (close == std::string_view::npos) break;
        at = close;
    }
    out.append(html.substr(copied));
    return out;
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
    std::string raw;
    if (!original) {
        raw = std::string(fallbackText);
    } else if (original->text && !isBlank(*original->text)) {
        raw = *original->text;
    } else if (original->html) {
        raw = htmlToText(*original->html);
    }
    text = tidy(raw);
    if (original && original->html) html = bodyHTML(*original->html);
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
    std::string html = text::trimmedWhitespaceAndNewlines(withoutDocumentMarkup(bodyContent(input)));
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

#include "mime/Quote.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mime/MailMarkup.h"
#include "mime/TextScan.h"
#include "platform/Regex.h"
#include "platform/Text.h"
#include "platform/URLComponents.h"

namespace nimbra {
namespace {

constexpr std::string_view headerDivOpen =
    R"(<div style="font-family:-apple-system,Helvetica,Arial,sans-serif;font-size:13px;color:#666;margin-top:18px">)";
constexpr std::string_view replyQuoteOpen = R"(<blockquote style="margin:6px 0 0 6px;padding-left:12px;border-left:2px solid #ccc">)";
constexpr std::string_view forwardBodyOpen = R"(<div style="margin-top:10px">)";
constexpr std::string_view quoteWallOpen = R"(<div style="overflow-x:auto;overflow-y:hidden">)";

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

// A content id that can be written back into a Content-ID header as it is.
bool isWritableContentID(std::string_view id) {
    return !id.empty() && id.size() <= 900 && std::none_of(id.begin(), id.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F || c == ' ' || c == '<' || c == '>';
    });
}

// A quoted part stands in an element of its own: its style sheets are scoped to that
// element's class, so none of their rules can match the user's own text, and nothing in
// it is positioned of its own, so nothing quoted covers that text. Nothing in it runs or
// submits at the recipient's client.
MailMarkupOptions quotedPartOptions(std::size_t index) {
    MailMarkupOptions options;
    options.scope = "quoted-part-" + std::to_string(index + 1);
    options.keepsHeadStyles = false;  // a quote is the body of what was said
    options.inert = true;
    return options;
}

// The part in a block the mail never styles, which holds all it draws: what it draws outside
// its box (a negative margin, an outline, a transform) is clipped there, and a part wider
// than the message scrolls sideways inside it. The block itself is placed by the flow alone,
// so nothing of the quote's own moves it.
std::string walled(std::string_view part) {
    return std::string(quoteWallOpen) + std::string(part) + "</div>";
}

struct QuotedMarkup {
    std::string html;
    std::vector<OutgoingAttachment> images;  // the pictures it shows by "cid:", each once
    bool isEmpty = true;
};

// What a reader shows of a message, part by part: each HTML part written from its own
// tree in its own element, each plain part beside them as escaped text. A picture shown
// by "cid:" keeps its address when the message has it, to be sent beside the quote;
// one the message lacks is left out, so the quote never shows a broken picture.
QuotedMarkup quotedMarkup(const ParsedMessage& message) {
    QuotedMarkup quoted;
    const std::vector<ShownRun> runs = message.shownRuns();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string_view content = runs[i].content;
        if (!runs[i].isHTML) {
            quoted.html += "<div>" + escapeWithBreaks(text::replaceAll(content, "\r\n", "\n")) + "</div>";
            quoted.isEmpty = quoted.isEmpty && textscan::isBlank(content);
            continue;
        }
        MailMarkupOptions options = quotedPartOptions(i);
        options.inlineImage = [&](std::string_view id) -> std::optional<std::string> {
            const auto shown = std::find_if(message.attachments.begin(), message.attachments.end(), [&](const Attachment& a) {
                return a.isInline && a.contentID == id && isWritableContentID(id);
            });
            if (shown == message.attachments.end()) return std::nullopt;
            const auto same = [&](const OutgoingAttachment& image) { return image.contentID == shown->contentID; };
            if (std::none_of(quoted.images.begin(), quoted.images.end(), same)) {
                OutgoingAttachment image(shown->filename, shown->mimeType, shown->data);
                image.contentID = shown->contentID;
                quoted.images.push_back(std::move(image));
            }
            return "cid:" + std::string(id);
        };
        const MailMarkup part = renderMailMarkup(content, options);
        if (!part.isEmpty) quoted.html += walled(part.html);
        quoted.isEmpty = quoted.isEmpty && part.isEmpty;
    }
    return quoted;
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
    if (original && original->html) {
        QuotedMarkup quoted = quotedMarkup(*original);
        if (!quoted.isEmpty) {
            html = std::move(quoted.html);
            images = std::move(quoted.images);
        }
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

// Besides what the header says, nothing that runs or submits is kept, and the part stands
// in the block that clips what it draws.
std::optional<std::string> QuotedOriginal::bodyHTML(std::string_view input) {
    MailMarkup quoted = renderMailMarkup(input, quotedPartOptions(0));
    if (quoted.isEmpty) return std::nullopt;
    return walled(quoted.html);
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

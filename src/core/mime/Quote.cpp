#include "mime/Quote.h"

#include <vector>

#include "mime/BodyText.h"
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
}

std::string QuotedOriginal::tidy(std::string_view input) {
    static const Regex trailingSpace(R"(\s+$)");
    std::vector<std::string> kept;
    for (const auto& line : lines(input)) {
        std::string cleaned = trailingSpace.replaceAll(line, "");
        if (!cleaned.empty() || (!kept.empty() && !kept.back().empty())) kept.push_back(std::move(cleaned));
    }
    while (!kept.empty() && kept.back().empty()) kept.pop_back();
    return text::join(kept, "\n");
}

std::optional<std::string> QuotedOriginal::bodyHTML(std::string_view input) {
    static const Regex bodyOpen(R"(<body[^>]*>)", Regex::CaseInsensitive);
    static const Regex bodyClose(R"(</body\s*>)", Regex::CaseInsensitive);
    static const Regex removals[] = {
        Regex(R"(<script\b[\s\S]*?</script\s*>)", Regex::CaseInsensitive),
        Regex(R"(<!--[\s\S]*?-->)", Regex::CaseInsensitive),
        Regex(R"(<title\b[\s\S]*?</title\s*>)", Regex::CaseInsensitive),
        Regex(R"(</?(html|head|body|meta|title|base|link)\b[^>]*>)", Regex::CaseInsensitive),
        // Tracking pixels: images one pixel wide or high, or invisible.
        Regex(R"(<img\b[^>]*\b(width|height)\s*=\s*["']?[01](px)?["']?(\s[^>]*)?>)", Regex::CaseInsensitive),
    };
    std::string html(input);
    if (auto open = bodyOpen.firstMatch(html)) {
        html = html.substr(open->groups[0].end);
        if (auto close = bodyClose.firstMatch(html)) html.resize(close->groups[0].begin);
    }
    for (const auto& re : removals) html = re.replaceAll(html, [](const RegexMatch&) { return std::string(); });
    html = text::trimmedWhitespaceAndNewlines(html);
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

#include "reader/LinkedText.h"

#include <algorithm>

#include "platform/Regex.h"

namespace nimbra::app::reader {

namespace {

const Regex& linkPattern() {
    // A scheme address, a "www." address, or a mail address. Addresses end at white
    // space, angle brackets and quotes; trailing punctuation is trimmed afterwards.
    static const Regex pattern(
        R"((?:\b(?:https?://|www\.)[^\s<>"]+)|(?:\bmailto:[^\s<>"]+)|(?:[\w.+\-]+@[\w\-]+(?:\.[\w\-]+)+))",
        Regex::CaseInsensitive);
    return pattern;
}

// How many bytes of trailing punctuation a found address should lose.
std::size_t trailingJunk(std::string_view link) {
    std::size_t end = link.size();
    while (end > 0) {
        const char c = link[end - 1];
        if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'' || c == '*') {
            --end;
            continue;
        }
        if (c == ')' || c == ']' || c == '}') {
            const char open = c == ')' ? '(' : c == ']' ? '[' : '{';
            const auto part = link.substr(0, end);
            std::size_t opens = 0, closes = 0;
            for (char x : part) {
                if (x == open) ++opens;
                if (x == c) ++closes;
            }
            if (closes > opens) {
                --end;
                continue;
            }
        }
        break;
    }
    return link.size() - end;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

std::vector<TextLink> detectLinks(std::string_view text) {
    std::vector<TextLink> links;
    for (const auto& match : linkPattern().allMatches(text)) {
        std::size_t begin = match[0].begin;
        std::size_t end = match[0].end;
        end -= trailingJunk(text.substr(begin, end - begin));
        if (end <= begin) continue;
        const std::string_view found = text.substr(begin, end - begin);
        std::string url;
        if (startsWithNoCase(found, "http://") || startsWithNoCase(found, "https://") ||
            startsWithNoCase(found, "mailto:")) {
            url = std::string(found);
        } else if (startsWithNoCase(found, "www.")) {
            url = "http://" + std::string(found);
        } else if (found.find('@') != std::string_view::npos && found.find("://") == std::string_view::npos) {
            url = "mailto:" + std::string(found);
        } else {
            continue;
        }
        if (url.size() <= 8 && url.rfind("mailto:", 0) != 0) continue;  // a bare scheme
        links.push_back({begin, end, std::move(url)});
    }
    return links;
}

std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

void appendText(std::string& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        std::size_t stop = i;
        if (stop > start && text[stop - 1] == '\r') --stop;
        out += escapeHTML(text.substr(start, stop - start));
        out += "<br>";
        start = i + 1;
    }
    out += escapeHTML(text.substr(start));
}

// The HTML of the text from `begin` to `end`, which no link crosses.
std::string htmlOf(const LinkedText& linked, std::size_t begin, std::size_t end) {
    const std::string_view text(linked.text);
    std::string out;
    out.reserve((end - begin) + (end - begin) / 8);
    std::size_t at = begin;
    for (const auto& link : linked.links) {
        if (link.begin < at || link.end > end || link.begin >= link.end) continue;
        appendText(out, text.substr(at, link.begin - at));
        out += "<a href=\"" + escapeHTML(link.url) + "\">";
        appendText(out, text.substr(link.begin, link.end - link.begin));
        out += "</a>";
        at = link.end;
    }
    if (at < end) appendText(out, text.substr(at, end - at));
    return out;
}

}  // namespace

std::string LinkedText::html() const { return htmlOf(*this, 0, text.size()); }

std::vector<std::string> LinkedText::htmlParts(std::size_t partBytes) const {
    std::vector<std::string> parts;
    const std::size_t size = text.size();
    partBytes = std::max<std::size_t>(partBytes, 1);
    for (std::size_t begin = 0; begin < size;) {
        std::size_t end = size;
        if (size - begin > partBytes) {
            const std::size_t lineEnd = text.find('\n', begin + partBytes);
            end = lineEnd != std::string::npos && lineEnd - begin < 2 * partBytes ? lineEnd + 1 : begin + partBytes;
            for (const auto& link : links)
                if (link.begin < end && end < link.end) end = link.end;
            while (end < size && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        }
        parts.push_back(htmlOf(*this, begin, end));
        begin = end;
    }
    return parts;
}

}  // namespace nimbra::app::reader

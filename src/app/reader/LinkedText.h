#pragma once
// Plain text with its links marked: the form in which plain-text mail is shown, so that
// web and mail addresses in it can be clicked.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::app::reader {

struct TextLink {
    std::size_t begin = 0;  // UTF-8 byte range of the link in the text
    std::size_t end = 0;
    std::string url;  // what the link opens: http, https or mailto
    friend bool operator==(const TextLink&, const TextLink&) = default;
};

struct LinkedText {
    std::string text;
    std::vector<TextLink> links;  // in text order, never overlapping

    // The text as HTML built from escaped runs: every character escaped, line breaks kept
    // as <br>, each link an anchor to its URL. Nothing of the text can become markup.
    std::string html() const;
    friend bool operator==(const LinkedText&, const LinkedText&) = default;
};

// The web addresses (with a scheme or starting "www.") and mail addresses of a plain
// text, each with the URL it opens. Trailing punctuation that closes a sentence or an
// unopened bracket is not part of a link.
std::vector<TextLink> detectLinks(std::string_view text);

// Escapes &, <, >, " and ' for HTML text and attribute values.
std::string escapeHTML(std::string_view text);

}  // namespace nimbra::app::reader

#pragma once
// The two text transformations of message display: the complete HTML document that the
// message web view shows for a mail's HTML body, and plain text with its links marked.
#include <string>
#include <string_view>

#include "reader/LinkedText.h"

namespace nimbra::app::reader::MailHTML {

struct Document {
    std::string html;
    bool forcesLight = false;  // the mail sets colours of its own: shown light on white
};

// Wraps a mail's shown body (its parts written from their trees, see PreparedBody) in a
// document with a content security policy that lets nothing load but inline styles, data
// fonts and the allowed images (data addresses, plus http and https when remote images are
// allowed), and a style sheet that follows the window's appearance unless the body sets
// its own colours.
Document document(std::string_view body, bool allowRemoteImages);

// A document of `document` that sets no colours of its own, drawn for the dark
// appearance: the window's light text and a light link colour on the card's dark backing,
// and dark form controls. Any other text comes back unchanged.
std::string inDarkAppearance(std::string_view html);

// A document of `document` with more style rules after its own; any other text comes
// back unchanged.
std::string withRules(std::string_view html, std::string_view rules);

// The plain text with its links marked.
LinkedText linked(std::string_view text);

}  // namespace nimbra::app::reader::MailHTML

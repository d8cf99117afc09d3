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

// Wraps a mail's shown body (its parts, each in its `part` wall, see PreparedBody) in a
// document with a content security policy that lets nothing load but inline styles, data
// fonts and the allowed images (data addresses, plus http and https when remote images are
// allowed), and a style sheet that follows the window's appearance unless `forcesLight`:
// the mail sets colours of its own (`setsColours`), and is shown light on white.
Document document(std::string_view body, bool allowRemoteImages, bool forcesLight);
// The same, the colours told from the body itself.
Document document(std::string_view body, bool allowRemoteImages);

// Whether a part's markup sets colours of its own: in markup or in prose alike, a colour,
// a background colour or a background picture.
bool setsColours(std::string_view markup);

// One part of a mail's page (its markup written for a shadow root of its own, see
// MailMarkup) in a box the engine confines: the shadow root keeps the part's style sheets,
// its keyframes and its root's rules to it, and the box clips what the part draws above or
// below itself and holds what it floats. The reader's own rules for a part's elements
// stand first in it. `partOpen` and `partClose` are what goes before and after the markup.
std::string part(std::string_view markup);
const std::string& partOpen();
std::string_view partClose();

// A document of `document` that sets no colours of its own, drawn for the dark
// appearance: the window's light text and a light link colour on the card's dark backing,
// and dark form controls. Any other text comes back unchanged.
std::string inDarkAppearance(std::string_view html);

// A document of `document` with more style rules after its own; any other text comes
// back unchanged.
std::string withRules(std::string_view html, std::string_view rules);

// A document of `document` whose root element has the class `name`, which the rules of
// its parts may ask for; any other text comes back unchanged.
std::string withPageClass(std::string_view html, std::string_view name);

// The plain text with its links marked.
LinkedText linked(std::string_view text);

}  // namespace nimbra::app::reader::MailHTML

#pragma once
// One HTML part of a mail written out as a closed piece of markup for a larger document:
// the reader's page that shows a message's parts one after another, or the quote under a
// reply. The part is read as a browser reads it (HTMLTree, in the standards mode of the page
// it goes into) and written back from the tree, so every element it opens is closed within
// it and nothing it leaves unfinished takes in what follows. What is written reads back as
// the tree it was written from: an element that no markup brings back as it stands (a name
// holding markup, an element of one namespace where the parser would make it another's) is
// left out with all it holds, and one the parser drops when read again (a form in a form,
// raw text to the end of the page) gives way to its content.
//
// Its body is an element of its own that stands for the mail's <body>: it takes the body's
// look (colours, background, direction, its own style) and the style sheets' rules for the
// document's root. Those sheets are kept to it (StyleScope): in the reader by the shadow
// root the part stands in, elsewhere by scoping every rule to the element's class.
//
// What a browser never draws is left out (HTMLShown): the head but its style sheets,
// scripts, templates, frames and objects, metadata, comments. Beyond that the part keeps
// no behaviour of its own and nothing that could reach past its element: event handlers,
// access keys and popover triggers are dropped, and so are its positioning and the fonts
// its style sheets define (a font applies to the whole page), and tracking pictures.
// Pictures it shows by "cid:" are given the address the caller names.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/TrackerBlocker.h"

namespace nimbra {

struct MailMarkupOptions {
    // The class of the element that stands for the part's body; without one, the part is
    // written without that element and without its style sheets.
    std::string scope;
    // The part goes into a shadow root of its own, which keeps its style sheets to it: its
    // body is then a `shadowBodyElement`, an element no rule of the mail names by its type.
    bool ownShadowRoot = false;
    // Whether the head's style sheets style the part, as they style the document they head.
    bool keepsHeadStyles = true;
    // The part is quoted for a recipient's mail client: nothing in it runs or submits (no
    // script addresses, forms or animations), and its keyframes are left out.
    bool inert = false;
    // The address a picture shown by "cid:" + content id takes, or none to leave the
    // picture out. Without it, such pictures keep their "cid:" address.
    std::function<std::optional<std::string>(std::string_view contentID)> inlineImage;
    // A long part: past this many bytes of markup, the next place between blocks (or
    // between the rows of a table) is where its beginning may end.
    std::optional<std::size_t> beginningBytes;
};

// The element that stands for a part's body in a shadow root of its own.
inline constexpr std::string_view shadowBodyElement = "tandor-body";

struct MailMarkup {
    std::string html;                      // the part, in its body's element when it has a scope
    std::vector<BlockedTracker> trackers;  // the tracking pictures left out, one per host
    bool hasRemoteImages = false;          // it shows a picture from an http or https address
    bool isEmpty = true;                   // it shows no text and no element at all
    // A long part's beginning: the first `beginningEnd` bytes of `html`, then `beginningClose`
    // (the end tags of what is open there). None when no such place came.
    std::optional<std::size_t> beginningEnd;
    std::string beginningClose;

    std::string beginning() const {
        return beginningEnd ? html.substr(0, *beginningEnd) + beginningClose : html;
    }
};

MailMarkup renderMailMarkup(std::string_view html, const MailMarkupOptions& options);

}  // namespace nimbra

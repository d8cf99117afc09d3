#pragma once
// One HTML part of a mail written out as a closed piece of markup for a larger document:
// the reader's page that shows a message's parts one after another, or the quote under a
// reply. The part is read as a browser reads it (HTMLTree) and written back from the tree,
// so every element it opens is closed within it and nothing it leaves unfinished takes in
// what follows; its body is wrapped in an element of its own whose class its style sheets
// are scoped to (StyleScope), so they style nothing outside it.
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
    // The class of the element that holds the part; its style sheets reach only inside it.
    std::string scope;
    // Declarations for that element's own style attribute, before what the mail's body sets:
    // how it holds what the part draws outside it.
    std::string scopeStyle;
    // Whether the head's style sheets style the part, as they style the document they head.
    bool keepsHeadStyles = true;
    // The address a picture shown by "cid:" + content id takes, or none to leave the
    // picture out. Without it, such pictures keep their "cid:" address.
    std::function<std::optional<std::string>(std::string_view contentID)> inlineImage;
    // A long part: past this many bytes of markup, the next place between blocks (or
    // between the rows of a table) is where its beginning may end.
    std::optional<std::size_t> beginningBytes;
};

struct MailMarkup {
    std::string html;                      // the part in its scope's element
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

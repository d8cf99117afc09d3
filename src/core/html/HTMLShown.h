#pragma once
// What a browser shows of a mail's document tree, decided once for every reader of it:
// the text (preview, search, the assistant, a plain reply's quote) and the documents
// (the reader's, a reply's quoted HTML) leave out the same elements, so the words the
// text holds are the words the reader draws.
#include <gumbo.h>

#include <optional>
#include <string>
#include <string_view>

namespace nimbra::html {

// Elements a browser never draws, whatever they hold: document metadata, scripts and
// style sheets, templates, frames and embedded objects (which a mail's page never loads),
// media players' fallback, a drawing's descriptions and a formula's annotations.
bool isNeverShown(const GumboNode* element);

enum class Layout { inlineBox, block, cell, lineBreak };

// How an element is drawn, its inline style read once:
struct Look {
    // It is not drawn, nor anything in it: the hidden attribute, a popover (its triggers
    // are never written back) or a dialog not open, unless an inline style gives it a
    // display; a hidden field; an inline style of display none (an important declaration
    // holding against a later one that is not).
    bool hidden = false;
    // Whether its own text is drawn, when its inline style says (visibility): hidden or
    // collapse hide it, and what is inside takes that on unless it says visible itself.
    std::optional<bool> visible;
    // How it stands among its neighbours: the browser's own style, or the display its
    // inline style gives it.
    Layout layout = Layout::inlineBox;
    // Whether it keeps its line breaks as written (preformatted text and text fields, or
    // an inline style's white-space); none when it leaves that to its parent.
    std::optional<bool> keepsLineBreaks;
};
Look lookOf(const GumboNode* element);

// A closed disclosure shows only its summary; a drop-down list only its chosen option.
// The one child element shown (a summary, an option), or null to show all children.
const GumboNode* onlyShownChild(const GumboNode* element);
// Whether an element's children are shown at all when only one is (see above).
bool showsOnlyOneChild(const GumboNode* element);

// The words a button drawn from a form field shows (its value, or the browser's own
// label); none for any other element.
std::optional<std::string> buttonLabel(const GumboNode* element);

// Whether text directly in this element is drawn: in a drawing only text in its text
// elements is, in HTML and formulas all of it.
bool drawsText(const GumboNode* element, bool inDrawingText);


}  // namespace nimbra::html

#pragma once
// A mail part's style sheets kept to that part. A reply quotes an earlier mail under the
// user's own text: a part's <style> sheet is rewritten so that every rule applies only inside
// the element that holds the part (the scope), and its style="..." attributes are cleaned the
// same way. In the reader each part stands in a shadow root of its own, which keeps its rules
// to it: there the rules keep their own selectors, and only those of the document's root
// (html, body, :root) are written for the scope, the element that stands for the part's body.
//
// CSS is read as a browser reads it (CSS Syntax Level 3) and malformed CSS recovers as a
// browser recovers. What is kept: style rules, scoped (see SelectorScope.h); @media and
// @supports with their rules scoped the same way; @font-face and @keyframes (prefixed ones
// too) as they are, unless left out by the options. Everything else is dropped: other at-rules (@import, @namespace, @page,
// @layer, @container, @scope, ...), rules nested in a style rule (their "&" could stand for
// the scope itself), with `dropsPositioning` every `position` declaration, and with
// `dropsFontFaces` every @font-face.
//
// The output is safe to write raw inside a <style> element: it holds no "</style" in any
// letter case and no NUL. Formatting is normalised; names, values and !important are kept
// as written. Time and memory are linear in the input whatever it holds.
#include <string>
#include <string_view>

namespace nimbra {

struct StyleScopeOptions {
    // For a quote under the user's own text: no quoted box may be placed outside the quote.
    bool dropsPositioning = false;
    // For a quote too: a font a quoted @font-face defines applies to the whole page, so it
    // could give a family the user's own text names (Helvetica, Arial) blank glyphs.
    bool dropsFontFaces = false;
    // For a quote too: a keyframes name is the whole page's, so a quoted part's could set
    // how another's text fades in; a quote shows its parts as they stand, without motion.
    bool dropsKeyframes = false;
    // The sheet styles a shadow root that holds the part alone: rules keep their own
    // selectors (a "*" rule styles the part's body element as it styles a page's body), and
    // only a selector that begins at the document's root is written for the scope.
    bool withinShadowRoot = false;
};

// The sheet rewritten so that every rule applies only inside the element `scope` selects:
// a plain class selector (".m-part-2"). Anything else as `scope` gives an empty sheet.
std::string scopedStyleSheet(std::string_view sheet, std::string_view scope, StyleScopeOptions options = {});

// A style attribute's declarations, cleaned with the same rules as a style rule's block.
std::string scopedDeclarations(std::string_view declarations, StyleScopeOptions options = {});

}  // namespace nimbra

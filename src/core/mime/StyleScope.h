#pragma once
// A mail part's style sheets kept to that part. The reader shows several parts in one page
// and a reply quotes an earlier mail under the user's own text: a part's <style> sheet is
// rewritten so that every rule applies only inside the element that holds the part (the
// scope), and its style="..." attributes are cleaned the same way.
//
// CSS is read as a browser reads it (CSS Syntax Level 3) and malformed CSS recovers as a
// browser recovers. What is kept: style rules, scoped (see SelectorScope.h); @media and
// @supports with their rules scoped the same way; @font-face and @keyframes (prefixed ones
// too) as they are. Everything else is dropped: other at-rules (@import, @namespace, @page,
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
};

// The sheet rewritten so that every rule applies only inside the element `scope` selects:
// a plain class selector (".m-part-2"). Anything else as `scope` gives an empty sheet.
std::string scopedStyleSheet(std::string_view sheet, std::string_view scope, StyleScopeOptions options = {});

// A style attribute's declarations, cleaned with the same rules as a style rule's block.
std::string scopedDeclarations(std::string_view declarations, StyleScopeOptions options = {});

}  // namespace nimbra

/*
 * Judges single elements of a parsed mail by tag, namespace, attributes and inline style, so that
 * a walk over the tree knows what to skip and how to lay out the rest. The walk in HTMLToText.cpp
 * asks isNeverShown first, then lookOf, then showsOnlyOneChild and, if that is true,
 * onlyShownChild. No function here looks at an element's ancestors or keeps state between calls:
 * what children take on from parents, such as visibility and kept line breaks, is carried by the
 * walk. Inline styles are tokenized as CSS, so escapes, blocks and "!important" need no ad hoc
 * text search.
 */
#include "html/HTMLShown.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "html/CSSNesting.h"
#include "html/CSSTokenizer.h"
#include "html/HTMLTree.h"
#include "platform/Text.h"

namespace nimbra::html {
namespace {

// Compared only with elements of the HTML namespace. NOSCRIPT is not listed, so its content is
// shown, in keeping with a tree read as if scripts were off.
constexpr GumboTag neverShownHTML[] = {
    GUMBO_TAG_HEAD,     GUMBO_TAG_SCRIPT,  GUMBO_TAG_STYLE,    GUMBO_TAG_TEMPLATE, GUMBO_TAG_TITLE,
    GUMBO_TAG_NOEMBED,  GUMBO_TAG_NOFRAMES, GUMBO_TAG_IFRAME,  GUMBO_TAG_FRAME,    GUMBO_TAG_FRAMESET,
    GUMBO_TAG_OBJECT,   GUMBO_TAG_EMBED,   GUMBO_TAG_APPLET,   GUMBO_TAG_PARAM,    GUMBO_TAG_SOURCE,
    GUMBO_TAG_TRACK,    GUMBO_TAG_VIDEO,   GUMBO_TAG_AUDIO,    GUMBO_TAG_META,     GUMBO_TAG_LINK,
    GUMBO_TAG_BASE,     GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_AREA,     GUMBO_TAG_DATALIST,
    GUMBO_TAG_RP};
// A drawing's parts that are not drawn where they stand.
constexpr std::string_view neverShownSVG[] = {"desc",   "title",      "metadata", "script",         "style",
                                              "defs",   "symbol",     "clippath", "mask",           "pattern",
                                              "marker", "lineargradient", "radialgradient", "filter"};

// Line breaks and table cells are missing because lookOf tests for them before it looks here.
// "dialog" and "search" are missing because they are matched by name there.
constexpr GumboTag blockHTML[] = {
    GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,    GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
    GUMBO_TAG_CENTER,  GUMBO_TAG_DD,      GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,
    GUMBO_TAG_DIV,     GUMBO_TAG_DL,      GUMBO_TAG_DT,       GUMBO_TAG_FIELDSET,   GUMBO_TAG_FIGCAPTION,
    GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,  GUMBO_TAG_FORM,     GUMBO_TAG_H1,         GUMBO_TAG_H2,
    GUMBO_TAG_H3,      GUMBO_TAG_H4,      GUMBO_TAG_H5,       GUMBO_TAG_H6,         GUMBO_TAG_HEADER,
    GUMBO_TAG_HGROUP,  GUMBO_TAG_HR,      GUMBO_TAG_HTML,     GUMBO_TAG_LEGEND,     GUMBO_TAG_LI,
    GUMBO_TAG_LISTING, GUMBO_TAG_MAIN,    GUMBO_TAG_MENU,     GUMBO_TAG_NAV,        GUMBO_TAG_OL,
    GUMBO_TAG_OPTGROUP, GUMBO_TAG_OPTION, GUMBO_TAG_P,        GUMBO_TAG_PLAINTEXT,  GUMBO_TAG_PRE,
    GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY, GUMBO_TAG_TABLE,    GUMBO_TAG_CAPTION,    GUMBO_TAG_THEAD,
    GUMBO_TAG_TBODY,   GUMBO_TAG_TFOOT,   GUMBO_TAG_TR,       GUMBO_TAG_UL,         GUMBO_TAG_XMP,
    GUMBO_TAG_TEXTAREA, GUMBO_TAG_SELECT};

template <typename T, std::size_t N>
bool isOneOf(const T& value, const T (&values)[N]) {
    return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

// Reads the element member of the node's union unchecked, so the node must be an element or a
// template.
GumboNamespaceEnum namespaceOf(const GumboNode* element) { return element->v.element.tag_namespace; }

struct StyleValue {
    std::string value;
    bool important = false;
};

struct StyleValues {
    std::optional<StyleValue> display, visibility, whiteSpace;
};

// Drops the important flag, which has done its work once declaredValues has settled which
// declaration wins.
std::optional<std::string> valueOf(const std::optional<StyleValue>& declared) {
    return declared ? std::optional<std::string>(declared->value) : std::nullopt;
}

// The values an inline style gives the properties the look of an element depends on,
// lower-cased, without "!important": the last one given wins, unless an earlier one is
// important and it is not. Read in one pass.
StyleValues declaredValues(std::string_view declarations) {
    // Token offsets index this preprocessed copy, so values must be cut from it and not from the
    // argument.
    const std::string text = CSSTokenizer::preprocessed(declarations);
    CSSTokenizer tokens(text);
    StyleValues values;
    // One declaration at a time: a name, a colon, and what follows up to a ";" outside
    // any block; anything else up to that ";" is no declaration.
    while (true) {
        CSSToken token = tokens.next();
        while (token.is(CSSToken::Type::whitespace) || token.is(CSSToken::Type::semicolon)) token = tokens.next();
        if (token.is(CSSToken::Type::end)) break;
        // Points at the slot the declaration would fill and stays null for any other property,
        // whose tokens are still read through to find where it ends.
        std::optional<StyleValue>* value = nullptr;
        if (token.is(CSSToken::Type::ident)) {
            const std::string name = text::asciiLower(cssNameValue(text, token));
            value = name == "display" ? &values.display
                    : name == "visibility" ? &values.visibility
                    : name == "white-space" ? &values.whiteSpace
                                            : nullptr;
        }
        const bool named = value != nullptr;
        token = tokens.next();
        while (token.is(CSSToken::Type::whitespace)) token = tokens.next();
        const bool declaration = named && token.is(CSSToken::Type::colon);
        std::optional<std::size_t> begin;
        std::size_t end = token.end;
        CSSNesting nesting;
        // A declaration steps past its colon, but anything else starts at the token in hand, which
        // may already be the ";". In "color;display:none" skipping that token would swallow the
        // display declaration as part of the broken one.
        for (token = declaration ? tokens.next() : token; !token.is(CSSToken::Type::end); token = tokens.next()) {
            // Tested before the token is stepped into the nesting, so a ";" within brackets, as in
            // "(a;b)", stays part of the value.
            if (nesting.atTop() && token.is(CSSToken::Type::semicolon)) break;
            nesting.step(token);
            if (!token.is(CSSToken::Type::whitespace)) {
                // begin and end move only on tokens that are not whitespace, which trims the
                // value: " none ;" gives "none".
                if (!begin) begin = token.begin;
                end = token.end;
            }
        }
        if (!declaration) continue;
        std::string v = begin ? text::asciiLower(text.substr(*begin, end - *begin)) : std::string();
        bool important = false;
        // For "none !important" the mark is at 5 and the rest reads "important", so the value is
        // cut to "none " and the trimming below removes the blank. Blanks are erased from the rest
        // first, so "! important" counts too. Any other word after the "!" leaves the value whole.
        if (const std::size_t mark = v.rfind('!'); mark != std::string::npos) {
            std::string after = v.substr(mark + 1);
            std::erase_if(after, [](char c) { return std::strchr(" \t\n", c) != nullptr; });
            important = after == "important";
            if (important) v.erase(mark);
        }
        while (!v.empty() && std::strchr(" \t\n", v.back())) v.pop_back();
        while (!v.empty() && std::strchr(" \t\n", v.front())) v.erase(v.begin());
        // With "display:none !important; display:block" the value stays none; without the mark,
        // block replaces it. A later important value replaces an earlier important one.
        if (!*value || important || !(*value)->important) *value = StyleValue{std::move(v), important};
        if (token.is(CSSToken::Type::end)) break;
    }
    return values;
}


// The option a drop-down list shows: the last one marked selected, else the first.
const GumboNode* chosenOption(const GumboNode* select) {
    const GumboNode* first = nullptr;
    const GumboNode* selected = nullptr;
    // The visit goes into option groups only, so an option inside some other element is not found.
    // A list without options yields null.
    forEachElement(select, [&](const GumboNode* node) {
        if (isHTML(node, GUMBO_TAG_OPTION)) {
            if (!first) first = node;
            if (attribute(node, "selected")) selected = node;
            return false;
        }
        return isHTML(node, GUMBO_TAG_OPTGROUP);
    });
    return selected ? selected : first;
}

bool isDropDown(const GumboNode* select) {
    if (attribute(select, "multiple")) return false;
    const auto size = attribute(select, "size");
    // A size that is no number reads as 0 and so still means a drop-down; "4" makes it a list box,
    // whose options are all shown.
    return !size || std::atoi(std::string(*size).c_str()) <= 1;
}

}  // namespace

bool isNeverShown(const GumboNode* element) {
    if (!isElement(element)) return false;
    // The namespace comes first because the lists differ by it.
    switch (namespaceOf(element)) {
        case GUMBO_NAMESPACE_HTML:
            return isOneOf(element->v.element.tag, neverShownHTML);
        case GUMBO_NAMESPACE_SVG: {
            // tagName gives drawing names their capitals, such as "linearGradient", while the list
            // is in lower case.
            const std::string name = text::asciiLower(tagName(element));
            return std::find(std::begin(neverShownSVG), std::end(neverShownSVG), name) != std::end(neverShownSVG);
        }
        case GUMBO_NAMESPACE_MATHML:
            return element->v.element.tag == GUMBO_TAG_ANNOTATION_XML || tagName(element) == "annotation";
    }
    return false;
}

Look lookOf(const GumboNode* element) {
    Look look;
    if (!isElement(element)) return look;
    const bool htmlElement = namespaceOf(element) == GUMBO_NAMESPACE_HTML;
    const GumboTag tag = element->v.element.tag;
    const auto style = attribute(element, "style");
    // Without a style attribute all three values stay empty, and the tag and attributes alone
    // decide.
    const StyleValues declared = style ? declaredValues(*style) : StyleValues{};
    const auto display = valueOf(declared.display);
    const auto visibility = valueOf(declared.visibility);
    const auto whiteSpace = valueOf(declared.whiteSpace);

    if (htmlElement) {
        // The browser's own style hides these; a display the mail gives the element itself
        // overrides that, but for a hidden field, which the browser hides whatever is said.
        look.hidden = !display && (attribute(element, "hidden") || attribute(element, "popover") ||
                                   (tag == GUMBO_TAG_UNKNOWN && tagName(element) == "dialog" && !attribute(element, "open")));
        if (tag == GUMBO_TAG_INPUT) {
            const auto type = attribute(element, "type");
            if (type && text::asciiLower(*type) == "hidden") look.hidden = true;
        }
    } else if (const auto shown = attribute(element, "display"); shown && text::asciiLower(*shown) == "none" && !display) {
        look.hidden = true;  // a drawing's own attribute, which a style overrides
    }
    // Comes after the attribute checks, which a given display switches off: a hidden div with
    // "display:block" is shown, one with "display:none" is hidden here.
    if (display == "none") look.hidden = true;
    // Other values, such as "inherit", leave this empty, so the walk keeps the parent's
    // visibility.
    if (visibility == "hidden" || visibility == "collapse") look.visible = false;
    else if (visibility == "visible") look.visible = true;

    if (htmlElement) {
        if (tag == GUMBO_TAG_BR) look.layout = Layout::lineBreak;
        else if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) look.layout = Layout::cell;
        else if (isOneOf(tag, blockHTML)) look.layout = Layout::block;
        else if (tag == GUMBO_TAG_UNKNOWN) {
            // Elements newer than the parser's table of names.
            const std::string name = tagName(element);
            if (name == "dialog" || name == "search") look.layout = Layout::block;
        }
    }
    // Overrides the layout found from the tag: a div with "display:inline-block" becomes an inline
    // box and makes no line break. A value not named below leaves the tag's layout in place.
    if (display) {
        const std::string_view d = *display;
        if (d == "table-cell") look.layout = Layout::cell;
        else if (d == "block" || d == "flex" || d == "grid" || d == "list-item" || d == "table" || d == "table-row" ||
                 d == "table-caption" || d == "flow-root")
            look.layout = Layout::block;
        else if (d.starts_with("inline") || d == "contents")
            look.layout = Layout::inlineBox;
    }

    if (whiteSpace) {
        if (*whiteSpace == "pre" || *whiteSpace == "pre-wrap" || *whiteSpace == "pre-line" || *whiteSpace == "break-spaces")
            look.keepsLineBreaks = true;
        else if (*whiteSpace == "normal" || *whiteSpace == "nowrap")
            look.keepsLineBreaks = false;
    }
    // This asks whether the optional is empty, not whether it holds false. A pre element with
    // "white-space:normal" already holds false, so it is passed over and its line breaks are not
    // kept.
    if (!look.keepsLineBreaks && htmlElement &&
        (tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING || tag == GUMBO_TAG_XMP || tag == GUMBO_TAG_PLAINTEXT ||
         tag == GUMBO_TAG_TEXTAREA))
        look.keepsLineBreaks = true;
    return look;
}

std::optional<std::string> buttonLabel(const GumboNode* element) {
    if (!isHTML(element, GUMBO_TAG_INPUT)) return std::nullopt;
    // A missing type becomes an empty string, which matches no button, so the result is none.
    const std::string type = text::asciiLower(attribute(element, "type").value_or(""));
    const auto value = attribute(element, "value");
    // The default applies only when the attribute is missing; a value given as empty yields an
    // empty label.
    if (type == "submit") return std::string(value.value_or("Submit"));
    if (type == "reset") return std::string(value.value_or("Reset"));
    if (type == "button") return std::string(value.value_or(""));
    return std::nullopt;
}

// Ask this before onlyShownChild, whose null cannot tell "show all children" from "the one child
// is missing".
bool showsOnlyOneChild(const GumboNode* element) {
    if (isHTML(element, GUMBO_TAG_DETAILS)) return !attribute(element, "open");
    return isHTML(element, GUMBO_TAG_SELECT) && isDropDown(element);
}

const GumboNode* onlyShownChild(const GumboNode* element) {
    // Does not check that the list is a drop-down, and the option returned may sit inside a group
    // rather than directly below the list.
    if (isHTML(element, GUMBO_TAG_SELECT)) return chosenOption(element);
    const GumboVector* kids = children(element);
    for (unsigned i = 0; kids && i < kids->length; ++i) {
        const auto* child = static_cast<const GumboNode*>(kids->data[i]);
        // Only direct children count, and the first summary wins. A closed disclosure without one
        // gives null, and the text walk then shows nothing inside it.
        if (isHTML(child, GUMBO_TAG_SUMMARY)) return child;
    }
    return nullptr;
}

bool drawsText(const GumboNode* element, bool inDrawingText) {
    // The caller tracks inDrawingText, since a nested drawing element cannot tell from itself
    // whether a text element surrounds it.
    return namespaceOf(element) != GUMBO_NAMESPACE_SVG || inDrawingText;
}

}  // namespace nimbra::html

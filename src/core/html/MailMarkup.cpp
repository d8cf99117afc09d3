#include "html/MailMarkup.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "html/HTMLShown.h"
#include "html/HTMLTree.h"
#include "html/StyleScope.h"
#include "platform/Regex.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

constexpr GumboTag voidElements[] = {GUMBO_TAG_AREA,  GUMBO_TAG_BASE,   GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
                                     GUMBO_TAG_BR,    GUMBO_TAG_COL,    GUMBO_TAG_EMBED,    GUMBO_TAG_FRAME,
                                     GUMBO_TAG_HR,    GUMBO_TAG_IMG,    GUMBO_TAG_INPUT,    GUMBO_TAG_KEYGEN,
                                     GUMBO_TAG_LINK,  GUMBO_TAG_META,   GUMBO_TAG_PARAM,    GUMBO_TAG_SOURCE,
                                     GUMBO_TAG_TRACK, GUMBO_TAG_WBR};
// Attributes whose value may name a picture by "cid:".
constexpr std::string_view pictureAttributes[] = {"src", "srcset", "background", "poster"};

bool isVoid(const GumboNode* element) {
    return element->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
           std::find(std::begin(voidElements), std::end(voidElements), element->v.element.tag) != std::end(voidElements);
}

// A control character or a noncharacter that a parser may read as another when it stands
// as it is (a carriage return as a line feed; in some parsers a C1 control or a
// noncharacter as a replacement character): written as the reference it came from.
bool appendControl(std::string& out, std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u; };
    const unsigned c = byte(i);
    unsigned code = 0;
    std::size_t length = 1;
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\f') || c == 0x7F) {
        code = c;
    } else if (c == 0xC2) {
        // Of the C1 controls, only these five come from a reference as themselves.
        const unsigned next = byte(i + 1);
        if (next == 0x81 || next == 0x8D || next == 0x8F || next == 0x90 || next == 0x9D) {
            code = next;
            length = 2;
        }
    } else if (c == 0xEF && (byte(i + 1) & 0xC0) == 0x80 && (byte(i + 2) & 0xC0) == 0x80) {
        const unsigned point = ((c & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
        if ((point >= 0xFDD0 && point <= 0xFDEF) || point >= 0xFFFE) {
            code = point;
            length = 3;
        }
    } else if (c >= 0xF0 && c <= 0xF4 && (byte(i + 1) & 0xC0) == 0x80 && (byte(i + 2) & 0xC0) == 0x80 &&
               (byte(i + 3) & 0xC0) == 0x80) {
        const unsigned point = ((c & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) |
                               (byte(i + 3) & 0x3F);
        if ((point & 0xFFFE) == 0xFFFE) {
            code = point;
            length = 4;
        }
    }
    if (code == 0) return false;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned rest = code; rest; rest >>= 4) hex.insert(hex.begin(), digits[rest & 0xF]);
    out += "&#x" + hex + ';';
    i += length - 1;
    return true;
}

void appendEscaped(std::string& out, std::string_view original, bool inAttribute) {
    // The parser may leave bytes that are no UTF-8 (a reference past the last code point):
    // written as the replacement character a browser reads there.
    std::string repaired;
    std::string_view text = original;
    if (!text::isValidUTF8(original)) text = repaired = text::repairUTF8(original);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (appendControl(out, text, i)) continue;
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"' && inAttribute) out += "&quot;";
        else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            out += "&nbsp;";
            ++i;
        } else out += c;
    }
}

// An http or https address: what loads only when the user lets remote pictures load.
bool isRemote(std::string_view address) {
    const std::string lower = text::lowercased(text::trimmedWhitespaceAndNewlines(address));
    return lower.starts_with("http:") || lower.starts_with("https:");
}

bool loadsRemoteCSS(std::string_view css) {
    static const Regex url(R"(url\(\s*["']?https?:)", Regex::CaseInsensitive);
    return url.matches(css);
}

// Names written back as the parser read them; an attribute of a drawing's linking or XML
// namespace gets its prefix back.
std::string attributeName(const GumboAttribute& attribute) {
    switch (attribute.attr_namespace) {
        case GUMBO_ATTR_NAMESPACE_XLINK:
            return std::string("xlink:") + attribute.name;
        case GUMBO_ATTR_NAMESPACE_XML:
            return std::string("xml:") + attribute.name;
        case GUMBO_ATTR_NAMESPACE_XMLNS:
            return std::strcmp(attribute.name, "xmlns") == 0 ? "xmlns" : std::string("xmlns:") + attribute.name;
        case GUMBO_ATTR_NAMESPACE_NONE:
            break;
    }
    return attribute.name;
}

// Nothing in a part is placed by its own positioning (it could cover what stands beside
// the part), and no font it defines applies (a font applies to the whole page, so it could
// give the names other parts use blank letters).
StyleScopeOptions keptToThePart(const MailMarkupOptions& options) {
    return {.dropsPositioning = true,
            .dropsFontFaces = true,
            .dropsKeyframes = options.inert,
            .withinShadowRoot = options.ownShadowRoot};
}

// What the parser makes of a start tag inside an element: read as HTML, or as an element of
// the element's own drawing or formula.
enum class Content {
    html,         // an HTML element's, or a drawing's or formula's place for HTML
    svg,          // a drawing's
    mathML,       // a formula's
    mathMLText,   // a formula's text (mi, mo, mn, ms, mtext): HTML but for mglyph and malignmark
    annotation,   // a formula's annotation-xml that holds no HTML: a drawing may stand in it
};

Content contentOf(const GumboNode* element) {
    const GumboElement& e = element->v.element;
    const std::string name = html::tagName(element);
    switch (e.tag_namespace) {
        case GUMBO_NAMESPACE_HTML: return Content::html;
        case GUMBO_NAMESPACE_SVG:
            return name == "foreignObject" || name == "desc" || name == "title" ? Content::html : Content::svg;
        case GUMBO_NAMESPACE_MATHML:
            if (name == "mi" || name == "mo" || name == "mn" || name == "ms" || name == "mtext") return Content::mathMLText;
            if (name == "annotation-xml") {
                const std::string encoding = text::asciiLower(html::attribute(element, "encoding").value_or(""));
                return encoding == "text/html" || encoding == "application/xhtml+xml" ? Content::html : Content::annotation;
            }
            return Content::mathML;
    }
    return Content::html;
}

// HTML names a drawing or a formula gives up to HTML: their start tag ends the drawing.
bool breaksOut(const GumboNode* element, std::string_view name) {
    static constexpr std::string_view names[] = {
        "b",  "big", "blockquote", "body", "br", "center", "code", "dd",   "div",   "dl",    "dt",     "em",  "embed",
        "h1", "h2",  "h3",         "h4",   "h5", "h6",     "head", "hr",   "i",     "img",   "li",     "listing",
        "menu", "meta", "nobr",    "ol",   "p",  "pre",    "ruby", "s",    "small", "span",  "strong", "strike",
        "sub", "sup", "table",     "tt",   "u",  "ul",     "var"};
    if (std::find(std::begin(names), std::end(names), name) != std::end(names)) return true;
    return name == "font" && (html::attribute(element, "color") || html::attribute(element, "face") ||
                              html::attribute(element, "size"));
}

// Event handlers never run here; a mail's access keys would act on keys the user means
// for the window, and a popover it opens would stand over everything.
bool isBehaviour(std::string_view name) {
    return name == "accesskey" || name == "popovertarget" || name == "popovertargetaction" ||
           (name.size() > 2 && name[0] == 'o' && name[1] == 'n');
}

// Attributes whose value is an address a browser follows, loads or submits to.
bool isAddress(std::string_view name) {
    static constexpr std::string_view names[] = {"href", "xlink:href", "src", "action", "formaction", "data",
                                                 "poster", "background", "cite", "codebase", "longdesc",
                                                 "ping", "srcset", "lowsrc", "dynsrc", "manifest", "icon"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// An address that runs what it holds once followed: a script's scheme, or a data address
// that is no picture. It is read as a browser reads it: blanks and control characters
// around it and tabs and line breaks within it mean nothing.
bool runsScript(std::string_view address) {
    std::string cleaned;
    for (char c : address) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (cleaned.empty() && static_cast<unsigned char>(c) <= 0x20) continue;
        cleaned += c;
    }
    const std::string lower = text::asciiLower(cleaned);
    if (lower.starts_with("javascript:") || lower.starts_with("vbscript:") || lower.starts_with("livescript:"))
        return true;
    return lower.starts_with("data:") && !lower.starts_with("data:image/");
}

// A drawing's animation sets an attribute (an address too) while the page is shown.
bool isAnimation(std::string_view name) {
    return name == "set" || name == "animate" || name == "animateMotion" || name == "animateTransform" ||
           name == "animateColor" || name == "discard";
}

// A colour written as an attribute of the body: a name or a hexadecimal value, nothing
// that could end the declaration it is written into.
bool isPlainColour(std::string_view value) {
    return !value.empty() && value.size() <= 32 && std::all_of(value.begin(), value.end(), [](char c) {
        return c == '#' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

bool isPlainLanguage(std::string_view value) {
    return !value.empty() && value.size() <= 35 && std::all_of(value.begin(), value.end(), [](char c) {
        return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

class MarkupWriter {
public:
    MarkupWriter(const MailMarkupOptions& options, std::size_t expectedSize) : options_(options) {
        result_.html.reserve(expectedSize + expectedSize / 8 + 256);
    }

    MailMarkup write(const HTMLTree& tree) && {
        const GumboNode* body = tree.body();
        const bool wrapped = !options_.scope.empty();
        if (wrapped) openScope(body, tree.root());
        // Without a scope to keep them in, a part's style sheets are left out.
        if (const GumboNode* head = tree.head(); head && wrapped && options_.keepsHeadStyles) writeHeadStyles(head);
        if (body) writeChildren(body);
        if (tree.leftOut()) {
            out() += "<p>";
            appendEscaped(out(), html::leftOutNotice, false);
            out() += "</p>";
        }
        if (wrapped) out() += "</" + bodyName() + '>';
        return std::move(result_);
    }

private:
    std::string& out() { return result_.html; }
    std::string bodyName() const { return options_.ownShadowRoot ? std::string(shadowBodyElement) : "div"; }

    // The element that holds the part takes what the mail's body says of the whole page:
    // its direction and language, its own style, its colours.
    void openScope(const GumboNode* body, const GumboNode* root) {
        // The body's classes too: a rule for "body.c" stands for this element with class c.
        out() += '<' + bodyName() + " class=\"";
        appendEscaped(out(), options_.scope, true);
        if (const auto classes = body ? html::attribute(body, "class") : std::nullopt; classes && !classes->empty()) {
            out() += ' ';
            appendEscaped(out(), *classes, true);
        }
        out() += '"';
        // A page made editable whole (a wiki's saved page) stays so, as a browser gives the
        // page's body the mail's body's attributes.
        if (const auto editable = body ? html::attribute(body, "contenteditable") : std::nullopt) {
            const std::string lower = text::lowercased(*editable);
            if (lower.empty() || lower == "true" || lower == "plaintext-only") out() += " contenteditable=\"true\"";
        }
        for (const char* name : {"dir", "lang"}) {
            auto value = body ? html::attribute(body, name) : std::nullopt;
            if (!value && root) value = html::attribute(root, name);
            const std::string lower = value ? text::lowercased(*value) : std::string();
            const bool plain = std::string_view(name) == "dir" ? (lower == "ltr" || lower == "rtl" || lower == "auto")
                                                               : isPlainLanguage(lower);
            if (!plain) continue;
            out() += ' ';
            out() += name;
            out() += "=\"" + lower + '"';
        }
        std::string style;
        if (body) {
            auto declare = [&](std::string_view property, std::string_view value) {
                if (!style.empty() && style.back() != ';') style += ';';
                style += std::string(property) + ':' + std::string(value);
            };
            if (const auto colour = html::attribute(body, "bgcolor"); colour && isPlainColour(*colour))
                declare("background-color", *colour);
            if (const auto colour = html::attribute(body, "text"); colour && isPlainColour(*colour)) declare("color", *colour);
            if (const auto picture = html::attribute(body, "background")) {
                const std::string address = withInlineImages(*picture);
                if (!address.empty() && address.find_first_of("\"\\\r\n\f") == std::string::npos) {
                    declare("background-image", "url(\"" + address + "\")");
                    result_.hasRemoteImages = result_.hasRemoteImages || isRemote(address);
                }
            }
            if (const auto own = html::attribute(body, "style")) {
                const std::string cleaned = styleDeclarations(*own);
                if (!cleaned.empty()) {
                    if (!style.empty() && style.back() != ';') style += ';';
                    style += cleaned;
                }
            }
        }
        if (!style.empty()) {
            out() += " style=\"";
            appendEscaped(out(), style, true);
            out() += '"';
        }
        out() += '>';
    }

    // The head's style sheets style the body; nothing else in a head is shown.
    void writeHeadStyles(const GumboNode* head) {
        const GumboVector* kids = html::children(head);
        for (unsigned i = 0; kids && i < kids->length; ++i) {
            const auto* child = static_cast<const GumboNode*>(kids->data[i]);
            if (html::isHTML(child, GUMBO_TAG_STYLE)) writeStyleSheet(child, false);
        }
    }

    void writeStyleSheet(const GumboNode* style, bool foreign) {
        std::string sheet;
        const GumboVector* kids = html::children(style);
        for (unsigned i = 0; kids && i < kids->length; ++i) {
            const auto* child = static_cast<const GumboNode*>(kids->data[i]);
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
                sheet += child->v.text.text;
        }
        const std::string scoped = withInlineImages(
            scopedStyleSheet(sheet, "." + options_.scope, keptToThePart(options_)));
        if (scoped.empty()) return;
        result_.hasRemoteImages = result_.hasRemoteImages || loadsRemoteCSS(scoped);
        out() += "<style>";
        // In a drawing a style element's text is markup again, so it is escaped there.
        // Elsewhere it is written as it is, but for "<", written as the style sheet's own
        // escape: where a browser reading the page again puts the element in a formula or
        // a drawing after all, no "<" in it can begin markup.
        if (foreign) appendEscaped(out(), scoped, false);
        else out() += text::replaceAll(scoped, "<", "\\3c ");
        out() += "</style>";
    }

    std::string styleDeclarations(std::string_view declarations) {
        std::string cleaned = withInlineImages(scopedDeclarations(declarations, keptToThePart(options_)));
        result_.hasRemoteImages = result_.hasRemoteImages || loadsRemoteCSS(cleaned);
        return cleaned;
    }

    // Each "cid:" address the caller knows, given the address it names.
    std::string withInlineImages(std::string_view value) const {
        if (!options_.inlineImage || value.find("cid:") == std::string_view::npos) return std::string(value);
        std::string out;
        std::size_t copied = 0;
        for (std::size_t at = value.find("cid:"); at != std::string_view::npos; at = value.find("cid:", at + 4)) {
            std::size_t end = at + 4;
            while (end < value.size() && !std::strchr(" \t\r\n\f\"'(),;", value[end])) ++end;
            const auto replacement = options_.inlineImage(value.substr(at + 4, end - at - 4));
            if (!replacement) continue;
            out.append(value.substr(copied, at - copied));
            out += *replacement;
            copied = end;
        }
        out.append(value.substr(copied));
        return out;
    }

    // The children of `parent`, depth first, with the stack kept here: a tree nested as
    // deep as a browser builds costs no call depth.
    void writeChildren(const GumboNode* parent) {
        struct Frame {
            const GumboNode* element;
            std::size_t next;
            bool writesTag;  // false for an element whose content stands in its place
        };
        std::vector<Frame> stack{{parent, 0, false}};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const GumboVector* kids = html::children(frame.element);
            if (!kids || frame.next == kids->length) {
                if (frame.writesTag) closeElement(frame.element);
                stack.pop_back();
                continue;
            }
            const auto* child = static_cast<const GumboNode*>(kids->data[frame.next++]);
            if (html::isElement(child)) {
                if (auto writes = openElement(child)) stack.push_back({child, 0, *writes});
            } else if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
                       child->type == GUMBO_NODE_CDATA) {
                if (child->type != GUMBO_NODE_WHITESPACE) {
                    result_.isEmpty = false;
                    holdsSomething() = true;
                }
                appendEscaped(out(), child->v.text.text, false);
            }
        }
    }

    // What a browser never draws, but for a drawing's own parts that other parts draw by
    // reference (gradients, masks, definitions): of a drawing only its scripts go.
    static bool leavesOut(const GumboNode* element) {
        // A drawing's script would run; a formula's would not, but nothing written back is
        // named a script, so that no reader that finds tags by their text takes it for one.
        if (element->v.element.tag_namespace != GUMBO_NAMESPACE_HTML && html::tagName(element) == "script") return true;
        if (element->v.element.tag_namespace == GUMBO_NAMESPACE_SVG) return false;
        return html::isNeverShown(element);
    }

    // Writes an element's start tag; whether it was written (its content follows, then
    // its end tag), its content follows in its place (false), or it is left out (none).
    std::optional<bool> openElement(const GumboNode* element) {
        const GumboElement& e = element->v.element;
        const bool html = e.tag_namespace == GUMBO_NAMESPACE_HTML;
        const std::string name = html::tagName(element);
        if (!readsBack(element, name) || isUnsure(element)) return std::nullopt;
        if ((html && e.tag == GUMBO_TAG_STYLE) || (e.tag_namespace == GUMBO_NAMESPACE_SVG && name == "style")) {
            if (!options_.scope.empty()) writeStyleSheet(element, !html);
            return std::nullopt;
        }
        if (leavesOut(element)) return std::nullopt;
        if (options_.inert && e.tag_namespace == GUMBO_NAMESPACE_SVG && isAnimation(name)) return std::nullopt;
        if (html && givesWayToContent(e.tag)) return false;
        if (html && e.tag == GUMBO_TAG_IMG && leavesOutPicture(element)) return std::nullopt;

        maybeEndBeginning(element);
        holdsSomething() = true;
        out() += '<';
        out() += name;
        for (unsigned i = 0; i < e.attributes.length; ++i) writeAttribute(element, *static_cast<const GumboAttribute*>(e.attributes.data[i]));
        out() += '>';
        result_.isEmpty = false;
        if (isVoid(element)) return std::nullopt;
        // The parser drops a line feed right after these start tags: one is written there,
        // so that whatever is written first in them (a line feed too) stays.
        if (html && (name == "pre" || name == "textarea" || name == "listing")) out() += '\n';
        const bool marker = html && isMarker(e.tag);
        const OpenElement* parent = open_.empty() ? nullptr : &open_.back();
        // An item's start tag ends an open item of its kind through any element but a
        // special one (of those, only an address, a division or a paragraph).
        const bool bounds = isSpecial(element) && !(html && (e.tag == GUMBO_TAG_ADDRESS || e.tag == GUMBO_TAG_DIV ||
                                                            e.tag == GUMBO_TAG_P));
        open_.push_back({name, contentOf(element), false,
                         // A drawing or formula sets no marker: a link open around it is
                         // still open for a link written in its HTML text.
                         (html && e.tag == GUMBO_TAG_A) || (!marker && parent && parent->inLink),
                         (html && e.tag == GUMBO_TAG_NOBR) || (!marker && parent && parent->inNobr),
                         html && (e.tag == GUMBO_TAG_BUTTON || (!marker && parent && parent->inButton)),
                         html && (e.tag == GUMBO_TAG_P ||
                                  (!marker && e.tag != GUMBO_TAG_BUTTON && parent && parent->inParagraph)),
                         html && (e.tag == GUMBO_TAG_LI || (!bounds && parent && parent->inListItem)),
                         html && (e.tag == GUMBO_TAG_DD || e.tag == GUMBO_TAG_DT ||
                                  (!bounds && parent && parent->inDefinition))});
        if (isWhole(element)) ++whole_;
        if (html && e.tag == GUMBO_TAG_TABLE) ++tables_;
        if (html && e.tag == GUMBO_TAG_FORM) ++forms_;
        return true;
    }

    // HTML elements whose content stands in their place: with scripts off a browser shows
    // what <noscript> holds; a form in a form (the parser makes one only after a form's end
    // tag in the wrong place) is dropped by the next reading, and so is every form of a
    // quote; raw text read to the end of the page (or to its own end tag) would take in
    // what follows it, or read as markup, once written back.
    // So does a link, a nobr or a button in another, a heading right in a heading, a list
    // item or a definition's term or description in another, or a block in a paragraph,
    // that the parser built after markup nested the wrong way (or around a table): its start
    // tag would end the outer one.
    bool givesWayToContent(GumboTag tag) const {
        const OpenElement* parent = open_.empty() ? nullptr : &open_.back();
        return tag == GUMBO_TAG_NOSCRIPT || tag == GUMBO_TAG_PLAINTEXT || tag == GUMBO_TAG_XMP ||
               (tag == GUMBO_TAG_FORM && (forms_ > 0 || options_.inert)) ||
               (tag == GUMBO_TAG_A && parent && parent->inLink) || (tag == GUMBO_TAG_NOBR && parent && parent->inNobr) ||
               (tag == GUMBO_TAG_BUTTON && parent && parent->inButton) ||
               (closesParagraph(tag) && parent && parent->inParagraph) ||
               (isHeading(tag) && parent && isHeading(gumbo_tag_enum(parent->name.c_str()))) ||
               (tag == GUMBO_TAG_LI && parent && parent->inListItem) ||
               ((tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT) && parent && parent->inDefinition);
    }

    static bool isHeading(GumboTag tag) { return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6; }

    // The elements whose start tag ends an open paragraph (in a page read in standards mode).
    static bool closesParagraph(GumboTag tag) {
        static constexpr GumboTag closing[] = {
            GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_CENTER,
            GUMBO_TAG_DETAILS, GUMBO_TAG_DIR, GUMBO_TAG_DIV, GUMBO_TAG_DL, GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION,
            GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER, GUMBO_TAG_HEADER, GUMBO_TAG_HGROUP, GUMBO_TAG_MAIN, GUMBO_TAG_MENU,
            GUMBO_TAG_NAV, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY, GUMBO_TAG_UL,
            GUMBO_TAG_PRE, GUMBO_TAG_LISTING, GUMBO_TAG_FORM, GUMBO_TAG_PLAINTEXT, GUMBO_TAG_TABLE, GUMBO_TAG_HR,
            GUMBO_TAG_XMP, GUMBO_TAG_LI, GUMBO_TAG_DD, GUMBO_TAG_DT};
        return isHeading(tag) || std::find(std::begin(closing), std::end(closing), tag) != std::end(closing);
    }

    // The elements the parser treats as special: where its search for an open element to
    // end stops.
    static bool isSpecial(const GumboNode* element) {
        const GumboElement& e = element->v.element;
        if (e.tag_namespace == GUMBO_NAMESPACE_MATHML) {
            const std::string name = html::tagName(element);
            return name == "mi" || name == "mo" || name == "mn" || name == "ms" || name == "mtext" ||
                   name == "annotation-xml";
        }
        if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
            const std::string name = html::tagName(element);
            return name == "foreignObject" || name == "desc" || name == "title";
        }
        static constexpr GumboTag special[] = {
            GUMBO_TAG_ADDRESS, GUMBO_TAG_APPLET, GUMBO_TAG_AREA, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BASE,
            GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY, GUMBO_TAG_BR,
            GUMBO_TAG_BUTTON, GUMBO_TAG_CAPTION, GUMBO_TAG_CENTER, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_DD,
            GUMBO_TAG_DETAILS, GUMBO_TAG_DIR, GUMBO_TAG_DIV, GUMBO_TAG_DL, GUMBO_TAG_DT, GUMBO_TAG_EMBED,
            GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER, GUMBO_TAG_FORM,
            GUMBO_TAG_FRAME, GUMBO_TAG_FRAMESET, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4,
            GUMBO_TAG_H5, GUMBO_TAG_H6, GUMBO_TAG_HEAD, GUMBO_TAG_HEADER, GUMBO_TAG_HGROUP, GUMBO_TAG_HR,
            GUMBO_TAG_HTML, GUMBO_TAG_IFRAME, GUMBO_TAG_IMG, GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN, GUMBO_TAG_LI,
            GUMBO_TAG_LINK, GUMBO_TAG_LISTING, GUMBO_TAG_MAIN, GUMBO_TAG_MARQUEE, GUMBO_TAG_MENU, GUMBO_TAG_META,
            GUMBO_TAG_NAV, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_OBJECT,
            GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_PARAM, GUMBO_TAG_PLAINTEXT, GUMBO_TAG_PRE, GUMBO_TAG_SCRIPT,
            GUMBO_TAG_SECTION, GUMBO_TAG_SELECT, GUMBO_TAG_SOURCE, GUMBO_TAG_STYLE, GUMBO_TAG_SUMMARY,
            GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TD, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TEXTAREA,
            GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TITLE, GUMBO_TAG_TR, GUMBO_TAG_TRACK,
            GUMBO_TAG_UL, GUMBO_TAG_WBR, GUMBO_TAG_XMP};
        return e.tag_namespace == GUMBO_NAMESPACE_HTML && std::find(std::begin(special), std::end(special), e.tag) != std::end(special);
    }

    // Where the parser starts a new list of the formatting elements to carry on.
    static bool isMarker(GumboTag tag) {
        return tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_CAPTION || tag == GUMBO_TAG_APPLET ||
               tag == GUMBO_TAG_OBJECT || tag == GUMBO_TAG_MARQUEE || tag == GUMBO_TAG_TEMPLATE ||
               tag == GUMBO_TAG_TABLE;
    }

    // An element that reads back otherwise in the reader's page or in some parsers, and
    // draws nothing: a form the parser put straight into a table (always empty, and dropped
    // when read in the template that makes a part's shadow root), and the obsolete menuitem
    // (parsers disagree on whether it holds what follows it).
    bool isUnsure(const GumboNode* element) const {
        if (!html::isHTML(element, GUMBO_TAG_FORM)) return html::isHTML(element, GUMBO_TAG_MENUITEM);
        if (open_.empty()) return false;
        const std::string& parent = open_.back().name;
        return parent == "table" || parent == "tbody" || parent == "thead" || parent == "tfoot" || parent == "tr";
    }

    // Whether the element, written where it goes, is read back as itself: the parser gives a
    // start tag the namespace of the place it stands in (a drawing's, a formula's or HTML's),
    // whatever namespace the element had, and ends a name at the first blank or "/".
    bool readsBack(const GumboNode* element, const std::string& name) const {
        if (!isPlainName(name)) return false;
        const GumboNamespaceEnum ns = element->v.element.tag_namespace;
        const bool root = (ns == GUMBO_NAMESPACE_SVG && name == "svg") || (ns == GUMBO_NAMESPACE_MATHML && name == "math");
        switch (open_.empty() ? Content::html : open_.back().content) {
            case Content::html: return ns == GUMBO_NAMESPACE_HTML || root;
            case Content::mathMLText:
                if (name == "mglyph" || name == "malignmark") return ns == GUMBO_NAMESPACE_MATHML;
                return ns == GUMBO_NAMESPACE_HTML || root;
            case Content::annotation:
                if (ns == GUMBO_NAMESPACE_SVG && name == "svg") return true;
                return ns == GUMBO_NAMESPACE_MATHML && !breaksOut(element, name);
            case Content::mathML: return ns == GUMBO_NAMESPACE_MATHML && !breaksOut(element, name);
            case Content::svg: return ns == GUMBO_NAMESPACE_SVG && !breaksOut(element, name);
        }
        return false;
    }

    // Whether the element being written into holds anything shown yet.
    bool& holdsSomething() { return open_.empty() ? bodyHoldsSomething_ : open_.back().holdsSomething; }

    // A name the parser reads back as it stands, and that no reader that finds tags by their
    // text takes for more than a name.
    static bool isPlainName(std::string_view name) {
        return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u >= 0x80 || std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == ':';
        });
    }

    void closeElement(const GumboNode* element) {
        // The parser mail is read with takes a form out of the open elements at its end tag
        // before it puts the text read just before it in place, so that text would be read
        // back after the form; a comment between them puts it in the form first, where a
        // browser reads it anyway.
        if (html::isHTML(element, GUMBO_TAG_FORM) && !out().empty() && out().back() != '>') out() += "<!---->";
        out() += "</" + open_.back().name + '>';
        open_.pop_back();
        if (isWhole(element)) --whole_;
        if (html::isHTML(element, GUMBO_TAG_TABLE)) --tables_;
        if (html::isHTML(element, GUMBO_TAG_FORM)) --forms_;
    }

    void writeAttribute(const GumboNode* element, const GumboAttribute& attribute) {
        const std::string name = attributeName(attribute);
        // A name the parser gave as empty (it held a NUL) would be read back as more than a name.
        if (name.empty() || isBehaviour(name)) return;
        std::string value = attribute.value;
        // A quote submits nowhere and runs no address.
        if (options_.inert &&
            (name == "action" || name == "formaction" || name == "form" || (isAddress(name) && runsScript(value))))
            return;
        if (name == "style") {
            value = styleDeclarations(value);
            if (value.empty()) return;
        } else if (std::find(std::begin(pictureAttributes), std::end(pictureAttributes), name) != std::end(pictureAttributes)) {
            value = withInlineImages(value);
            const bool picture = html::isHTML(element, GUMBO_TAG_IMG) || name == "background" ||
                                 (html::isHTML(element, GUMBO_TAG_INPUT) && name == "src");
            if (picture && (isRemote(value) || (name == "srcset" && text::lowercased(value).find("http") != std::string::npos)))
                result_.hasRemoteImages = true;
        }
        out() += ' ';
        out() += name;
        out() += "=\"";
        appendEscaped(out(), value, true);
        out() += '"';
    }

    // Tracking pictures, pictures too small to see, and pictures by "cid:" that the caller
    // has no address for.
    bool leavesOutPicture(const GumboNode* image) {
        const TrackerBlocker::ImageAttributes attributes = [image](std::string_view name) -> std::optional<std::string> {
            const auto value = html::attribute(image, std::string(name).c_str());
            return value ? std::optional<std::string>(*value) : std::nullopt;
        };
        if (auto found = TrackerBlocker::tracker(attributes)) {
            const auto sameHost = [&](const BlockedTracker& t) { return t.host == found->host; };
            if (std::none_of(result_.trackers.begin(), result_.trackers.end(), sameHost))
                result_.trackers.push_back(std::move(*found));
            return true;
        }
        if (TrackerBlocker::isTinyImage(attributes)) return true;
        if (!options_.inlineImage) return false;
        const auto source = html::attribute(image, "src");
        if (!source || !source->starts_with("cid:")) return false;
        return !options_.inlineImage(source->substr(4));
    }

    // Drawings, formulas and lists of options are never cut inside.
    static bool isWhole(const GumboNode* element) {
        const GumboElement& e = element->v.element;
        return e.tag_namespace != GUMBO_NAMESPACE_HTML || e.tag == GUMBO_TAG_SELECT || e.tag == GUMBO_TAG_PRE ||
               e.tag == GUMBO_TAG_TEXTAREA;
    }

    // The beginning of a long part ends before a block outside any table, or before a row
    // of a table that stands outside any other, once something stands before it there.
    void maybeEndBeginning(const GumboNode* element) {
        if (!options_.beginningBytes || result_.beginningEnd || out().size() < *options_.beginningBytes || whole_ > 0 ||
            !holdsSomething())
            return;
        const bool block = html::lookOf(element).layout == html::Layout::block;
        const bool row = html::isHTML(element, GUMBO_TAG_TR);
        if (!((tables_ == 0 && block) || (tables_ == 1 && row))) return;
        result_.beginningEnd = out().size();
        for (auto open = open_.rbegin(); open != open_.rend(); ++open) result_.beginningClose += "</" + open->name + '>';
        if (!options_.scope.empty()) result_.beginningClose += "</" + bodyName() + '>';
    }

    const MailMarkupOptions& options_;
    MailMarkup result_;
    struct OpenElement {
        std::string name;
        Content content;      // what the parser makes of a start tag in it
        bool holdsSomething;  // something shown was written in it
        // A link (or a nobr) stands open here, with no table cell, caption or the like
        // between: another's start tag would end it when read again.
        bool inLink = false;
        bool inNobr = false;
        bool inButton = false;
        bool inParagraph = false;
        // A list item (or a definition's term or description) stands open here, with no
        // special element between but an address, a division or a paragraph: another's
        // start tag would end it when read again.
        bool inListItem = false;
        bool inDefinition = false;
    };
    std::vector<OpenElement> open_;  // the elements written and not yet closed
    bool bodyHoldsSomething_ = false;
    int forms_ = 0;
    int whole_ = 0;
    int tables_ = 0;
};

}  // namespace

MailMarkup renderMailMarkup(std::string_view html, const MailMarkupOptions& options) {
    // Read in the standards mode of the page the part goes into, which reads it again so:
    // in the quirks of a page without a doctype a table may stand in a paragraph.
    const std::string document = "<!DOCTYPE html>" + std::string(html);
    HTMLTree tree(document);
    return MarkupWriter(options, html.size()).write(tree);
}

}  // namespace nimbra

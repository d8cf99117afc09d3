#pragma once
// The property that a mail's markup written back from its tree reads back as that tree,
// shared by the unit test over the html5lib tree-construction documents and the fuzz harness
// seeded with them. Parsed, written, parsed again, the part:
// - is the same tree: written once more it is the same text;
// - holds no element the mail did not hold (by namespace and name, counted);
// - reads the same in the reader's page, inside the template that makes a part's shadow
//   root, as in a body of its own.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mime/HTMLTree.h"
#include "mime/MailMarkup.h"

namespace nimbra::testing {

inline std::string dumpOfChildren(const GumboNode* parent, int depth = 0) {
    std::string out;
    const GumboVector* kids = html::children(parent);
    for (unsigned i = 0; kids && i < kids->length; ++i) {
        const auto* node = static_cast<const GumboNode*>(kids->data[i]);
        const std::string indent(2 * depth, ' ');
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
            out += indent + '"' + node->v.text.text + "\"\n";
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& e = node->v.element;
            const char* space = e.tag_namespace == GUMBO_NAMESPACE_SVG      ? "svg "
                                : e.tag_namespace == GUMBO_NAMESPACE_MATHML ? "math "
                                                                            : "";
            out += indent + '<' + space + html::tagName(node) + ">\n";
            std::map<std::string, std::string> attributes;
            for (unsigned a = 0; a < e.attributes.length; ++a) {
                const auto* attribute = static_cast<const GumboAttribute*>(e.attributes.data[a]);
                attributes[std::to_string(attribute->attr_namespace) + ':' + attribute->name] = attribute->value;
            }
            for (const auto& [name, value] : attributes) out += indent + "  " + name + "=\"" + value + "\"\n";
            out += dumpOfChildren(node, depth + 1);
        }
    }
    return out;
}

inline std::map<std::string, int> elementCounts(const GumboNode* root) {
    std::map<std::string, int> counts;
    html::forEachElement(root, [&](const GumboNode* element) {
        ++counts[std::to_string(element->v.element.tag_namespace) + ' ' + html::tagName(element)];
        return true;
    });
    return counts;
}

// The first template in the body of `tree`.
inline const GumboNode* firstTemplate(const HTMLTree& tree) {
    const GumboNode* found = nullptr;
    if (tree.body())
        html::forEachElement(tree.body(), [&](const GumboNode* element) {
            if (!found && element->type == GUMBO_NODE_TEMPLATE) found = element;
            return !found;
        });
    return found;
}

// What breaks the property for `html`, or nothing when it holds.
inline std::optional<std::string> markupRoundTripFault(std::string_view html) {
    // Read again where it goes: in its body's element.
    const std::string once = renderMailMarkup(html, {}).html;
    const std::string open = '<' + std::string(shadowBodyElement) + '>', close = "</" + std::string(shadowBodyElement) + '>';
    const std::string twice = renderMailMarkup("<body>" + open + once + close, {}).html;
    if (twice != open + once + close) return "written again it reads otherwise:\n" + once + "\n" + twice;

    const std::string original = "<!DOCTYPE html>" + std::string(html);
    const HTMLTree before(original);
    const std::string document = "<!DOCTYPE html><body><" + std::string(shadowBodyElement) + '>' + once + "</" +
                                 std::string(shadowBodyElement) + '>';
    const HTMLTree after(document);
    if (!after.body()) return "written, it is no body: " + once;
    std::map<std::string, int> allowed = before.root() ? elementCounts(before.root()) : std::map<std::string, int>{};
    ++allowed["0 " + std::string(shadowBodyElement)];
    for (const auto& [element, count] : elementCounts(after.body()))
        if (count > allowed[element]) return "an element that was not there: " + element + "\n" + once;

    const std::string inTemplate = "<!DOCTYPE html><body><template><" + std::string(shadowBodyElement) + '>' + once +
                                   "</" + std::string(shadowBodyElement) + "></template>";
    const HTMLTree templated(inTemplate);
    const GumboNode* shadow = firstTemplate(templated);
    if (!shadow) return "in a template it is no template: " + once;
    const std::string asBody = dumpOfChildren(after.body()), asShadow = dumpOfChildren(shadow);
    if (asBody != asShadow) return "in a shadow root it reads otherwise:\n" + asBody + "\n" + asShadow;
    return std::nullopt;
}

}  // namespace nimbra::testing

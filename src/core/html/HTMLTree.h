#pragma once
// A mail's HTML read into a document tree by the HTML5 parsing algorithm (Gumbo), as a
// browser with scripts off reads it: every place that reads a mail's HTML (its text, the
// reader's document, a reply's quote, the tracker check) reads this one tree. One HTML
// part is one tree, so nothing a part leaves open can take in another.
//
// The tree's time and memory are in proportion to the markup. Where a part would cost more
// (see HTMLParseBudget), or its tree pass the memory its arena has, only its beginning is
// read, whole and in order, and the tree says the rest is left out.
#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

struct HTMLArena;

class HTMLTree {
public:
    // The tree keeps views into `html` (unknown tag names): it must outlive the tree.
    explicit HTMLTree(std::string_view html);
    ~HTMLTree();
    HTMLTree(const HTMLTree&) = delete;
    HTMLTree& operator=(const HTMLTree&) = delete;

    // The document's <head> and <body>; a frameset document has no body, and neither has
    // one that could not be read within its budget.
    const GumboNode* head() const;
    const GumboNode* body() const;
    // The <html> element (with the document's direction and language), when read.
    const GumboNode* root() const;
    // Whether the part was too large to read whole: the tree holds its beginning only.
    bool leftOut() const { return leftOut_; }

private:
    std::unique_ptr<HTMLArena> arena_;
    GumboOutput* output_ = nullptr;  // lives in the arena
    bool leftOut_ = false;
};

namespace html {

// What the text and the reader say after the beginning of a part too large to read whole.
inline constexpr std::string_view leftOutNotice = "The rest of this message is too large to show and is left out.";

// An element's name as it is written back: lower case for HTML and MathML, with the
// capitals SVG uses for the drawing's own names (foreignObject, linearGradient).
std::string tagName(const GumboNode* element);
// Whether a node is an element (a template is one too), of any namespace.
inline bool isElement(const GumboNode* node) { return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE; }
// Whether a node is an element of the HTML namespace with this tag.
bool isHTML(const GumboNode* node, GumboTag tag);
// An attribute's value; none when the element lacks it.
std::optional<std::string_view> attribute(const GumboNode* element, const char* name);
// The children of an element, a template or the document.
const GumboVector* children(const GumboNode* node);

// Visits the elements below `root` in document order, keeping its own stack: a tree nested
// as deep as a browser builds costs no call depth. `visit` returns whether to go into the
// element's children.
template <typename Visit>
void forEachElement(const GumboNode* root, Visit visit) {
    std::vector<const GumboNode*> pending;
    const auto pushChildren = [&pending](const GumboNode* node) {
        const GumboVector* kids = children(node);
        for (unsigned i = kids ? kids->length : 0; i-- > 0;) pending.push_back(static_cast<const GumboNode*>(kids->data[i]));
    };
    pushChildren(root);
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (isElement(node) && visit(node)) pushChildren(node);
    }
}

}  // namespace html

}  // namespace nimbra

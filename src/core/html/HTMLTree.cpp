#include "html/HTMLTree.h"

#include <algorithm>
#include <csetjmp>
#include <vector>

#include "html/HTMLParseBudget.h"
#include "platform/Text.h"

namespace nimbra {

// The tree's memory: blocks taken from the heap and freed together with the tree, so
// freeing costs nothing per node and never walks the tree. Past its budget it jumps back
// out of the parser, which holds nothing but memory from here.
struct HTMLArena {
    static constexpr std::size_t blockSize = 256 * 1024;

    explicit HTMLArena(std::size_t budget) : budget(budget) {}

    void* allocate(std::size_t size) {
        size = size == 0 ? 16 : (size + 15) & ~std::size_t{15};
        taken += size;
        if (taken > budget) std::longjmp(overBudget, 1);
        if (size > blockSize / 4) {
            blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
            return remember(blocks.back().get());
        }
        if (size > left) {
            blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(blockSize));
            next = blocks.back().get();
            left = blockSize;
        }
        void* p = next;
        next += size;
        left -= size;
        return remember(p);
    }

    // The parser's first allocation is its output: where the document it builds is found
    // when the budget runs out halfway.
    void* remember(void* p) {
        if (!output) {
            output = static_cast<GumboOutput*>(p);
            *output = GumboOutput{};
        }
        return p;
    }

    void clear() {
        blocks.clear();
        next = nullptr;
        left = taken = 0;
        output = nullptr;
    }

    std::vector<std::unique_ptr<std::byte[]>> blocks;
    std::byte* next = nullptr;
    std::size_t left = 0;
    std::size_t taken = 0;
    const std::size_t budget;
    GumboOutput* output = nullptr;
    std::jmp_buf overBudget;
};

namespace {

// A newsletter takes about a dozen times its size, markup as dense as tags around every
// word about thirty; the rest is room for the smallest messages' fixed costs. A limit,
// never a reservation.
constexpr std::size_t budgetPerByte = 48;
constexpr std::size_t budgetBase = 32 * 1024 * 1024;

void release(void*, void*) {}

// Where the markup read so far ends, as the document half built shows it: the start of
// the last node in document order. Every node before it was read within the budget, so
// the beginning before it is read again within the budget.
std::size_t readSoFar(const GumboOutput* output) {
    if (!output || !output->document) return 0;
    std::size_t last = 0;
    const GumboNode* node = output->document;
    while (true) {
        const GumboVector* kids = html::children(node);
        if (!kids || kids->length == 0) break;
        node = static_cast<const GumboNode*>(kids->data[kids->length - 1]);
        const std::size_t at = html::isElement(node)
                                   ? node->v.element.start_pos.offset
                                   : node->type == GUMBO_NODE_DOCUMENT ? 0 : node->v.text.start_pos.offset;
        last = std::max(last, at);
    }
    return last;
}

}  // namespace

// The parse, apart from everything with a destructor: the budget's jump lands here.
// Returns null when the budget ran out.
[[gnu::noinline]] static GumboOutput* parseWithin(HTMLArena& arena, std::string_view markup) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = [](void* arena, std::size_t size) { return static_cast<HTMLArena*>(arena)->allocate(size); };
    options.deallocator = release;
    options.userdata = &arena;
    options.max_errors = 0;  // the parser's error list copies its stack for each error
    if (setjmp(arena.overBudget) != 0) return nullptr;
    return gumbo_parse_with_options(&options, markup.data(), markup.size());
}

HTMLTree::HTMLTree(std::string_view html) {
    std::string_view markup = html.substr(0, HTMLParseBudget::cut(html).value_or(html.size()));
    leftOut_ = markup.size() < html.size();
    arena_ = std::make_unique<HTMLArena>(budgetPerByte * markup.size() + budgetBase);
    while (!(output_ = parseWithin(*arena_, markup)) && !markup.empty()) {
        // Past the memory budget: the beginning read so far, read again on its own.
        const std::size_t read = std::min(readSoFar(arena_->output), markup.size() - 1);
        arena_->clear();
        markup = markup.substr(0, read);
        leftOut_ = true;
    }
}

HTMLTree::~HTMLTree() = default;

const GumboNode* HTMLTree::root() const { return output_ ? output_->root : nullptr; }

namespace {

// The root element's child of that name: the parser always makes both head and body.
const GumboNode* rootChild(const GumboOutput* output, GumboTag tag) {
    if (!output) return nullptr;
    const GumboVector& children = output->root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        if (html::isHTML(static_cast<const GumboNode*>(children.data[i]), tag))
            return static_cast<const GumboNode*>(children.data[i]);
    return nullptr;
}

}  // namespace

const GumboNode* HTMLTree::head() const { return rootChild(output_, GUMBO_TAG_HEAD); }

const GumboNode* HTMLTree::body() const { return rootChild(output_, GUMBO_TAG_BODY); }

namespace html {

std::string tagName(const GumboNode* node) {
    const GumboElement& element = node->v.element;
    // The name as the tokenizer read it: up to the first HTML blank, "/" or ">". (The
    // parser library's own helper also ends it at a vertical tab, which HTML reads as part
    // of the name, so `<script\v>` would come back as a script.)
    GumboStringPiece original{nullptr, 0};
    if (element.original_tag.length > 1 && element.original_tag.data[0] == '<') {
        const std::string_view tag(element.original_tag.data + 1, element.original_tag.length - 1);
        const std::size_t end = tag.find_first_of("\t\n\f\r />");
        original = {tag.data(), end == std::string_view::npos ? tag.size() : end};
    }
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG && original.length > 0)
        if (const char* adjusted = gumbo_normalize_svg_tagname(&original)) return adjusted;
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    // An unknown name is the mail's own bytes: read as the parser reads them, with a
    // replacement character for each invalid sequence and each NUL.
    std::string name = text::repairUTF8(text::asciiLower(std::string_view(original.data, original.length)));
    std::string out;
    for (const char c : name)
        if (c == '\0') out += "\xEF\xBF\xBD";
        else out += c;
    return out;
}

bool isHTML(const GumboNode* node, GumboTag tag) {
    return node && isElement(node) &&
           node->v.element.tag == tag && node->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

std::optional<std::string_view> attribute(const GumboNode* element, const char* name) {
    const GumboAttribute* found = gumbo_get_attribute(&element->v.element.attributes, name);
    if (!found) return std::nullopt;
    return std::string_view(found->value);
}

const GumboVector* children(const GumboNode* node) {
    switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
            return &node->v.document.children;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            return &node->v.element.children;
        default:
            return nullptr;
    }
}

}  // namespace html

}  // namespace nimbra

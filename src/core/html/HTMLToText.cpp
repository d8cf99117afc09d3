#include <vector>

#include "html/HTMLShown.h"
#include "html/HTMLText.h"
#include "html/HTMLTree.h"
#include "html/PlainTextWriter.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

// Walks the document's body in order, as a browser lays it out, handing each shown text
// to the writer with the line breaks and cell edges its elements make. The walk keeps
// its own stack: a tree nested as deep as a browser builds costs no call depth.
class ShownTextWalk {
public:
    explicit ShownTextWalk(PlainTextWriter& writer) : writer_(writer) {}

    void walk(const GumboNode* body) {
        enter(body, {});
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            if (frame.next == frame.size()) {
                leave(frame);
                stack_.pop_back();
                continue;
            }
            const GumboNode* child = frame.child(frame.next++);
            const Context context = frame.context;
            if (html::isElement(child)) enter(child, context);
            else if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE ||
                     child->type == GUMBO_NODE_CDATA)
                text(child->v.text.text, context);
        }
    }

private:
    struct Context {
        bool keepsLineBreaks = false;
        bool visible = true;         // its visibility, taken on from the elements around it
        bool drawsText = true;      // text directly here is drawn
        bool inDrawingText = false;  // inside a drawing's text element
    };
    struct Frame {
        const GumboNode* element;
        const GumboVector* children;  // all shown, or
        const GumboNode* only;        // the one child shown
        std::size_t next;
        Context context;
        html::Layout layout;

        std::size_t size() const { return children ? children->length : only ? 1 : 0; }
        const GumboNode* child(std::size_t i) const {
            return children ? static_cast<const GumboNode*>(children->data[i]) : only;
        }
    };

    void enter(const GumboNode* element, Context context) {
        if (html::isNeverShown(element)) return;
        const html::Look look = html::lookOf(element);
        if (look.hidden) return;
        const GumboElement& e = element->v.element;
        if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
            if (e.tag == GUMBO_TAG_SVG) context.inDrawingText = false;
            if (html::tagName(element) == "text") context.inDrawingText = true;
        }
        context.drawsText = html::drawsText(element, context.inDrawingText);
        if (look.keepsLineBreaks) context.keepsLineBreaks = *look.keepsLineBreaks;
        if (look.visible) context.visible = *look.visible;
        const bool onlyOne = html::showsOnlyOneChild(element);
        Frame frame{element, onlyOne ? nullptr : html::children(element), onlyOne ? html::onlyShownChild(element) : nullptr,
                    0, context, look.layout};
        edge(frame.layout);
        if (const auto label = html::buttonLabel(element)) text((' ' + *label + ' ').c_str(), context);  // a box of its own
        stack_.push_back(frame);
    }

    void leave(const Frame& frame) {
        if (frame.layout != html::Layout::lineBreak) edge(frame.layout);
    }

    void edge(html::Layout layout) {
        switch (layout) {
            case html::Layout::block:
                writer_.blockEdge();
                break;
            case html::Layout::cell:
                writer_.cellEdge();
                break;
            case html::Layout::lineBreak:
                writer_.lineBreak();
                break;
            case html::Layout::inlineBox:
                break;
        }
    }

    // Source line breaks and tabs are blanks, unless the text keeps its line breaks.
    void text(const char* raw, const Context& context) {
        if (!context.drawsText || !context.visible) return;
        std::string s(raw);
        for (char& c : s) {
            if (c == '\r' || c == '\f' || c == '\t' || (c == '\n' && !context.keepsLineBreaks)) c = ' ';
        }
        writer_.text(s);
    }

    PlainTextWriter& writer_;
    std::vector<Frame> stack_;
};

}  // namespace

std::string htmlToText(std::string_view html) {
    HTMLTree tree(html);
    PlainTextWriter writer(html.size());
    if (const GumboNode* body = tree.body()) ShownTextWalk(writer).walk(body);
    if (tree.leftOut()) {
        writer.blockEdge();
        writer.text(html::leftOutNotice);
    }
    std::string text = std::move(writer).finish();
    // The parser can leave bytes that are no UTF-8 (a numeric reference far past the last
    // code point): they read as the replacement character a browser shows there.
    if (!text::isValidUTF8(text)) text = text::repairUTF8(text);
    return text;
}

}  // namespace nimbra

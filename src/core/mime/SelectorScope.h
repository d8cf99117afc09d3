#pragma once
// A style rule's selector list rewritten so that it matches only inside one element, the
// scope (given as a class selector, ".m-part-2"): each complex selector gets the scope in
// front with a descendant combinator ("p.x a" -> ".m-part-2 p.x a"), and a leading html,
// body or :root (also "html body", "html > body", ":root body") stands for the scope itself
// ("body .a" -> ".m-part-2 .a", "body.c" -> ".m-part-2.c"). Where something else keeps the
// rules to the scope (a shadow root of its own), only that root is rewritten: the rest of
// the selectors stand as written ("p.x a" stays, "body .a" -> ".m-part-2 .a").
//
// The subject of what is kept is the scope or inside it: a sibling combinator right after
// that root ("body ~ p"), :host and "&" drop their complex selector; a list a browser
// cannot read (an empty selector, a stray token, a combinator with nothing before it)
// drops the whole rule, as a browser drops it.
#include <optional>
#include <string>
#include <string_view>

#include "mime/CSSTokenWriter.h"
#include "mime/CSSTokenizer.h"

namespace nimbra {

class SelectorListScoper {
public:
    // `prefixes`: each complex selector gets the scope in front; else only one that begins
    // at the document's root is written for the scope.
    SelectorListScoper(std::string_view text, std::string_view scope, bool prefixes = true)
        : text_(text), scope_(scope), prefixes_(prefixes) {}

    // The prelude's tokens in order. `atTop`: the token stands outside every block the
    // prelude opened (a function's or "["'s own contents are not at the top; its opener is).
    void add(const CSSToken& token, bool atTop);
    // The scoped list, or nothing when the rule is dropped.
    std::optional<std::string> finish();

private:
    enum class TypeSelector { none, universal, html, body, other };
    enum class Pending { none, dot, colon, doubleColon };
    enum class Phase { start, afterRoot, afterBody, streaming };

    // One compound selector: as written, and without its type selector and :root (what
    // goes onto the scope when it stands for the root).
    struct Compound {
        explicit Compound(std::string_view text);
        std::string full;
        std::string rest;
        CSSTokenWriter fullWriter;
        CSSTokenWriter restWriter;
        TypeSelector type = TypeSelector::none;
        bool hasRoot = false;
        bool empty = true;
        char combinator = 0;  // before it: 0 for the first, ' ', '>', '+' or '~'
    };

    void addAtTop(const CSSToken& token);
    void addNested(const CSSToken& token);
    void addSimple(const CSSToken& token);
    void write(const CSSToken& token, bool toRest);
    void endCompound();
    void endComplex();
    std::string scopeWith(std::string_view rest) const;

    std::string_view text_;
    std::string_view scope_;
    bool prefixes_;

    // The list so far.
    std::string list_;
    bool unreadable_ = false;

    // The complex selector being read.
    std::string out_;
    std::string held_;  // the root's own simple selectors, to go onto the scope
    Phase phase_ = Phase::start;
    bool unsafe_ = false;
    bool anyCompound_ = false;
    char combinator_ = 0;  // read since the last compound
    bool sawBlank_ = false;
    Compound compound_{text_};
    Pending pending_ = Pending::none;
    CSSToken pendingTokens_[2];  // the "." or ":" (and second ":") waiting for their name
    bool nestedColon_ = false;   // the last token inside a block was ":"
};

}  // namespace nimbra

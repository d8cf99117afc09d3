/*
 * Rewrites a selector list in one pass over its tokens, without building a tree. Simple selectors
 * gather in compound_, finished compounds go to out_ or held_, and a comma or finish() moves the
 * complex selector into list_. Two flags decide what is lost: unreadable_ is never reset and drops
 * the whole list, while unsafe_ drops the current complex selector and is cleared for the next.
 * Tokens must come in order through add(), with one finish() at the end.
 */
#include "mime/SelectorScope.h"

#include "platform/Text.h"

namespace nimbra {
namespace {

using Type = CSSToken::Type;

std::string lowerName(std::string_view text, const CSSToken& token) {
    return text::asciiLower(cssNameValue(text, token));
}

// Pseudo-classes that reach out of the document's tree into a shadow host.
bool isHostPseudo(const std::string& name) { return name == "host" || name == "host-context"; }

std::string_view combinatorText(char combinator) {
    switch (combinator) {
        case '>': return " > ";
        case '+': return " + ";
        case '~': return " ~ ";
        default: return " ";
    }
}

}  // namespace

SelectorListScoper::Compound::Compound(std::string_view text) : fullWriter(text), restWriter(text) {}

void SelectorListScoper::add(const CSSToken& token, bool atTop) {
    if (unreadable_) return;
    if (CSSTokenWriter::isBroken(text_, token)) {
        unreadable_ = true;
        return;
    }
    if (atTop) addAtTop(token);
    else addNested(token);
}

void SelectorListScoper::addNested(const CSSToken& token) {
    // Inside :is(), :not(), :has(), [...]: written as read, the subject stays where it is.
    if (token.isDelim(text_, '&')) unsafe_ = true;
    // Catches a host pseudo-class inside a function, as in ":not(:host)". White space leaves
    // nestedColon_ as it was, so a blank after the colon does not hide the name.
    if (nestedColon_ && (token.is(Type::ident) || token.is(Type::function)) && isHostPseudo(lowerName(text_, token)))
        unsafe_ = true;
    if (!token.is(Type::whitespace)) nestedColon_ = token.is(Type::colon);
    write(token, true);
}

void SelectorListScoper::addAtTop(const CSSToken& token) {
    nestedColon_ = false;
    if (token.is(Type::comma)) {
        endComplex();
        return;
    }
    if (token.is(Type::whitespace)) {
        if (pending_ != Pending::none) unreadable_ = true;  // ". a", ": hover"
        else if (!compound_.empty) sawBlank_ = true;
        return;
    }
    if (token.isDelim(text_, '>') || token.isDelim(text_, '+') || token.isDelim(text_, '~')) {
        // Refuses "> a" and "a > > b"; in the second, combinator_ still holds the first ">".
        if (pending_ != Pending::none || (compound_.empty && (!anyCompound_ || combinator_ != 0))) {
            unreadable_ = true;  // a combinator with no compound before it
            return;
        }
        // The finished compound took its own combinator at its first token, so combinator_ is free
        // for the one that leads to the next.
        endCompound();
        sawBlank_ = false;
        combinator_ = text_[token.begin];
        return;
    }
    if (sawBlank_) {
        endCompound();
        sawBlank_ = false;
        combinator_ = ' ';
    }
    addSimple(token);
}

void SelectorListScoper::addSimple(const CSSToken& token) {
    if (compound_.empty) {
        compound_.empty = false;
        compound_.combinator = combinator_;
        // Cleared once a compound claims it, so a value left over in endComplex means that nothing
        // followed the combinator, as in "a >".
        combinator_ = 0;
    }
    switch (pending_) {
        case Pending::dot:
            pending_ = Pending::none;
            if (!token.is(Type::ident)) {
                unreadable_ = true;
                return;
            }
            // The dot was held back until its name came, so both are written together.
            write(pendingTokens_[0], true);
            write(token, true);
            return;
        case Pending::colon:
        case Pending::doubleColon: {
            if (token.is(Type::colon) && pending_ == Pending::colon) {
                pending_ = Pending::doubleColon;
                pendingTokens_[1] = token;
                return;
            }
            const bool pseudoClass = pending_ == Pending::colon;
            pending_ = Pending::none;
            if (!token.is(Type::ident) && !token.is(Type::function)) {
                unreadable_ = true;
                return;
            }
            const std::string name = lowerName(text_, token);
            if (pseudoClass && isHostPseudo(name)) unsafe_ = true;
            // :root is the scope's own: it is left out of what goes onto the scope.
            const bool isRoot = pseudoClass && token.is(Type::ident) && name == "root";
            if (isRoot) compound_.hasRoot = true;
            // The colon follows the same choice as its name: ":root:hover" leaves ":hover" in
            // rest, with no stray colon.
            write(pendingTokens_[0], !isRoot);
            if (!pseudoClass) write(pendingTokens_[1], true);
            write(token, !isRoot);
            return;
        }
        case Pending::none: break;
    }
    // compound_.empty is already false by now, so the written text tells whether anything came
    // before.
    const bool first = compound_.full.empty();
    if (token.is(Type::ident) || token.isDelim(text_, '*')) {
        if (!first) {  // a type selector anywhere but first
            unreadable_ = true;
            return;
        }
        if (token.is(Type::ident)) {
            const std::string name = lowerName(text_, token);
            compound_.type = name == "html"   ? TypeSelector::html
                             : name == "body" ? TypeSelector::body
                                              : TypeSelector::other;
        } else {
            compound_.type = TypeSelector::universal;
        }
        // Kept out of rest because a type name cannot follow the scope's class: "body.c" must
        // leave just ".c".
        write(token, false);
        return;
    }
    if (token.isDelim(text_, '.')) {
        pending_ = Pending::dot;
        pendingTokens_[0] = token;
        return;
    }
    if (token.is(Type::colon)) {
        pending_ = Pending::colon;
        pendingTokens_[0] = token;
        return;
    }
    if (token.isDelim(text_, '&')) {  // the parent rule's selector: at the top, the document's root
        unsafe_ = true;
        write(token, true);
        return;
    }
    // For "[" this writes the opener; what stands inside arrives through addNested.
    if (token.is(Type::hash) || token.is(Type::openSquare)) {
        write(token, true);
        return;
    }
    // A namespace bar, a column combinator, a string, a number, a stray bracket, ...
    unreadable_ = true;
}

void SelectorListScoper::write(const CSSToken& token, bool toRest) {
    compound_.fullWriter.write(token, compound_.full);
    if (toRest) compound_.restWriter.write(token, compound_.rest);
}

// Joined as given: " " makes what follows a descendant, while ".c" stays on the scope's own
// element.
std::string SelectorListScoper::scopeWith(std::string_view rest) const {
    std::string scoped(scope_);
    scoped += rest;
    return scoped;
}

// Places the finished compound by phase. A leading root is held back, as a body may follow and
// merge with it: "html.a > body.b p" holds ".a", then ".a.b", and "p" turns that into
// ".m-part-2.a.b p".
void SelectorListScoper::endCompound() {
    if (pending_ != Pending::none) unreadable_ = true;
    if (compound_.empty || unreadable_) {
        compound_ = Compound(text_);
        return;
    }
    anyCompound_ = true;
    const Compound& c = compound_;
    // ":root" with another type, such as "div:root", does not stand for the scope and is written
    // like an ordinary compound.
    const bool rootLike = c.type == TypeSelector::html ||
                          (c.hasRoot && (c.type == TypeSelector::none || c.type == TypeSelector::universal));
    const bool bodyLike = c.type == TypeSelector::body && !c.hasRoot;
    const bool sibling = c.combinator == '+' || c.combinator == '~';
    switch (phase_) {
        case Phase::start:
            if (rootLike || bodyLike) {
                held_ = c.rest;
                phase_ = rootLike ? Phase::afterRoot : Phase::afterBody;
            } else {
                // "p.x" becomes ".m-part-2 p.x" with prefixes_, and stays "p.x" without.
                out_ = prefixes_ ? scopeWith(" ") : std::string();
                out_ += c.full;
                phase_ = Phase::streaming;
            }
            break;
        case Phase::afterRoot:
        case Phase::afterBody:
            // Siblings of the root are siblings of the scope: outside it.
            if (sibling) unsafe_ = true;
            // Only a body below the root merges. After a body this fails, so in "body body" the
            // second is an ordinary descendant.
            if (phase_ == Phase::afterRoot && bodyLike && !sibling) {
                held_ += c.rest;
                phase_ = Phase::afterBody;
                break;
            }
            out_ = scopeWith(held_);
            out_ += combinatorText(c.combinator);
            out_ += c.full;
            phase_ = Phase::streaming;
            break;
        case Phase::streaming:
            out_ += combinatorText(c.combinator);
            out_ += c.full;
            break;
    }
    compound_ = Compound(text_);
}

void SelectorListScoper::endComplex() {
    endCompound();
    // Nothing between two commas, or a combinator with nothing after it.
    if (!anyCompound_ || combinator_ != 0) unreadable_ = true;
    // An unsafe selector is skipped alone: ".a, :host, .b" keeps the first and the last.
    if (!unreadable_ && !unsafe_) {
        // The selector was the root alone, so no later compound has written held_ out: "body.c"
        // becomes ".m-part-2.c" here.
        if (phase_ == Phase::afterRoot || phase_ == Phase::afterBody) out_ = scopeWith(held_);
        if (!list_.empty()) list_ += ", ";
        list_ += out_;
    }
    // Everything that belongs to one complex selector starts afresh; list_ and unreadable_ carry
    // over.
    out_.clear();
    held_.clear();
    phase_ = Phase::start;
    unsafe_ = false;
    anyCompound_ = false;
    combinator_ = 0;
    sawBlank_ = false;
}

std::optional<std::string> SelectorListScoper::finish() {
    // No comma follows the last selector, so it is closed here.
    if (!unreadable_) endComplex();
    // The list is also empty when each selector was unsafe, and then the rule goes as well.
    if (unreadable_ || list_.empty()) return std::nullopt;
    // Moves the list out, so a second call would not give it again.
    return std::move(list_);
}

}  // namespace nimbra

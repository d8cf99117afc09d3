#include "html/HTMLParseBudget.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "html/MarkupTokenizer.h"

namespace nimbra {
namespace {

// A fixed set of element names, looked up at once whatever its size.
class NameSet {
public:
    NameSet(std::initializer_list<std::string_view> names) : names_(names) {}
    bool holds(std::string_view name) const { return names_.count(name) > 0; }

private:
    std::unordered_set<std::string_view> names_;
};

bool isOneOf(std::string_view name, const NameSet& names) { return names.holds(name); }

const NameSet voidElements{"area", "base",  "basefont", "bgsound", "br",   "col",    "embed",
                                             "frame", "hr",   "image",    "img",     "input", "keygen", "link",
                                             "meta",  "param", "source",  "track",   "wbr"};
const NameSet formattingElements{"a",    "b", "big",    "code",   "em", "font", "i",
                                                   "nobr", "s", "small", "strike", "strong", "tt", "u"};
// Where the list of formatting elements a browser rebuilds starts afresh.
const NameSet markerElements{"applet", "caption", "marquee", "object", "td", "th", "template"};
// Where a search for an element in scope stops.
const NameSet scopeBoundaries{"applet", "caption", "html",   "table",
                                                "td",     "th",      "marquee", "object", "template"};
// The same in a drawing or a formula: the places where HTML is read again.
const NameSet foreignBoundaries{"mi", "mo", "mn", "ms", "mtext", "annotation-xml",
                                                  "foreignobject", "desc", "title"};
// Where a formula holds text that is read as HTML, but for these two of its own.
const NameSet mathTextPlaces{"mi", "mo", "mn", "ms", "mtext"};
// Elements the tree builder treats apart: searches for an element stop at them.
const NameSet specialElements{
    "address", "applet",   "area",     "article", "aside",    "base",    "basefont", "bgsound", "blockquote",
    "body",    "br",       "button",   "caption", "center",   "col",     "colgroup", "dd",      "details",
    "dir",     "div",      "dl",       "dt",      "embed",    "fieldset", "figcaption", "figure", "footer",
    "form",    "frame",    "frameset", "h1",      "h2",       "h3",      "h4",       "h5",      "h6",
    "head",    "header",   "hgroup",   "hr",      "html",     "iframe",  "img",      "input",   "keygen",
    "li",      "link",     "listing",  "main",    "marquee",  "menu",    "meta",     "nav",     "noembed",
    "noframes", "noscript", "object",  "ol",      "p",        "param",   "plaintext", "pre",    "script",
    "search",  "section",  "select",   "source",  "style",    "summary", "table",    "tbody",   "td",
    "template", "textarea", "tfoot",   "th",      "thead",    "title",   "tr",       "track",   "ul",
    "wbr",     "xmp"};
// Start tags that close an open paragraph (a table does only outside quirks mode, which
// most mail is read in).
const NameSet closesParagraph{
    "address", "article", "aside",  "blockquote", "center", "details", "dialog", "dir",     "div",
    "dl",      "fieldset", "figcaption", "figure", "footer", "form",   "h1",     "h2",      "h3",
    "h4",      "h5",      "h6",     "header",     "hgroup", "hr",      "li",     "listing", "main",
    "menu",    "nav",     "ol",     "p",          "plaintext", "pre",  "search", "section", "summary",
    "ul",      "dd",      "dt",     "xmp"};
const NameSet headings{"h1", "h2", "h3", "h4", "h5", "h6"};
// Start tags that end a drawing or a formula and are read as HTML.
const NameSet breakoutElements{
    "b",  "big",  "blockquote", "body", "br",   "center", "code",    "dd",    "div", "dl",   "dt", "em",
    "embed", "h1", "h2",        "h3",   "h4",   "h5",     "h6",      "head",  "hr",  "i",    "img", "li",
    "listing", "menu", "meta",  "nobr", "ol",   "p",      "pre",     "ruby",  "s",   "small", "span",
    "strong", "strike", "sub",  "sup",  "table", "tt",    "u",       "ul",    "var"};
// Table parts that the tree builder ignores outside a table.
const NameSet tableParts{"caption", "col", "colgroup", "tbody", "td", "tfoot", "th", "thead", "tr"};
// Start tags that merge into the elements the tree already has.
const NameSet mergedElements{"html", "head", "body"};

// A search for a tag the tree builder may close looks this far down the model, and takes
// it as open further down: counting more open elements than the tree holds is safe.
constexpr std::size_t searchWindow = 64;
// The formatting elements the model holds past the last marker, to find the ones an end
// tag closes; past this it only counts them, so that the work of looking through all the
// tree builder keeps is weighed whole.
constexpr std::size_t mostFormattingEntries = 256;
// The work a part may cost the tree builder, in steps of about a nanosecond: per byte of
// the part, beside a base for the smallest parts. A tag's look through the open elements
// compares each with a set of names, and copying a formatting element to rebuild it costs
// as much; a character's look for the last formatting element compares pointers. Mail as
// it is written costs a few dozen steps per byte, reports of layout tables nested a
// hundred deep a hundred; the quadratic shapes pass the budget some thousands of elements
// deep, in a fraction of a second for each megabyte.
constexpr std::size_t stepsPerByte = 128;
constexpr std::size_t baseSteps = std::size_t{1} << 25;
constexpr std::size_t stepsPerTagLook = 8;
constexpr std::size_t stepsPerCopy = 32;
constexpr std::size_t stepsPerAttributePair = 4;
constexpr std::size_t bytesPerRepeatStep = 64;

class OpenElements {
public:
    struct Entry {
        std::string name;
        bool foreign = false;      // in a drawing or a formula
        bool integration = false;  // a place in one where HTML is read again
        std::size_t scope = 0;     // 1 + index of the nearest scope boundary at or below, 0 for none
        std::size_t button = 0;    // the same for button scope
        std::size_t list = 0;      // for list item scope
        std::size_t table = 0;     // for table scope
        std::size_t special = 0;   // for the nearest special element
        std::size_t html = 0;      // for the nearest element that is HTML, not foreign
    };

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const Entry& entry(std::size_t index) const { return entries_[index]; }
    const Entry& top() const { return entries_.back(); }

    // Whether what follows is read in a drawing or a formula.
    bool inForeignContent() const { return !empty() && top().foreign && !top().integration; }

    std::optional<std::size_t> topmost(const std::string& name) const {
        auto found = where_.find(name);
        if (found == where_.end() || found->second.empty()) return std::nullopt;
        return found->second.back();
    }

    // The topmost `name` when no boundary of the kind stands above it.
    std::optional<std::size_t> inScope(const std::string& name, std::size_t Entry::*kind) const {
        auto at = topmost(name);
        if (!at || empty() || *at + 1 < top().*kind) return std::nullopt;
        return at;
    }

    void push(std::string name, bool foreign, bool integration) {
        const std::size_t index = entries_.size();
        Entry entry;
        entry.name = std::move(name);
        entry.foreign = foreign;
        entry.integration = integration;
        const Entry* below = entries_.empty() ? nullptr : &entries_.back();
        auto mark = [&](std::size_t Entry::*kind, bool here) { entry.*kind = here ? index + 1 : below ? below->*kind : 0; };
        const bool boundary = foreign ? isOneOf(entry.name, foreignBoundaries) : isOneOf(entry.name, scopeBoundaries);
        mark(&Entry::scope, boundary);
        mark(&Entry::button, boundary || (!foreign && entry.name == "button"));
        mark(&Entry::list, boundary || (!foreign && (entry.name == "ol" || entry.name == "ul")));
        mark(&Entry::table,
             !foreign && (entry.name == "html" || entry.name == "table" || entry.name == "template"));
        mark(&Entry::special, foreign ? isOneOf(entry.name, foreignBoundaries) : isOneOf(entry.name, specialElements));
        mark(&Entry::html, !foreign);
        if (!foreign && isOneOf(entry.name, formattingElements)) ++formatting_;
        if (!foreign && isOneOf(entry.name, markerElements)) {
            formattingBelow_.push_back(formatting_);
            formatting_ = 0;
        }
        where_[entry.name].push_back(index);
        entries_.push_back(std::move(entry));
    }

    void pop() {
        const Entry& top = entries_.back();
        if (!top.foreign && isOneOf(top.name, formattingElements) && formatting_ > 0) --formatting_;
        if (!top.foreign && isOneOf(top.name, markerElements) && !formattingBelow_.empty()) {
            formatting_ = formattingBelow_.back();
            formattingBelow_.pop_back();
        }
        where_[entries_.back().name].pop_back();
        entries_.pop_back();
    }

    // The formatting elements open since the last marker element (a cell, a caption...).
    std::size_t formatting() const { return formatting_; }
    // How far a look for an element in scope goes: down to the nearest boundary.
    std::size_t scopeReach() const { return empty() ? 0 : size() - top().scope; }

    // The topmost element named `name` within the search window, stopping at an element
    // `stops` names; none when it is not found there.
    template <typename Stops>
    std::optional<std::size_t> nearby(std::string_view name, Stops stops) const {
        for (std::size_t k = 0; k < entries_.size() && k < searchWindow; ++k) {
            const Entry& entry = entries_[entries_.size() - 1 - k];
            if (!entry.foreign && entry.name == name) return entries_.size() - 1 - k;
            if (stops(entry)) return std::nullopt;
        }
        return std::nullopt;
    }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::vector<std::size_t>> where_;
    std::size_t formatting_ = 0;
    std::vector<std::size_t> formattingBelow_;  // the count before each marker element open
};

bool isSpecial(const OpenElements::Entry& entry) {
    return entry.foreign ? isOneOf(entry.name, foreignBoundaries) : isOneOf(entry.name, specialElements);
}

// The formatting elements a browser keeps to rebuild in each new block: one per start tag
// since the last marker, three at most of one same tag.
class FormattingList {
public:
    // Those kept since the last marker, with those the model let go past its own limit.
    std::size_t size() const { return entries_.size() - lastMarker() + dropped_; }

    void add(std::string_view tag) {
        const std::size_t marker = lastMarker();
        std::size_t same = 0, earliest = entries_.size();
        for (std::size_t k = entries_.size(); k > marker; --k)
            if (entries_[k - 1] == tag) {
                ++same;
                earliest = k - 1;
            }
        if (same >= 3) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(earliest));
        else if (entries_.size() - marker >= mostFormattingEntries) {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(marker));
            ++dropped_;
        }
        entries_.emplace_back(tag);
    }
    // Its own end tag takes the most recent one of its name out.
    void close(std::string_view name) {
        for (std::size_t k = entries_.size(); k > lastMarker(); --k)
            if (nameOf(entries_[k - 1]) == name) {
                entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(k - 1));
                return;
            }
    }
    void pushMarker() {
        markers_.push_back(entries_.size());
        droppedBelow_.push_back(dropped_);
        dropped_ = 0;
    }
    void clearToMarker() {
        if (markers_.empty()) return;
        entries_.resize(markers_.back());
        markers_.pop_back();
        dropped_ = droppedBelow_.back();
        droppedBelow_.pop_back();
    }

private:
    std::size_t lastMarker() const { return markers_.empty() ? 0 : markers_.back(); }
    static std::string_view nameOf(std::string_view tag) {
        std::size_t end = 1;
        while (end < tag.size() && tag[end] != ' ' && tag[end] != '\t' && tag[end] != '\n' && tag[end] != '\r' &&
               tag[end] != '\f' && tag[end] != '/' && tag[end] != '>')
            ++end;
        return tag.substr(1, end - 1);
    }

    std::vector<std::string> entries_;  // the start tags as written, names lower-cased
    std::vector<std::size_t> markers_;
    std::size_t dropped_ = 0;
    std::vector<std::size_t> droppedBelow_;  // the count before each marker
};

class Meter {
public:
    explicit Meter(std::string_view html)
        : html_(html), tokens_(html, MarkupTokenizer::Scripting::off), budget_(stepsPerByte * html.size() + baseSteps) {}

    std::optional<std::size_t> run() && {
        while (auto token = tokens_.next()) {
            charge(*token);
            if (steps_ > budget_) return token->begin;
            const bool tag = token->kind == MarkupToken::Kind::startTag || token->kind == MarkupToken::Kind::endTag;
            // A tag the markup ends inside is no tag to the tree builder.
            if (!tag || !token->finished) continue;
            if (token->kind == MarkupToken::Kind::startTag) startTag(*token);
            else endTag(*token);
        }
        return std::nullopt;
    }

private:
    // The tree builder's work for one token, at most: for a tag, its looks for elements in
    // scope, down to the nearest boundary, and through the formatting elements; each of its
    // attributes checked against those before it. While formatting elements are kept, the
    // last is looked for among the open elements before each character and tag, from the
    // bottom; those closed since are rebuilt before text, each looked for and copied.
    void charge(const MarkupToken& token) {
        const std::size_t length = token.end - token.begin;
        const bool kept = formatting_.size() > 0;
        const std::size_t closed = formatting_.size() > open_.formatting() ? formatting_.size() - open_.formatting() : 0;
        switch (token.kind) {
            case MarkupToken::Kind::startTag:
            case MarkupToken::Kind::endTag:
                steps_ += length + stepsPerTagLook * (open_.scopeReach() + formatting_.size()) +
                          (kept ? open_.size() / 2 : 0) + stepsPerAttributePair * attributeChecks(token);
                break;
            case MarkupToken::Kind::text:
                steps_ += (kept ? length * (open_.size() + 2) / 2 : length) +
                          stepsPerCopy * closed * (open_.size() + closed);
                break;
            default:
                steps_ += length;
        }
    }

    // Each attribute is checked against those the tag already holds; a repeated name is
    // dropped, but the parser's check then reads back over the tag's text so far, so each
    // repeat costs in proportion to the tag's length.
    std::size_t attributeChecks(const MarkupToken& token) const {
        const std::size_t n = token.attributes;
        if (n <= 64) return n * n / 2;
        // The least the checks cost, whatever the names (each attribute takes two bytes at
        // least): a tag past the budget by that is not read for its names.
        const std::size_t least = n * n / 32;
        if (steps_ + least > budget_) return least;
        const std::string_view tag = html_.substr(token.begin, token.end - token.begin);
        const std::vector<std::string> names = MarkupTokenizer::attributeNames(tag);
        const std::unordered_set<std::string_view> distinct(names.begin(), names.end());
        return token.attributes * distinct.size() / 2 + (names.size() - distinct.size()) * tag.size() / bytesPerRepeatStep;
    }

    bool inSelect() const {
        const auto select = open_.topmost("select");
        const auto templ = open_.topmost("template");
        return select && (!templ || *select > *templ);
    }

    void startTag(const MarkupToken& token) {
        const std::string& name = token.name;
        const std::string_view bytes = html_.substr(token.begin, token.end - token.begin);
        const bool selfClosing = bytes.ends_with("/>");
        bool foreign = open_.inForeignContent() ||
                       ((name == "mglyph" || name == "malignmark") && !open_.empty() && open_.top().foreign &&
                        isOneOf(open_.top().name, mathTextPlaces));
        if (foreign && (isOneOf(name, breakoutElements) || (name == "font" && isBreakoutFont(bytes)))) {
            while (open_.inForeignContent()) popOne();
            foreign = false;
        }
        if (foreign) {
            tokens_.readAsMarkup();  // no raw text in a drawing or a formula
                        if (!selfClosing) pushWithin(token, name, true);
            return;
        }
        if (inSelect()) {
            readInSelect(token);
            return;
        }
        if (open_.topmost("frameset")) {
            if (name != "noframes") tokens_.readAsMarkup();  // a frameset takes nothing else
            if (name == "frameset") pushWithin(token, name, false);
            return;
        }
        if (isOneOf(name, mergedElements)) return;
        if (isOneOf(name, tableParts) && !open_.topmost("table")) return;  // ignored outside a table
                closeImplied(name);
        if (isOneOf(name, formattingElements)) formatting_.add(lowerName(bytes, name));
        if (name == "svg" || name == "math") {
            if (!selfClosing) pushWithin(token, name, true);
            return;
        }
        if (isOneOf(name, voidElements)) return;
        pushWithin(token, name, false);
        if (isOneOf(name, markerElements)) formatting_.pushMarker();
    }

    // In a list of options only these tags do anything; the others are ignored, their
    // content read as markup.
    void readInSelect(const MarkupToken& token) {
        const std::string& name = token.name;
        if (name == "option" || name == "optgroup") {
            if (open_.top().name == "option") popOne();
            if (name == "optgroup" && open_.top().name == "optgroup") popOne();
                        pushWithin(token, name, false);
        } else if (name == "select" || name == "input" || name == "keygen" || name == "textarea") {
            popTo(*open_.topmost("select"));
            if (name == "textarea") {
                                pushWithin(token, name, false);
            } else if (name == "select") {
                tokens_.readAsMarkup();
            }
        } else if (name == "script" || name == "template") {
                        pushWithin(token, name, false);
        } else {
            tokens_.readAsMarkup();
        }
    }

    void pushWithin(const MarkupToken& token, const std::string& name, bool foreign) {
        bool integration = false;
        if (foreign) {
            integration = isOneOf(name, foreignBoundaries) &&
                          (name != "annotation-xml" || holdsHTML(html_.substr(token.begin, token.end - token.begin)));
            // A drawing's title and desc are read as HTML only in a drawing.
            if ((name == "title" || name == "desc") && open_.topmost("math") && !open_.topmost("svg")) integration = false;
        }
        open_.push(name, foreign, integration);
    }

    // What a start tag closes of what is open before it opens.
    void closeImplied(const std::string& name) {
        if (isOneOf(name, closesParagraph))
            if (auto p = open_.inScope("p", &OpenElements::Entry::button)) popTo(*p);
        const auto stopsAtSpecial = [](const OpenElements::Entry& e) {
            return isSpecial(e) && e.name != "address" && e.name != "div" && e.name != "p";
        };
        if (name == "li") {
            if (auto li = open_.nearby("li", stopsAtSpecial)) popTo(*li);
        } else if (name == "dd" || name == "dt") {
            auto dd = open_.nearby("dd", stopsAtSpecial), dt = open_.nearby("dt", stopsAtSpecial);
            if (dd || dt) popTo(std::max(dd.value_or(0), dt.value_or(0)));
        } else if (isOneOf(name, headings)) {
            if (!open_.empty() && isOneOf(open_.top().name, headings)) popOne();
        } else if (name == "option" || name == "optgroup") {
            if (!open_.empty() && open_.top().name == "option") popOne();
        } else if (name == "a" || name == "nobr") {
            formatting_.close(name);
            closeFormatting(name);
        } else if (name == "button") {
            if (auto same = open_.inScope(name, &OpenElements::Entry::scope)) popTo(*same);
        } else if (name == "tr") {
            if (auto tr = open_.inScope("tr", &OpenElements::Entry::table)) popTo(*tr);
            impliedSection();
        } else if (name == "td" || name == "th") {
            closeCell();
            impliedSection();
            if (isSection(open_.top().name)) open_.push("tr", false, false);
        } else if (name == "tbody" || name == "thead" || name == "tfoot" || name == "caption" || name == "colgroup") {
            for (const char* section : {"tbody", "thead", "tfoot"})
                if (auto at = open_.inScope(section, &OpenElements::Entry::table)) popTo(*at);
        } else if (name == "table") {
            // A table in a table (not in one of its cells) ends the one before.
            const auto table = open_.topmost("table");
            const std::size_t cell = std::max({open_.topmost("td").value_or(0), open_.topmost("th").value_or(0),
                                               open_.topmost("caption").value_or(0)});
            if (table && *table >= cell) popTo(*table);
        }
    }

    static bool isSection(const std::string& name) { return name == "tbody" || name == "thead" || name == "tfoot"; }

    // A row or cell straight in a table gets the table's body around it, as the tree does.
    void impliedSection() {
        if (!open_.empty() && open_.top().name == "table" && !open_.top().foreign) open_.push("tbody", false, false);
    }

    void closeCell() {
        auto td = open_.inScope("td", &OpenElements::Entry::table);
        auto th = open_.inScope("th", &OpenElements::Entry::table);
        if (td || th) popTo(std::max(td.value_or(0), th.value_or(0)));
    }

    void endTag(const MarkupToken& token) {
        const std::string& name = token.name;
        if (open_.empty()) return;
        // In a drawing or a formula: its own element, when nothing HTML stands above it.
        if (open_.top().foreign) {
            if (auto at = open_.topmost(name); at && *at + 1 >= open_.top().html) {
                popTo(*at);
                return;
            }
        }
        if (name == "p") {
            if (auto p = open_.inScope("p", &OpenElements::Entry::button)) popTo(*p);
        } else if (name == "li") {
            if (auto li = open_.inScope("li", &OpenElements::Entry::list)) popTo(*li);
        } else if (isOneOf(name, headings)) {
            std::optional<std::size_t> topmost;
            for (std::string_view h : {"h1", "h2", "h3", "h4", "h5", "h6"})
                if (auto at = open_.inScope(std::string(h), &OpenElements::Entry::scope)) topmost = std::max(topmost.value_or(0), *at);
            if (topmost) popTo(*topmost);
        } else if (name == "td" || name == "th") {
            if (auto cell = open_.inScope(name, &OpenElements::Entry::table)) popTo(*cell);
        } else if (isOneOf(name, tableParts) || name == "table") {
            if (auto at = open_.inScope(name, &OpenElements::Entry::table)) popTo(*at);
        } else if (name == "select") {
            // Only options may stand above it.
            std::size_t at = open_.size();
            while (at > 0 && at + searchWindow > open_.size() &&
                   (open_.entry(at - 1).name == "option" || open_.entry(at - 1).name == "optgroup"))
                --at;
            if (at > 0 && open_.entry(at - 1).name == "select") popTo(at - 1);
        } else if (isOneOf(name, formattingElements)) {
            formatting_.close(name);
            closeFormatting(name);
        } else if (name == "body" || name == "html" || name == "br" || name == "form") {
            // Nothing the model needs: the body's end leaves the elements open, a form's
            // end takes one element out (the model keeps it: more is safe).
        } else if (isOneOf(name, specialElements) || isOneOf(name, markerElements)) {
            if (auto at = open_.inScope(name, &OpenElements::Entry::scope)) popTo(*at);
        } else if (auto at = open_.topmost(name); at && *at + 1 >= open_.top().special) {
            popTo(*at);
        }
    }

    // A formatting element closes with what stands above it only when no block was opened
    // inside it; a misnested one leaves such blocks open (the model then keeps it too).
    void closeFormatting(const std::string& name) {
        if (auto at = open_.inScope(name, &OpenElements::Entry::scope); at && *at + 1 >= open_.top().special)
            popTo(*at);
    }

    // Pops the element at `index` and all above it; a closing marker element takes the
    // formatting elements opened inside it out of the list.
    void popTo(std::size_t index) {
        while (open_.size() > index) popOne();
    }
    void popOne() {
        if (!open_.top().foreign && isOneOf(open_.top().name, markerElements)) formatting_.clearToMarker();
        open_.pop();
    }

    // A font with a colour, face or size ends a drawing; one without stays in it.
    static bool isBreakoutFont(std::string_view bytes) {
        for (const std::string& attribute : MarkupTokenizer::attributeNames(bytes))
            if (attribute == "color" || attribute == "face" || attribute == "size") return true;
        return false;
    }

    // A formula's annotation read as HTML: its encoding says so.
    static bool holdsHTML(std::string_view bytes) {
        std::string lower(bytes);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        return lower.find("text/html") != std::string::npos || lower.find("application/xhtml+xml") != std::string::npos;
    }

    // A formatting tag as the list compares it: its name lower-cased, its attributes as written.
    static std::string lowerName(std::string_view bytes, const std::string& name) {
        std::string tag(bytes);
        std::copy(name.begin(), name.end(), tag.begin() + 1);
        return tag;
    }

    std::string_view html_;
    MarkupTokenizer tokens_;
    OpenElements open_;
    FormattingList formatting_;
    const std::size_t budget_;
    std::size_t steps_ = 0;
};

}  // namespace

std::optional<std::size_t> HTMLParseBudget::cut(std::string_view html) { return Meter(html).run(); }

}  // namespace nimbra

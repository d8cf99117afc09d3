#include "reader/InlineMarkdown.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/Text.h"
#include "reader/LinkedText.h"

namespace nimbra::app::reader::InlineMarkdown {

namespace {

constexpr auto npos = std::string_view::npos;

bool isASCIIPunctuation(char32_t c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool isPunctuation(char32_t c) {
    if (c < 0x80) return isASCIIPunctuation(c);
    // General punctuation and the common symbol blocks count as punctuation for flanking.
    return (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || c == 0x00A1 || c == 0x00BF ||
           c == 0x00AB || c == 0x00BB;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Escaped text whose blanks survive HTML: a blank after a blank or at a line start
// becomes a no-break space; line breaks become <br>.
void appendEscaped(std::string& out, std::string_view text, bool& afterBlank) {
    for (char c : text) {
        if (c == '\n') {
            out += "<br>";
            afterBlank = true;
            continue;
        }
        if (c == ' ') {
            out += afterBlank ? "&nbsp;" : " ";
            afterBlank = true;
            continue;
        }
        afterBlank = false;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
}

// Where the parser finds what it looks ahead for: the end of a code span, of an autolink,
// of a link's text, target and title. Each table is made by one pass over the text the
// first time it is asked for, so that a text of many openers without their end (an
// unmatched "[" or "`" repeated) is read once, not once from every opener.
class Lookahead {
public:
    explicit Lookahead(std::string_view s) : s_(s) {}

    // The first `c` (">", a quote) at or after `from` and before `to`; npos when none.
    std::size_t next(char c, std::size_t from, std::size_t to) {
        auto& places = c == '>' ? greater_ : c == '"' ? doubleQuotes_ : singleQuotes_;
        if (!places) places = positionsOf([c](char x) { return x == c; });
        return firstFrom(*places, from, to);
    }

    // The first run of exactly `length` backticks that starts at or after `from` and
    // before `to`; npos when none.
    std::size_t backtickRun(std::size_t length, std::size_t from, std::size_t to) {
        if (!backtickRuns_) {
            backtickRuns_.emplace();
            for (std::size_t at = s_.find('`'); at != npos; at = s_.find('`', at)) {
                std::size_t end = at;
                while (end < s_.size() && s_[end] == '`') ++end;
                (*backtickRuns_)[end - at].push_back(at);
                at = end;
            }
        }
        const auto runs = backtickRuns_->find(length);
        return runs == backtickRuns_->end() ? npos : firstFrom(runs->second, from, to);
    }

    // The "]" that closes the "[" at `open`, brackets nesting and a backslash passing
    // over the character after it; npos when none does.
    std::size_t closingBracket(std::size_t open) {
        if (!brackets_) {
            brackets_.emplace();
            std::vector<std::size_t> opened;
            for (std::size_t at = 0; at < s_.size(); ++at) {
                if (s_[at] == '\\') {
                    ++at;
                } else if (s_[at] == '[') {
                    opened.push_back(at);
                } else if (s_[at] == ']' && !opened.empty()) {
                    brackets_->emplace_back(opened.back(), at);
                    opened.pop_back();
                }
            }
            std::sort(brackets_->begin(), brackets_->end());
        }
        const auto found = std::lower_bound(brackets_->begin(), brackets_->end(), std::pair(open, std::size_t(0)));
        return found != brackets_->end() && found->first == open ? found->second : npos;
    }

    // The first place at or after `at` that is no space or tab.
    std::size_t afterBlanks(std::size_t at) {
        if (!blankRuns_) {
            blankRuns_.emplace();
            for (std::size_t i = 0; i < s_.size(); ++i) {
                if (!isBlank(s_[i])) continue;
                const std::size_t start = i;
                while (i < s_.size() && isBlank(s_[i])) ++i;
                blankRuns_->emplace_back(start, i);
            }
        }
        auto run = std::upper_bound(blankRuns_->begin(), blankRuns_->end(), std::pair(at, npos));
        if (run == blankRuns_->begin()) return at;
        --run;
        return at < run->second ? run->second : at;
    }

    // Where a link target written without angle brackets, starting at `at`, ends: at a
    // blank or line break, or at a ")" that no "(" of the target opened.
    std::size_t targetEnd(std::size_t at) {
        if (!targetBreaks_) targetBreaks_ = positionsOf([](char x) { return x == ' ' || x == '\n' || x == '\t'; });
        if (!parens_) {
            // The depth of brackets before each "(" and ")", and the ")"s by the depth
            // before them: the first ")" at the depth of `at` is the one that closes
            // what `at` stands in.
            parens_.emplace();
            long depth = 0;
            for (std::size_t i = 0; i < s_.size(); ++i) {
                if (s_[i] != '(' && s_[i] != ')') continue;
                parens_->places.push_back(i);
                parens_->depths.push_back(depth);
                if (s_[i] == ')') parens_->closersAt[depth].push_back(i);
                depth += s_[i] == '(' ? 1 : -1;
            }
            parens_->finalDepth = depth;
        }
        const auto& p = *parens_;
        const auto after = std::lower_bound(p.places.begin(), p.places.end(), at);
        const long depth = after == p.places.end() ? p.finalDepth : p.depths[std::size_t(after - p.places.begin())];
        std::size_t end = firstFrom(*targetBreaks_, at, s_.size());
        if (const auto closers = p.closersAt.find(depth); closers != p.closersAt.end())
            end = std::min(end, firstFrom(closers->second, at, s_.size()));
        return std::min(end, s_.size());
    }

private:
    struct Parens {
        std::vector<std::size_t> places;
        std::vector<long> depths;
        std::unordered_map<long, std::vector<std::size_t>> closersAt;
        long finalDepth = 0;
    };

    template <typename Is>
    std::vector<std::size_t> positionsOf(Is is) const {
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < s_.size(); ++i)
            if (is(s_[i])) places.push_back(i);
        return places;
    }

    static std::size_t firstFrom(const std::vector<std::size_t>& places, std::size_t from, std::size_t to) {
        const auto found = std::lower_bound(places.begin(), places.end(), from);
        return found != places.end() && *found < to ? *found : npos;
    }

    std::string_view s_;
    std::optional<std::vector<std::size_t>> greater_, doubleQuotes_, singleQuotes_, targetBreaks_;
    std::optional<std::unordered_map<std::size_t, std::vector<std::size_t>>> backtickRuns_;
    std::optional<std::vector<std::pair<std::size_t, std::size_t>>> brackets_, blankRuns_;
    std::optional<Parens> parens_;
};

// A piece of the parsed text: plain text, finished markup, or a run of delimiters with
// the tags that pairing put around what is left of it. Tags are kept as their letters
// (b, i, s): a text of many short pieces makes many nodes.
struct Node {
    enum class Kind : std::uint8_t { text, markup, delimiter };
    Kind kind = Kind::text;
    char ch = 0;
    bool canOpen = false;
    bool canClose = false;
    int count = 0;
    int original = 0;
    // Text: its source, unescaped. Markup: its HTML. Delimiter: the tags it closes, in order.
    std::string content;
    std::string opens;  // delimiter: the tags it opens, innermost first
};

void appendTags(std::string& out, char letter, bool closing) {
    out += closing ? "</" : "<";
    out += letter;
    out += '>';
}

// Parses the text from `from` to `to` of the whole. A link's text is parsed on its own,
// without links: an anchor inside an anchor is no HTML, and link texts nested in each
// other would be parsed again at every depth.
class Parser {
public:
    Parser(std::string_view whole, std::size_t from, std::size_t to, Lookahead& look, bool links)
        : s_(whole), from_(from), to_(to), look_(look), links_(links) {}

    std::string run() {
        parse();
        processEmphasis();
        std::string out;
        out.reserve(to_ - from_);
        bool afterBlank = true;
        for (auto& n : nodes_) {
            switch (n.kind) {
                case Node::Kind::text: appendEscaped(out, n.content, afterBlank); break;
                case Node::Kind::markup:
                    out += n.content;
                    afterBlank = false;
                    break;
                case Node::Kind::delimiter:
                    for (char letter : n.content) appendTags(out, letter, true);
                    appendEscaped(out, std::string(static_cast<std::size_t>(n.count), n.ch), afterBlank);
                    for (auto letter = n.opens.rbegin(); letter != n.opens.rend(); ++letter) appendTags(out, *letter, false);
                    break;
            }
        }
        return out;
    }

private:
    std::string_view s_;
    std::size_t from_, to_;
    Lookahead& look_;
    bool links_;
    std::vector<Node> nodes_;
    std::string pending_;

    void flush() {
        if (pending_.empty()) return;
        Node n;
        n.content = std::move(pending_);
        nodes_.push_back(std::move(n));
        pending_.clear();
    }

    void addMarkup(std::string html) {
        flush();
        Node n;
        n.kind = Node::Kind::markup;
        n.content = std::move(html);
        nodes_.push_back(std::move(n));
    }

    char32_t charBefore(std::size_t i) const {
        if (i == from_) return U' ';
        std::size_t j = i - 1;
        while (j > from_ && (static_cast<unsigned char>(s_[j]) & 0xC0) == 0x80) --j;
        const auto u = text::toUTF32(s_.substr(j, i - j));
        return u.empty() ? U' ' : u[0];
    }

    char32_t charAt(std::size_t i) const {
        if (i >= to_) return U' ';
        std::size_t j = i + 1;
        while (j < to_ && (static_cast<unsigned char>(s_[j]) & 0xC0) == 0x80) ++j;
        const auto u = text::toUTF32(s_.substr(i, j - i));
        return u.empty() ? U' ' : u[0];
    }

    void parse() {
        // Every node but text starts at one of these characters, and text lies between.
        const auto marks = std::count_if(s_.begin() + from_, s_.begin() + to_, [](char c) {
            return c == '`' || c == '<' || c == '[' || c == '*' || c == '_' || c == '~';
        });
        nodes_.reserve(2 * static_cast<std::size_t>(marks) + 1);
        std::size_t i = from_;
        while (i < to_) {
            const char c = s_[i];
            if (c == '\\' && i + 1 < to_ && isASCIIPunctuation(static_cast<unsigned char>(s_[i + 1]))) {
                pending_ += s_[i + 1];
                i += 2;
            } else if (c == '`') {
                i = codeSpan(i);
            } else if (c == '<') {
                i = autolink(i);
            } else if (c == '[' && links_) {
                i = link(i);
            } else if (c == '*' || c == '_' || c == '~') {
                i = delimiterRun(i);
            } else {
                pending_ += c;
                ++i;
            }
        }
        flush();
    }

    // A run of backticks up to the next run of the same length.
    std::size_t codeSpan(std::size_t i) {
        std::size_t n = 0;
        while (i + n < to_ && s_[i + n] == '`') ++n;
        const std::size_t found = look_.backtickRun(n, i + n, to_);
        if (found == npos) {
            pending_ += std::string(n, '`');
            return i + n;
        }
        std::string code(s_.substr(i + n, found - i - n));
        for (auto& ch : code)
            if (ch == '\n') ch = ' ';
        if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' && code.find_first_not_of(' ') != std::string::npos)
            code = code.substr(1, code.size() - 2);
        std::string html = "<code>";
        bool afterBlank = false;
        appendEscaped(html, code, afterBlank);
        html += "</code>";
        addMarkup(std::move(html));
        return found + n;
    }

    std::size_t autolink(std::size_t i) {
        const auto close = look_.next('>', i + 1, to_);
        if (close != npos) {
            const std::string_view inner = s_.substr(i + 1, close - i - 1);
            const bool spaced = inner.find_first_of(" \t\n<") != std::string_view::npos;
            if (!spaced && !inner.empty()) {
                std::string url;
                const auto colon = inner.find(':');
                if (colon != std::string_view::npos && colon >= 2) url = std::string(inner);
                else if (inner.find('@') != std::string_view::npos && colon == std::string_view::npos)
                    url = "mailto:" + std::string(inner);
                if (!url.empty()) {
                    addMarkup(anchor(url, escapeHTML(inner)));
                    return close + 1;
                }
            }
        }
        pending_ += '<';
        return i + 1;
    }

    static std::string anchor(const std::string& url, const std::string& innerHTML) {
        if (!isOpenableURL(url)) return innerHTML;
        return "<a href=\"" + escapeHTML(url) + "\">" + innerHTML + "</a>";
    }

    std::size_t notALink(std::size_t i) {
        pending_ += '[';
        return i + 1;
    }

    // [text](target "title"): the text is parsed on its own; brackets nest.
    std::size_t link(std::size_t i) {
        const std::size_t j = look_.closingBracket(i);
        if (j == npos || j >= to_ || j + 1 >= to_ || s_[j + 1] != '(') return notALink(i);
        std::size_t k = look_.afterBlanks(j + 2);
        // Copied only once the link is whole: a target may run to the end of the text.
        std::string_view target;
        if (k < to_ && s_[k] == '<') {
            const auto end = look_.next('>', k, to_);
            if (end == npos) return notALink(i);
            target = s_.substr(k + 1, end - k - 1);
            k = end + 1;
        } else {
            const std::size_t start = k;
            k = std::min(look_.targetEnd(k), to_);
            target = s_.substr(start, k - start);
        }
        k = look_.afterBlanks(k);
        if (k < to_ && (s_[k] == '"' || s_[k] == '\'')) {
            const auto end = look_.next(s_[k], k + 1, to_);
            if (end == npos) return notALink(i);
            k = look_.afterBlanks(end + 1);
        }
        if (k >= to_ || s_[k] != ')') return notALink(i);
        addMarkup(anchor(std::string(target), Parser(s_, i + 1, j, look_, false).run()));
        return k + 1;
    }

    std::size_t delimiterRun(std::size_t i) {
        const char c = s_[i];
        std::size_t n = 0;
        while (i + n < to_ && s_[i + n] == c) ++n;
        const char32_t before = charBefore(i);
        const char32_t after = charAt(i + n);
        const bool beforeSpace = text::isWhiteSpace(before);
        const bool afterSpace = text::isWhiteSpace(after);
        const bool beforePunct = isPunctuation(before);
        const bool afterPunct = isPunctuation(after);
        const bool left = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
        const bool right = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
        flush();
        Node d;
        d.kind = Node::Kind::delimiter;
        d.ch = c;
        d.count = d.original = static_cast<int>(n);
        if (c == '_') {
            d.canOpen = left && (!right || beforePunct);
            d.canClose = right && (!left || afterPunct);
        } else {
            d.canOpen = left;
            d.canClose = right;
        }
        if (c == '~' && n > 2) d.canOpen = d.canClose = false;
        nodes_.push_back(std::move(d));
        return i + n;
    }

    // What an opener must share with a closer to pair with it, beyond its own state: the
    // character, and for emphasis whether the closer can open and its length modulo 3,
    // for strikethrough its length (one or two).
    static std::size_t kind(const Node& closer) {
        if (closer.ch == '~') return 12 + static_cast<std::size_t>(closer.count - 1);
        return (closer.ch == '*' ? 0 : 6) + (closer.canOpen ? 3 : 0) + static_cast<std::size_t>(closer.original % 3);
    }

    static bool pairs(const Node& o, const Node& c) {
        if (o.ch != c.ch) return false;
        if (c.ch == '~') return o.count == c.count;
        return !((o.canClose || c.canOpen) && (o.original + c.original) % 3 == 0 &&
                 !(o.original % 3 == 0 && c.original % 3 == 0));
    }

    // Each closer, in order, takes the nearest opener before it that pairs with it, and
    // the delimiters between the two can no longer open. The openers still open are kept
    // in a stack; a search that failed is not repeated below where it ended for a closer
    // of the same kind, so every delimiter is looked at a bounded number of times.
    void processEmphasis() {
        std::vector<std::size_t> openers;  // indices of delimiters that may still open, in order
        std::array<std::size_t, 14> floor{};  // per kind: the openers below this index all failed
        for (std::size_t closer = 0; closer < nodes_.size(); ++closer) {
            Node& c = nodes_[closer];
            if (c.kind != Node::Kind::delimiter) continue;
            if (c.canClose) {
                while (c.count > 0) {
                    const std::size_t k = kind(c);
                    std::size_t at = openers.size();
                    bool found = false;
                    while (at > 0 && openers[at - 1] >= floor[k]) {
                        --at;
                        if (pairs(nodes_[openers[at]], c)) {
                            found = true;
                            break;
                        }
                    }
                    if (!found) {
                        floor[k] = closer;
                        break;
                    }
                    Node& o = nodes_[openers[at]];
                    int use = (o.count >= 2 && c.count >= 2) ? 2 : 1;
                    char tag = use == 2 ? 'b' : 'i';
                    if (c.ch == '~') {
                        use = c.count;
                        tag = 's';
                    }
                    o.count -= use;
                    c.count -= use;
                    o.opens += tag;
                    c.content += tag;
                    // The delimiters between the two can no longer open; nor can a spent opener.
                    openers.resize(o.count > 0 ? at + 1 : at);
                }
            }
            if (c.canOpen && c.count > 0) openers.push_back(closer);
        }
    }
};

}  // namespace

bool isOpenableURL(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string scheme = text::asciiLower(url.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

std::string toHTML(std::string_view text) {
    Lookahead look(text);
    return Parser(text, 0, text.size(), look, true).run();
}

}  // namespace nimbra::app::reader::InlineMarkdown

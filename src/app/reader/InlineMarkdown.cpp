#include "reader/InlineMarkdown.h"

#include <vector>

#include "platform/Text.h"
#include "reader/LinkedText.h"

namespace nimbra::app::reader::InlineMarkdown {

namespace {

bool isASCIIPunctuation(char32_t c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool isPunctuation(char32_t c) {
    if (c < 0x80) return isASCIIPunctuation(c);
    // General punctuation and the common symbol blocks count as punctuation for flanking.
    return (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || c == 0x00A1 || c == 0x00BF ||
           c == 0x00AB || c == 0x00BB;
}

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

struct Node {
    bool delimiter = false;
    std::string html;  // finished markup of a text node
    std::string raw;   // the source text of a text node, before escaping
    char ch = 0;
    int count = 0;
    int original = 0;
    bool canOpen = false;
    bool canClose = false;
    bool active = true;
    std::string pre, post;  // tags around the delimiter's remaining characters
};

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    std::string run() {
        parse();
        processEmphasis();
        std::string out;
        bool afterBlank = true;
        for (auto& n : nodes_) {
            if (!n.delimiter) {
                if (!n.raw.empty()) appendEscaped(out, n.raw, afterBlank);
                else {
                    out += n.html;
                    afterBlank = false;
                }
                continue;
            }
            out += n.pre;
            appendEscaped(out, std::string(static_cast<std::size_t>(n.count), n.ch), afterBlank);
            out += n.post;
        }
        return out;
    }

private:
    std::string_view s_;
    std::vector<Node> nodes_;
    std::string pending_;

    void flush() {
        if (pending_.empty()) return;
        Node n;
        n.raw = std::move(pending_);
        nodes_.push_back(std::move(n));
        pending_.clear();
    }

    void addMarkup(std::string html) {
        flush();
        Node n;
        n.html = std::move(html);
        nodes_.push_back(std::move(n));
    }

    char32_t charBefore(std::size_t i) const {
        if (i == 0) return U' ';
        std::size_t j = i - 1;
        while (j > 0 && (static_cast<unsigned char>(s_[j]) & 0xC0) == 0x80) --j;
        const auto u = text::toUTF32(s_.substr(j, i - j));
        return u.empty() ? U' ' : u[0];
    }

    char32_t charAt(std::size_t i) const {
        if (i >= s_.size()) return U' ';
        std::size_t j = i + 1;
        while (j < s_.size() && (static_cast<unsigned char>(s_[j]) & 0xC0) == 0x80) ++j;
        const auto u = text::toUTF32(s_.substr(i, j - i));
        return u.empty() ? U' ' : u[0];
    }

    void parse() {
        std::size_t i = 0;
        while (i < s_.size()) {
            const char c = s_[i];
            if (c == '\\' && i + 1 < s_.size() && isASCIIPunctuation(static_cast<unsigned char>(s_[i + 1]))) {
                pending_ += s_[i + 1];
                i += 2;
            } else if (c == '`') {
                i = codeSpan(i);
            } else if (c == '<') {
                i = autolink(i);
            } else if (c == '[') {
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

    std::size_t codeSpan(std::size_t i) {
        std::size_t n = 0;
        while (i + n < s_.size() && s_[i + n] == '`') ++n;
        std::size_t j = i + n;
        while (j < s_.size()) {
            const auto found = s_.find('`', j);
            if (found == std::string_view::npos) break;
            std::size_t m = 0;
            while (found + m < s_.size() && s_[found + m] == '`') ++m;
            if (m == n) {
                std::string code(s_.substr(i + n, found - i - n));
                for (auto& ch : code)
                    if (ch == '\n') ch = ' ';
                if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
                    code.find_first_not_of(' ') != std::string::npos)
                    code = code.substr(1, code.size() - 2);
                std::string html = "<code>";
                bool afterBlank = false;
                appendEscaped(html, code, afterBlank);
                html += "</code>";
                addMarkup(std::move(html));
                return found + m;
            }
            j = found + m;
        }
        pending_ += std::string(n, '`');
        return i + n;
    }

    std::size_t autolink(std::size_t i) {
        const auto close = s_.find('>', i + 1);
        if (close != std::string_view::npos) {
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

    // [text](target "title"): the text is parsed on its own; brackets nest.
    std::size_t link(std::size_t i) {
        int depth = 0;
        std::size_t j = i;
        for (; j < s_.size(); ++j) {
            if (s_[j] == '\\') {
                ++j;
                continue;
            }
            if (s_[j] == '[') ++depth;
            if (s_[j] == ']' && --depth == 0) break;
        }
        if (j >= s_.size() || j + 1 >= s_.size() || s_[j + 1] != '(') {
            pending_ += '[';
            return i + 1;
        }
        std::size_t k = j + 2;
        while (k < s_.size() && (s_[k] == ' ' || s_[k] == '\t')) ++k;
        std::string target;
        if (k < s_.size() && s_[k] == '<') {
            const auto end = s_.find('>', k);
            if (end == std::string_view::npos) {
                pending_ += '[';
                return i + 1;
            }
            target = std::string(s_.substr(k + 1, end - k - 1));
            k = end + 1;
        } else {
            int parens = 0;
            const std::size_t start = k;
            while (k < s_.size() && s_[k] != ' ' && s_[k] != '\n' && s_[k] != '\t') {
                if (s_[k] == '(') ++parens;
                if (s_[k] == ')') {
                    if (parens == 0) break;
                    --parens;
                }
                ++k;
            }
            target = std::string(s_.substr(start, k - start));
        }
        while (k < s_.size() && (s_[k] == ' ' || s_[k] == '\t')) ++k;
        if (k < s_.size() && (s_[k] == '"' || s_[k] == '\'')) {
            const auto end = s_.find(s_[k], k + 1);
            if (end == std::string_view::npos) {
                pending_ += '[';
                return i + 1;
            }
            k = end + 1;
            while (k < s_.size() && (s_[k] == ' ' || s_[k] == '\t')) ++k;
        }
        if (k >= s_.size() || s_[k] != ')') {
            pending_ += '[';
            return i + 1;
        }
        addMarkup(anchor(target, toHTML(s_.substr(i + 1, j - i - 1))));
        return k + 1;
    }

    std::size_t delimiterRun(std::size_t i) {
        const char c = s_[i];
        std::size_t n = 0;
        while (i + n < s_.size() && s_[i + n] == c) ++n;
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
        d.delimiter = true;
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

    void processEmphasis() {
        for (std::size_t closer = 0; closer < nodes_.size(); ++closer) {
            Node& c = nodes_[closer];
            if (!c.delimiter || !c.active || !c.canClose) continue;
            while (c.count > 0) {
                std::size_t opener = closer;
                bool found = false;
                while (opener-- > 0) {
                    Node& o = nodes_[opener];
                    if (!o.delimiter || !o.active || !o.canOpen || o.ch != c.ch || o.count == 0) continue;
                    if (c.ch == '~') {
                        if (o.count != c.count) continue;
                    } else if ((o.canClose || c.canOpen) && (o.original + c.original) % 3 == 0 &&
                               !(o.original % 3 == 0 && c.original % 3 == 0)) {
                        continue;
                    }
                    found = true;
                    break;
                }
                if (!found) break;
                Node& o = nodes_[opener];
                int use = (o.count >= 2 && c.count >= 2) ? 2 : 1;
                std::string open, close;
                if (c.ch == '~') {
                    use = c.count;
                    open = "<s>";
                    close = "</s>";
                } else if (use == 2) {
                    open = "<b>";
                    close = "</b>";
                } else {
                    open = "<i>";
                    close = "</i>";
                }
                o.count -= use;
                c.count -= use;
                o.post = open + o.post;
                c.pre += close;
                for (std::size_t k = opener + 1; k < closer; ++k)
                    if (nodes_[k].delimiter) nodes_[k].active = false;
            }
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

std::string toHTML(std::string_view text) { return Parser(text).run(); }

}  // namespace nimbra::app::reader::InlineMarkdown

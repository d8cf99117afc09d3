#include "mime/MarkupEnd.h"

#include <optional>

namespace nimbra {
namespace {

// Raw text running to the end is read again as markup to this depth; deeper, its content
// is left out. Each level reads what is left once more, so the depth bounds the work.
constexpr int deepestRawText = 8;

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// How one stretch of markup ends.
struct Ending {
    std::optional<MarkupToken> last;      // the last token
    std::optional<MarkupToken> rawStart;  // the start tag of an element whose content runs to the end
};

bool isForeignRoot(std::string_view name) { return name == "svg" || name == "math"; }

// In a drawing or a formula a browser reads "<![CDATA[" as a character data section that
// only "]]>" ends (elsewhere the first ">" ends it): one never ended takes in all that follows.
bool opensEndlessCharacterData(std::string_view html, const MarkupToken& token) {
    return token.kind == MarkupToken::Kind::declaration && html.substr(token.begin).starts_with("<![CDATA[") &&
           html.find("]]>", token.begin + 9) == std::string_view::npos;
}

Ending endingOf(std::string_view html, MarkupTokenizer::Scripting scripting) {
    Ending ending;
    int foreignDepth = 0;  // drawings and formulas open around the token
    MarkupTokenizer tokens(html, scripting);
    while (auto token = tokens.next()) {
        if (isForeignRoot(token->name)) {
            const bool selfClosing = html.substr(token->begin, token->end - token->begin).ends_with("/>");
            if (token->kind == MarkupToken::Kind::startTag && !selfClosing) ++foreignDepth;
            else if (token->kind == MarkupToken::Kind::endTag && foreignDepth > 0) --foreignDepth;
        }
        if (foreignDepth > 0 && opensEndlessCharacterData(html, *token)) {
            token->finished = false;
            ending.rawStart.reset();
            ending.last = std::move(token);
            break;
        }
        if (token->kind == MarkupToken::Kind::startTag && tokens.readsRawText()) ending.rawStart = *token;
        else if (token->kind != MarkupToken::Kind::rawText) ending.rawStart.reset();
        ending.last = std::move(token);
    }
    return ending;
}

}  // namespace

std::string withEndClosed(std::string_view html, MarkupTokenizer::Scripting scripting) {
    std::string out;
    out.reserve(html.size());
    std::string closings;  // end tags of the raw elements left open, innermost first
    std::string_view rest = html;
    for (int depth = 0;; ++depth) {
        const Ending ending = endingOf(rest, scripting);
        if (ending.rawStart) {
            const MarkupToken& start = *ending.rawStart;
            const std::string_view content = rest.substr(start.end);
            if (start.name == "script") {
                out.append(rest.substr(0, start.begin));
            } else if (start.name == "plaintext") {
                out.append(rest.substr(0, start.begin));
                out += "<pre>" + escaped(content) + "</pre>";
            } else {
                out.append(rest.substr(0, start.end));
                closings.insert(0, "</" + start.name + ">");
                if (depth < deepestRawText) {
                    rest = content;
                    continue;
                }
            }
            break;
        }
        if (!ending.last) break;
        const MarkupToken& last = *ending.last;
        if (!last.finished) {
            out.append(rest.substr(0, last.begin));
        } else if (last.kind == MarkupToken::Kind::text && (rest.ends_with('<') || rest.ends_with("</"))) {
            const std::size_t lessThan = rest.ends_with('<') ? rest.size() - 1 : rest.size() - 2;
            out.append(rest.substr(0, lessThan));
            out += "&lt;";
            out.append(rest.substr(lessThan + 1));
        } else {
            out.append(rest);
        }
        break;
    }
    out += closings;
    return out;
}

}  // namespace nimbra

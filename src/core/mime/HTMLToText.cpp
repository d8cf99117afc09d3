#include "mime/BodyText.h"
#include "platform/Regex.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

struct Rule {
    Regex pattern;
    const char* replacement;
};

// Compiled once; only read afterwards.
const std::vector<Rule>& markupRules() {
    static const std::vector<Rule> rules = [] {
        std::vector<Rule> r;
        auto add = [&](const char* pattern, const char* replacement) {
            r.push_back(Rule{Regex(pattern, Regex::CaseInsensitive), replacement});
        };
        add(R"(<!--[\s\S]*?-->)", "");
        add(R"(<(style|script|head|title)\b[\s\S]*?</\1\s*>)", "");
        add(R"([\r\n\t]+)", " ");
        add(R"(<br\s*/?>)", "\n");
        add(R"(</(p|div|tr|li|h[1-6]|table|blockquote)\s*>)", "\n");
        add(R"(<[^>]+>)", "");
        return r;
    }();
    return rules;
}

const std::vector<Rule>& spacingRules() {
    static const std::vector<Rule> rules = [] {
        std::vector<Rule> r;
        auto add = [&](const char* pattern, const char* replacement) {
            r.push_back(Rule{Regex(pattern, Regex::CaseInsensitive), replacement});
        };
        add(R"([ \u00A0\u200B\u200C\u200D\u034F\uFEFF\u00AD]+)", " ");
        add(R"( ?\n ?)", "\n");
        add(R"(\n{3,})", "\n\n");
        return r;
    }();
    return rules;
}

}  // namespace

std::string htmlToText(std::string_view html) {
    std::string text(html);
    for (const auto& rule : markupRules()) text = rule.pattern.replaceAll(text, rule.replacement);
    text = decodeHTMLEntities(text);
    for (const auto& rule : spacingRules()) text = rule.pattern.replaceAll(text, rule.replacement);
    return text::trimmedWhitespaceAndNewlines(text);
}

}  // namespace nimbra

// A mail part's style sheets and style attributes, kept to the part: the output is safe to
// write raw inside <style> and reads back as itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "html/StyleScope.h"
#include "platform/Text.h"

namespace {

constexpr std::string_view scope = ".m-part-2";

void checkSafe(const std::string& css) {
    if (css.find('\0') != std::string::npos) __builtin_trap();
    if (nimbra::text::asciiLower(css).find("</style") != std::string::npos) __builtin_trap();
    if (!nimbra::text::isValidUTF8(css)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view css(reinterpret_cast<const char*>(data), size);
    for (bool quote : {false, true}) {
        const nimbra::StyleScopeOptions options{.dropsPositioning = quote, .dropsFontFaces = quote};
        const std::string sheet = nimbra::scopedStyleSheet(css, scope, options);
        const std::string declarations = nimbra::scopedDeclarations(css, options);
        checkSafe(sheet);
        checkSafe(declarations);
        // Read again, the output means what it said: declarations stay as they are, and a
        // sheet's rules gain the scope once more and nothing else changes (told by taking
        // out the doubled scope, where the input does not write the scope itself).
        if (nimbra::scopedDeclarations(declarations, options) != declarations) __builtin_trap();
        if (css.find(scope.substr(1)) != std::string_view::npos) continue;
        const std::string twice = std::string(scope) + " " + std::string(scope);
        if (nimbra::text::replaceAll(nimbra::scopedStyleSheet(sheet, scope, options), twice, scope) != sheet)
            __builtin_trap();
    }
    return 0;
}

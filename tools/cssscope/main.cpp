// `cssscope [--quote] SCOPE FILE`: the style sheet in FILE as the reader and the quote
// keep it to one part, scoped to the class selector SCOPE (".m-part-2"), on standard output.
// `cssscope [--quote] --declarations FILE`: FILE read as a style attribute's declarations.
// --quote drops every `position` declaration and every @font-face, as a quote under the
// user's text does.
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "html/StyleScope.h"

namespace {

std::optional<std::string> readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

int usage() {
    std::cerr << "usage: cssscope [--quote] SCOPE FILE | cssscope [--quote] --declarations FILE\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    nimbra::StyleScopeOptions options;
    if (!args.empty() && args.front() == "--quote") {
        options.dropsPositioning = true;
        options.dropsFontFaces = true;
        args.erase(args.begin());
    }
    if (args.size() != 2) return usage();
    const auto text = readAll(args[1]);
    if (!text) {
        std::cerr << "cssscope: cannot read " << args[1] << "\n";
        return 1;
    }
    if (args[0] == "--declarations") std::cout << nimbra::scopedDeclarations(*text, options);
    else std::cout << nimbra::scopedStyleSheet(*text, args[0], options);
    return 0;
}

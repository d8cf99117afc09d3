#pragma once
// Keeps the HTML tree builder's work in proportion to the markup it reads. The tree
// builder looks through its stack of open elements for most tags and for every character
// after a formatting element, and checks each attribute of a tag against the ones before
// it: markup nested thousands deep, or a tag of thousands of attributes, would cost time
// in the square of its size. Before parsing, the tags are read once, as a browser's
// tokenizer reads them, with a model of the open elements that never counts fewer than
// the tree builder holds; start tags that would nest deeper than browsers build, or that
// pass the number of elements any mail holds, are left out, so their content joins the
// element around them, as a browser joins it. Ordinary mail comes back untouched.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

struct HTMLParseGuard {
    // Browsers stop nesting the tree at this depth.
    static constexpr std::size_t deepestNesting = 512;
    // No mail holds more elements than this; a body past it is hostile.
    static constexpr std::size_t mostElements = 200'000;
    // A tag with more attributes than this is left out whole.
    static constexpr std::size_t mostAttributes = 256;

    enum class Mode {
        ordinary,
        // Formatting tags (b, i, font, a...) left out too: a browser rebuilds the open ones
        // in every new block, and markup made to multiply them is read without them.
        withoutFormatting,
    };

    // The markup with such tags left out, or none when nothing is left out.
    static std::optional<std::string> guarded(std::string_view html, Mode mode);
};

}  // namespace nimbra

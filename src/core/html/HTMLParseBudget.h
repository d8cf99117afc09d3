#pragma once
// Keeps the HTML tree builder's time in proportion to the markup it reads. The tree builder
// looks through its stack of open elements for most tags and, while a formatting element is
// open, for every character; it checks each attribute of a tag against the ones before it.
// Markup nested tens of thousands deep, or a tag of tens of thousands of attributes, would
// cost time in the square of its size.
//
// The budget weighs that work before the parse, reading the tags as a browser's tokenizer
// reads them with a model of the open elements that never counts fewer than the tree
// builder holds. It changes nothing of what the parser reads: where the work of reading a
// part would pass a budget in proportion to the part's bytes, it says where the part is cut,
// and the parser reads the beginning up to there, whole and in order. Mail as it is written
// stays far inside the budget.
#include <cstddef>
#include <optional>
#include <string_view>

namespace nimbra {

struct HTMLParseBudget {
    // Where the markup is cut (the first byte left out, always the start of a token), or
    // none when it is read whole.
    static std::optional<std::size_t> cut(std::string_view html);
};

}  // namespace nimbra

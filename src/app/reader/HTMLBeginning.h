#pragma once
// Where a long HTML body may be cut so that its beginning is drawn as it is in the whole:
// never inside a tag, a comment or an element whose content is raw text (a style sheet, a
// script), and inside a table only between the rows of the outermost one: half a row, or half
// of a table nested in a cell, would be laid out differently. Read in one pass.
#include <cstddef>
#include <optional>
#include <string_view>

namespace nimbra::app::reader {

// The first such place at or after `from`: just before a block starts, or a row of the
// outermost table. None when the body has none there (its rest is one tag, comment or raw
// element, or tables nest deeper than one up to its end).
std::optional<std::size_t> safeCutAfter(std::string_view body, std::size_t from);

}  // namespace nimbra::app::reader

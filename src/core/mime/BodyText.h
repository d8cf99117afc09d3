#pragma once
// A message body's one-line preview for lists.
#include <cstddef>
#include <string>
#include <string_view>

namespace nimbra {

// A one-line preview of at most `limit` characters; quoted lines are skipped and the
// preview stops at the start of a quoted reply or forward.
std::string makeSnippet(std::string_view text, std::size_t limit);

}  // namespace nimbra

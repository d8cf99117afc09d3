#pragma once
// What the charset label of a message names. Mail carries the labels that browsers read
// (the WHATWG Encoding Standard's table) and the ones Python's mail package writes and
// reads ("eucgb2312_cn" for GB2312): each of them resolves to one decoder here.
#include <optional>
#include <string_view>

namespace nimbra {

// The decoder a label names, or nothing for a label neither table knows. The result is an
// ICU converter name or one of three names the caller decodes itself: "UTF-8" (the
// UTF-8 reading with its fallbacks), "windows-1252" (every byte maps) and "UTF-16" or
// "UTF-32" (a byte order mark decides; little-endian without one). Labels match ignoring
// case and punctuation, as Python matches them ("ISO_8859-1", "iso8859 1").
std::optional<std::string_view> resolveCharsetLabel(std::string_view label);

}  // namespace nimbra

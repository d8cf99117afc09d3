#pragma once
// Strict decimal readers for protocol text: an optional sign, ASCII digits, nothing else,
// and nothing on overflow.
#include <cstdint>
#include <optional>
#include <string_view>

namespace nimbra::decimal {

std::optional<std::int64_t> readInt64(std::string_view text);  // "+" or "-" allowed
std::optional<std::uint64_t> readUInt64(std::string_view text);  // "+" allowed
std::optional<std::uint32_t> readUInt32(std::string_view text);  // "+" allowed

}  // namespace nimbra::decimal

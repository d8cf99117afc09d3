#pragma once
// Enumerations that are stored as text convert back through fromRawValue<E>(text):
// the case whose raw value equals the text exactly, or nothing. Each enumeration
// declares its own specialisation beside its rawValue() overload.
#include <optional>
#include <string_view>

namespace nimbra {

template <typename E>
std::optional<E> fromRawValue(std::string_view raw);

}  // namespace nimbra

#pragma once
// Which way the AI is reached; stored under the setting "ai.provider" as its raw value.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/RawValue.h"

namespace nimbra {

enum class AIProvider {
    nimbra,  // the maker's relay service
    ownKey,  // the user's own Anthropic key
};

inline constexpr std::array<AIProvider, 2> allAIProviders{AIProvider::nimbra, AIProvider::ownKey};

std::string rawValue(AIProvider provider);
template <>
std::optional<AIProvider> fromRawValue<AIProvider>(std::string_view raw);

}  // namespace nimbra

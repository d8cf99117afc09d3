/*
 * Converts the provider setting to and from its stored text; reading compares against rawValue, so
 * both directions share one spelling.
 */
#include "ai/AIProvider.h"

namespace nimbra {

std::string rawValue(AIProvider provider) {
    switch (provider) {
        case AIProvider::nimbra: return "nimbra";
        case AIProvider::ownKey: return "ownKey";
    }
    return {};
}

template <>
std::optional<AIProvider> fromRawValue<AIProvider>(std::string_view raw) {
    for (AIProvider p : allAIProviders)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

}  // namespace nimbra

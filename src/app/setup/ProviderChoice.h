#pragma once
// The provider tiles of the add-account sheet and what each one carries: its label, the
// hint under it, the example address of the address field and, for providers that need
// one, the page where an app password is made with the steps to follow there.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Account.h"

namespace nimbra::app {

enum class ProviderChoice { gmail, outlook, icloud, yahoo, fastmail, other };

inline constexpr std::array<ProviderChoice, 6> allProviderChoices{
    ProviderChoice::gmail, ProviderChoice::outlook, ProviderChoice::icloud,
    ProviderChoice::yahoo, ProviderChoice::fastmail, ProviderChoice::other};

struct AppPasswordPage {
    std::string url;
    std::vector<std::string> steps;
    friend bool operator==(const AppPasswordPage&, const AppPasswordPage&) = default;
};

struct ProviderChoiceInfo {
    std::string label;
    std::string hint;
    std::string placeholder;
    std::optional<AppPasswordPage> appPassword;
    friend bool operator==(const ProviderChoiceInfo&, const ProviderChoiceInfo&) = default;
};

std::string rawValue(ProviderChoice choice);
std::optional<ProviderChoice> providerChoiceFromRaw(std::string_view raw);
const ProviderChoiceInfo& info(ProviderChoice choice);

// The tile that stands for a provider found by the lookup (AOL under Yahoo, Zoho under
// Other); `other` when nothing was found.
ProviderChoice mappedChoice(std::optional<Provider> provider);
// The browser sign-in a found provider offers, if any.
std::optional<AuthKind> oauthKind(std::optional<Provider> provider);

}  // namespace nimbra::app

/*
 * Holds the fixed facts about the provider tiles and the mappings into them. A tile travels to and
 * from QML as its raw text, while a provider found by the lookup is first mapped to a tile, whose
 * row then supplies the label and the app-password steps. Whether a row has an app-password page
 * also decides the wording of a refused password in friendly().
 */
#include "setup/ProviderChoice.h"

#include <map>

namespace nimbra::app {

std::string rawValue(ProviderChoice choice) {
    switch (choice) {
        case ProviderChoice::gmail: return "gmail";
        case ProviderChoice::outlook: return "outlook";
        case ProviderChoice::icloud: return "icloud";
        case ProviderChoice::yahoo: return "yahoo";
        case ProviderChoice::fastmail: return "fastmail";
        case ProviderChoice::other: return "other";
    }
    // Reached only by a value outside the enum. The switch has no default label, so a compiler can
    // still warn about an enumerator without a case.
    return "other";
}

// The match is exact, so "gmail" is found and "Gmail" is not. The search walks allProviderChoices,
// so a new choice missing from that array would have a raw text that never reads back.
std::optional<ProviderChoice> providerChoiceFromRaw(std::string_view raw) {
    for (const auto choice : allProviderChoices)
        if (rawValue(choice) == raw) return choice;
    return std::nullopt;
}

const ProviderChoiceInfo& info(ProviderChoice choice) {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::map<ProviderChoice, ProviderChoiceInfo> table{
        {ProviderChoice::gmail,
         {"Gmail", "Includes Google Workspace", "you@gmail.com",
          AppPasswordPage{"https://myaccount.google.com/apppasswords",
                          {"Turn on 2-Step Verification for your Google account if it is off.",
                           "Open App passwords and create one named \u201CTandor\u201D.",
                           "Copy the 16-letter password and paste it below."}}}},
        {ProviderChoice::outlook, {"Outlook", "Hotmail, Live, Microsoft 365", "you@outlook.com", std::nullopt}},
        {ProviderChoice::icloud,
         {"iCloud", "Includes me.com and mac.com", "you@icloud.com",
          AppPasswordPage{"https://account.apple.com/account/manage",
                          {"Sign in to your Apple Account and open Sign-In and Security.",
                           "Choose App-Specific Passwords and create one named \u201CTandor\u201D.",
                           "Paste the password below."}}}},
        {ProviderChoice::yahoo,
         {"Yahoo", "Yahoo and AOL", "you@yahoo.com",
          AppPasswordPage{"https://login.yahoo.com/account/security",
                          {"Open Account Security and choose Generate app password.",
                           "Name it \u201CTandor\u201D and create it.", "Paste the password below."}}}},
        {ProviderChoice::fastmail,
         {"Fastmail", "Includes custom domains", "you@fastmail.com",
          AppPasswordPage{"https://app.fastmail.com/settings/security/apppasswords",
                          {"Open Privacy & Security, then App passwords.",
                           "Create one for \u201CMail (IMAP/POP/SMTP)\u201D named \u201CTandor\u201D.",
                           "Paste the password below."}}}},
        {ProviderChoice::other, {"Other", "Any IMAP or your own domain", "you@yourcompany.com", std::nullopt}},
    };
    // Throws std::out_of_range for a choice without a row, so a new enumerator needs its row here
    // as well.
    return table.at(choice);
}

ProviderChoice mappedChoice(std::optional<Provider> provider) {
    if (!provider) return ProviderChoice::other;
    switch (*provider) {
        case Provider::gmail: return ProviderChoice::gmail;
        case Provider::icloud: return ProviderChoice::icloud;
        case Provider::outlook: return ProviderChoice::outlook;
        case Provider::yahoo:
        case Provider::aol: return ProviderChoice::yahoo;
        case Provider::fastmail: return ProviderChoice::fastmail;
        case Provider::zoho:
        case Provider::other: return ProviderChoice::other;
    }
    return ProviderChoice::other;
}

// An empty optional equals no provider, so a lookup that found nothing falls through both tests
// and offers no browser sign-in.
std::optional<AuthKind> oauthKind(std::optional<Provider> provider) {
    if (provider == Provider::gmail) return AuthKind::oauthGoogle;
    if (provider == Provider::outlook) return AuthKind::oauthMicrosoft;
    return std::nullopt;
}

}  // namespace nimbra::app

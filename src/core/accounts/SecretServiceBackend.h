#pragma once
// Keychain items in the user's keyring through the Secret Service (libsecret). An item is
// addressed by the attributes {service, account}, so other tools (secret-tool) see the
// same items, and items of other services are never touched.
//
// Each request has a time limit: a keyring that does not answer in time, or whose unlock
// prompt nobody answers, is taken for a locked one (the prompt is dismissed), so no caller
// waits on it for ever.
#include <chrono>

#include "accounts/KeychainBackend.h"

namespace nimbra {

class SecretServiceBackend : public KeychainBackend {
public:
    // Long enough to type the keyring's password into its prompt; shorter than the bus's own
    // wait for an answer, so a keyring that does not answer is always told the same way.
    static constexpr std::chrono::milliseconds defaultLimit{std::chrono::seconds(20)};

    explicit SecretServiceBackend(std::chrono::milliseconds limit = defaultLimit) : limit_(limit) {}

    std::optional<KeychainFailure> store(std::string_view service, std::string_view account,
                                         std::string_view value) override;
    KeychainLookup read(std::string_view service, std::string_view account) override;
    void remove(std::string_view service, std::string_view account) override;

private:
    std::chrono::milliseconds limit_;
};

}  // namespace nimbra

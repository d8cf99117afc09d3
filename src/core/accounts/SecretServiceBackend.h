#pragma once
// Keychain items in the user's keyring through the Secret Service (libsecret). An item is
// addressed by the attributes {service, account}, so other tools (secret-tool) see the
// same items, and items of other services are never touched.
#include "accounts/KeychainBackend.h"

namespace nimbra {

class SecretServiceBackend : public KeychainBackend {
public:
    std::optional<KeychainFailure> store(std::string_view service, std::string_view account,
                                         std::string_view value) override;
    KeychainLookup read(std::string_view service, std::string_view account) override;
    void remove(std::string_view service, std::string_view account) override;
};

}  // namespace nimbra

#pragma once
// The store of the system's short secrets (account passwords, OAuth token sets, AI keys):
// one UTF-8 string per item name, all under one fixed service. Callers build item names.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/KeychainBackend.h"

namespace nimbra {

class Keychain {
public:
    // The application id; every item of the system is filed under it.
    static constexpr std::string_view service = "app.tandor.Tandor";

    explicit Keychain(std::shared_ptr<KeychainBackend> backend);

    // The user's keyring through the Secret Service.
    static Keychain system();
    // A fresh process-local store (tests, developer tools).
    static Keychain inMemory();

    // Stores `value` under `key`, replacing an existing item. Throws MailError::notConfigured
    // with the user's sentence ("Could not save to your keyring: …") when the store refuses;
    // the store's own status and words go to standard error.
    void set(std::string_view value, std::string_view key) const;

    // The stored string (possibly empty), or nothing when there is no readable item.
    std::optional<std::string> get(std::string_view key) const;

    // Like get, but tells a missing item (nothing) from a keyring that could not be read,
    // which throws MailError::notConfigured with the user's sentence ("Could not read your
    // keyring: …"). Use it where a locked keyring must not be taken for a missing secret.
    std::optional<std::string> lookup(std::string_view key) const;

    // Removes the item if there is one; never fails.
    void deleteItem(std::string_view key) const;

    KeychainBackend& backend() const { return *backend_; }

private:
    std::shared_ptr<KeychainBackend> backend_;
};

}  // namespace nimbra

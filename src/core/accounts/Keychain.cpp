/*
 * Puts a keyring backend behind calls that either hide its refusals or turn them into a sentence
 * for the user. A refusal met by set or lookup goes two ways: log writes the backend's own words
 * to standard error, and sentence builds the text of the MailError that is thrown. The object
 * holds no state besides the shared backend, so copies work on the same store.
 */
#include "accounts/Keychain.h"

#include <cstdio>

#include "accounts/MemoryKeychainBackend.h"
#include "accounts/SecretServiceBackend.h"
#include "net/MailError.h"
#include "platform/Text.h"

namespace nimbra {

Keychain::Keychain(std::shared_ptr<KeychainBackend> backend) : backend_(std::move(backend)) {}

Keychain Keychain::system() { return Keychain(std::make_shared<SecretServiceBackend>()); }

Keychain Keychain::inMemory() { return Keychain(std::make_shared<MemoryKeychainBackend>()); }

namespace {

// The user's sentence for a refusal of the store while it was asked to `action` ("save to",
// "read"). The store's own words name D-Bus objects and errors: they go to the log.
std::string sentence(std::string_view action, const KeychainFailure& failure) {
    // For "save to" and a locked keyring the whole text reads "Could not save to your keyring: it
    // is locked. Unlock it and try again."
    const std::string start = "Could not " + std::string(action) + " your keyring";
    switch (failure.problem) {
        case KeychainProblem::unavailable:
            return start + ": no keyring is running. Start your desktop's keyring (GNOME Keyring, or KWallet with "
                           "its Secret Service switched on) and try again.";
        case KeychainProblem::locked:
            return start + ": it is locked. Unlock it and try again.";
        case KeychainProblem::refused:
            break;
    }
    return start + ".";
}

// What support needs: the item's name (never its value), the status and the store's words.
void log(std::string_view action, std::string_view key, const KeychainFailure& failure) {
    const std::string reason = text::trimmed(text::replacingControls(failure.message));
    // The views carry no terminating zero, so each is printed by length and pointer.
    std::fprintf(stderr, "Tandor: the keyring could not %.*s the item \"%.*s\" (error %d: %s)\n",
                 int(action.size()), action.data(), int(key.size()), key.data(), failure.status,
                 reason.empty() ? "no reason given" : reason.c_str());
}

}  // namespace

void Keychain::set(std::string_view value, std::string_view key) const {
    if (auto failure = backend_->store(service, key, value)) {
        log("save", key, *failure);
        throw MailError::notConfigured(sentence("save to", *failure));
    }
}

// Missing, unreadable and non-UTF-8 items all come back as nothing, without a log line; lookup is
// the variant that separates them.
std::optional<std::string> Keychain::get(std::string_view key) const {
    auto found = backend_->read(service, key);
    if (found.kind != KeychainLookup::Kind::found || !text::isValidUTF8(found.value)) return std::nullopt;
    return std::move(found.value);
}

std::optional<std::string> Keychain::lookup(std::string_view key) const {
    auto found = backend_->read(service, key);
    switch (found.kind) {
        case KeychainLookup::Kind::missing:
            return std::nullopt;
        case KeychainLookup::Kind::unreadable:
            log("read", key, found.failure);
            throw MailError::notConfigured(sentence("read", found.failure));
        case KeychainLookup::Kind::found:
            break;
    }
    // The bytes were read but are not text, so this is reported as damage to the item and not as a
    // refusal of the keyring; it is not logged.
    if (!text::isValidUTF8(found.value))
        throw MailError::notConfigured("The item \"" + std::string(key) + "\" in your keyring is damaged.");
    return std::move(found.value);
}

void Keychain::deleteItem(std::string_view key) const { backend_->remove(service, key); }

}  // namespace nimbra

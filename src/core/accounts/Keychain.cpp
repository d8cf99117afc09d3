#include "accounts/Keychain.h"

#include "accounts/MemoryKeychainBackend.h"
#include "accounts/SecretServiceBackend.h"
#include "net/MailError.h"
#include "platform/Text.h"

namespace nimbra {

Keychain::Keychain(std::shared_ptr<KeychainBackend> backend) : backend_(std::move(backend)) {}

Keychain Keychain::system() { return Keychain(std::make_shared<SecretServiceBackend>()); }

Keychain Keychain::inMemory() { return Keychain(std::make_shared<MemoryKeychainBackend>()); }

namespace {

// The platform's own reason, as a sentence to follow ours ("" when it gave none).
std::string reasonSentence(const KeychainFailure& failure) {
    std::string reason = text::trimmed(text::replacingControls(failure.message));
    if (reason.empty()) return reason;
    if (reason.back() != '.') reason.push_back('.');
    return " " + reason;
}

}  // namespace

void Keychain::set(std::string_view value, std::string_view key) const {
    // The status is what support can look up; the reason (say, no keyring service running)
    // is what the user can act on.
    if (auto failure = backend_->store(service, key, value))
        throw MailError::notConfigured("Could not save to the Keychain (error " + std::to_string(failure->status) +
                                       ")." + reasonSentence(*failure));
}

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
            throw MailError::notConfigured("Could not read the Keychain (error " +
                                           std::to_string(found.failure.status) + ")." +
                                           reasonSentence(found.failure));
        case KeychainLookup::Kind::found:
            break;
    }
    if (!text::isValidUTF8(found.value))
        throw MailError::notConfigured("The Keychain item \"" + std::string(key) + "\" is damaged.");
    return std::move(found.value);
}

void Keychain::deleteItem(std::string_view key) const { backend_->remove(service, key); }

}  // namespace nimbra

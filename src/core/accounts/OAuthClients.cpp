/*
 * Holds one built-in client per sign-in kind and picks between it and a client saved by the user.
 * The mutex guards the map, and lookups return copies, so a result stays valid while another
 * thread replaces the entry.
 */
#include "accounts/OAuthClients.h"

#include "BuildConfig.h"
#include "platform/Text.h"

namespace nimbra {

OAuthClients OAuthClients::fromBuildConfig() {
    OAuthClients clients;
    clients.setBuiltInClient({text::trimmed(buildconfig::googleClientID), text::trimmed(buildconfig::googleClientSecret)},
                             AuthKind::oauthGoogle);
    clients.setBuiltInClient({text::trimmed(buildconfig::microsoftClientID), ""}, AuthKind::oauthMicrosoft);
    return clients;
}

OAuthClients::OAuthClients(const OAuthClients& other) {
    // Only the source needs locking, as no other thread can reach an object under construction.
    std::lock_guard guard(other.lock_);
    builtIn_ = other.builtIn_;
}

OAuthClients& OAuthClients::operator=(const OAuthClients& other) {
    // Without this check, self-assignment would lock the same mutex twice.
    if (this == &other) return *this;
    // Takes both locks without deadlock, even when a = b and b = a run at once.
    std::scoped_lock guard(lock_, other.lock_);
    builtIn_ = other.builtIn_;
    return *this;
}

std::string OAuthClients::settingsKey(AuthKind kind) { return "oauth.client." + rawValue(kind); }

void OAuthClients::setBuiltInClient(const OAuthClient& client, AuthKind kind) {
    std::lock_guard guard(lock_);
    builtIn_[kind] = client;
}

OAuthClient OAuthClients::builtInClient(AuthKind kind) const {
    std::lock_guard guard(lock_);
    auto it = builtIn_.find(kind);
    return it == builtIn_.end() ? OAuthClient{} : it->second;
}

OAuthClient OAuthClients::client(AuthKind kind, const std::optional<std::string>& saved) const {
    if (saved) {
        try {
            auto decoded = json::parse(*saved).get<OAuthClient>();
            // A saved client with a blank id, such as "  ", falls through to the built-in one.
            if (decoded.isConfigured()) return decoded;
        } catch (const std::exception&) {
            // An unreadable saved client falls back to the built-in one.
        }
    }
    return builtInClient(kind);
}

}  // namespace nimbra

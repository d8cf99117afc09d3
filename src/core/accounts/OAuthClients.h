#pragma once
// Which OAuth client registration signs an account in: the user's own client saved in the
// settings, else the built-in one. The built-in table is filled once at start-up (from the
// build configuration) and read from any thread.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/OAuthClient.h"
#include "model/Account.h"

namespace nimbra {

class OAuthClients {
public:
    OAuthClients() = default;
    // A table holding the client ids and secret the build was configured with (trimmed);
    // empty values when the builder set none.
    static OAuthClients fromBuildConfig();

    OAuthClients(const OAuthClients& other);
    OAuthClients& operator=(const OAuthClients& other);

    // The settings key of a user's own client: "oauth.client." + the kind's raw value.
    static std::string settingsKey(AuthKind kind);

    void setBuiltInClient(const OAuthClient& client, AuthKind kind);
    // The installed client, or one with empty id and secret.
    OAuthClient builtInClient(AuthKind kind) const;
    // The saved client when its JSON decodes and its id is not blank (returned exactly as
    // stored); otherwise the built-in client.
    OAuthClient client(AuthKind kind, const std::optional<std::string>& saved) const;

private:
    mutable std::mutex lock_;
    std::map<AuthKind, OAuthClient> builtIn_;
};

}  // namespace nimbra

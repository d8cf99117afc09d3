#pragma once
// The settings server discovery proposes for an address, for the user to confirm.
#include <optional>
#include <string>

#include "model/Account.h"

namespace nimbra {

struct DiscoveredAccount {
    Provider provider = Provider::other;
    ServerConfig server;
    AuthKind auth = AuthKind::password;
    std::optional<std::string> hint;  // advice such as where to make an app password

    friend bool operator==(const DiscoveredAccount&, const DiscoveredAccount&) = default;
};

}  // namespace nimbra

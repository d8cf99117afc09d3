#pragma once
// The scripted IMAP server (scripted_imap.py) and an account that signs in to it.
#include <string>
#include <vector>

#include "accounts/Keychain.h"
#include "store/Store.h"

namespace nimbra::testing {

// The command that starts the scripted server serving `count` of the given shape.
inline std::vector<std::string> scriptedImap(const std::string& shape, int count) {
    return {"/usr/bin/python3", std::string(TANDOR_SYNC_TESTS_DIR) + "/scripted_imap.py", shape, std::to_string(count)};
}

// Saves an account that signs in as "you" to the scripted server on `port` without TLS,
// its password in `keychain`.
inline Account scriptedAccount(Store& store, Keychain& keychain, const std::string& id, int port) {
    Account account;
    account.id = id;
    account.email = "you@example.com";
    account.username = "you";
    account.server = {"127.0.0.1", port, TransportSecurity::none, "127.0.0.1", 1, TransportSecurity::tls};
    store.save(account);
    keychain.set("secret", account.passwordKey());
    return account;
}

}  // namespace nimbra::testing

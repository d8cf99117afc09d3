#pragma once
// The scripted IMAP server (scripted_imap.py), an account that signs in to it, and a test
// fixture with a store and a session of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "accounts/Keychain.h"
#include "store/Store.h"
#include "sync/AccountSession.h"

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

// A store folder for each test (named after the test) and the session the test makes on
// it; the session is stopped and the folder removed after the test.
template <typename Base>
class WithScriptedSession : public Base {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir = std::filesystem::temp_directory_path() / ("tandor-scripted-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(dir);
    }
    void TearDown() override {
        if (session) session->stop();
        session.reset();
        store.reset();
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
    std::shared_ptr<Store> store;
    std::unique_ptr<AccountSession> session;
};

}  // namespace nimbra::testing

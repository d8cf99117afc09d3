// The keychain against a real Secret Service (gnome-keyring in a private D-Bus session, see
// scripts/test-servers/keyring-session), cross-checked with secret-tool; and without one.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "ChildProcess.h"
#include "accounts/Keychain.h"
#include "accounts/SecretServiceBackend.h"
#include "net/MailError.h"

using namespace nimbra;
using namespace nimbra::testing;

namespace {

std::string secretToolLookup(const std::string& account) {
    return runCommand({"secret-tool", "lookup", "service", std::string(Keychain::service), "account", account});
}

int itemCount(const std::string& account) {
    const std::string listing =
        runCommand({"secret-tool", "search", "--all", "service", std::string(Keychain::service), "account", account});
    int count = 0;
    for (std::size_t at = listing.find("\n[/"); at != std::string::npos; at = listing.find("\n[/", at + 1)) ++count;
    if (listing.rfind("[/", 0) == 0) ++count;
    return count;
}

}  // namespace

TEST(SecretService, ItemsAreSharedWithSecretTool) {
    Keychain keychain = Keychain::system();
    keychain.set("pässwörd ✓", "account.A1.password");
    EXPECT_EQ(secretToolLookup("account.A1.password"), "pässwörd ✓");

    runCommand({"secret-tool", "store", "--label=written by secret-tool", "service", std::string(Keychain::service),
                "account", "account.B2.password"},
               "from the tool");
    EXPECT_EQ(keychain.get("account.B2.password"), "from the tool");
    EXPECT_EQ(keychain.lookup("account.B2.password"), "from the tool");

    // Another service's item of the same name is neither read nor touched.
    runCommand({"secret-tool", "store", "--label=other", "service", "org.example.Other", "account", "account.C3.password"},
               "theirs");
    EXPECT_EQ(keychain.get("account.C3.password"), std::nullopt);
    keychain.deleteItem("account.C3.password");
    EXPECT_EQ(runCommand({"secret-tool", "lookup", "service", "org.example.Other", "account", "account.C3.password"}),
              "theirs");
}

TEST(SecretService, UpdatingReplacesWithoutDuplicate) {
    Keychain keychain = Keychain::system();
    keychain.set("one", "account.D4.oauth");
    keychain.set("two", "account.D4.oauth");
    EXPECT_EQ(itemCount("account.D4.oauth"), 1);
    EXPECT_EQ(keychain.get("account.D4.oauth"), "two");
    EXPECT_EQ(secretToolLookup("account.D4.oauth"), "two");
}

TEST(SecretService, EmptyValueIsNotAMissingItem) {
    Keychain keychain = Keychain::system();
    EXPECT_EQ(keychain.get("account.E5.password"), std::nullopt);
    EXPECT_EQ(keychain.lookup("account.E5.password"), std::nullopt);
    keychain.set("", "account.E5.password");
    EXPECT_EQ(keychain.get("account.E5.password"), std::string());
    keychain.deleteItem("account.E5.password");
    EXPECT_EQ(keychain.get("account.E5.password"), std::nullopt);
    EXPECT_EQ(itemCount("account.E5.password"), 0);
    keychain.deleteItem("account.E5.password");  // a second delete is quiet
}

// Run by keyring-session with no display: the login keyring is locked under the test, and
// its unlock prompt cannot be shown. A locked keyring is not taken for a missing item:
// reading and saving say that it is locked; an item that is not there is still missing.
TEST(LockedKeyring, IsNotTakenForAMissingItem) {
    const Keychain keychain = Keychain::system();
    keychain.set("pässwörd", "account.H8.password");
    runCommand({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                "org.freedesktop.Secret.Service.Lock", "array:objpath:/org/freedesktop/secrets/collection/login"});
    const std::string locked = ": it is locked. Unlock it and try again.";
    EXPECT_EQ(keychain.get("account.H8.password"), std::nullopt);
    try {
        (void)keychain.lookup("account.H8.password");
        ADD_FAILURE() << "expected an error";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not read your keyring" + locked);
    }
    try {
        keychain.set("new", "account.H8.password");
        ADD_FAILURE() << "expected a refusal";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not save to your keyring" + locked);
    }
    EXPECT_EQ(keychain.lookup("account.I9.password"), std::nullopt);
}

namespace {

const std::string noKeyring =
    ": no keyring is running. Start your desktop's keyring (GNOME Keyring, or KWallet with its Secret Service switched "
    "on) and try again.";

// Saving and reading fail, each with the user's sentence (no D-Bus name or error in it);
// get hides the failure and deleting never fails.
void expectNoKeyring(const Keychain& keychain, const std::string& key) {
    try {
        keychain.set("x", key);
        ADD_FAILURE() << "expected a refusal";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::notConfigured);
        EXPECT_EQ(std::string(e.what()), "Could not save to your keyring" + noKeyring);
    }
    EXPECT_EQ(keychain.get(key), std::nullopt);
    try {
        (void)keychain.lookup(key);
        ADD_FAILURE() << "expected an error";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not read your keyring" + noKeyring);
    }
    keychain.deleteItem(key);
}

}  // namespace

// Run with DBUS_SESSION_BUS_ADDRESS pointing nowhere.
TEST(NoSecretService, ErrorsSayNoKeyringRunsAndReadsTellMissingFromUnreadable) {
    expectNoKeyring(Keychain::system(), "account.F6.password");
}

namespace {

// Starts gnome-keyring on the test's bus (keyring-session --later), unlocked, and saves
// `value` once it takes it: the service answers on the bus before its login keyring is
// made and unlocked, which on a busy machine can take minutes.
std::unique_ptr<ChildProcess> startKeyring(const Keychain& keychain, const std::string& value, const std::string& key) {
    auto daemon = std::make_unique<ChildProcess>(
        std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, false,
        hangGuard, "throwaway-keyring-password");
    const bool saved = eventually([&] {
        try {
            keychain.set(value, key);
            return true;
        } catch (const MailError&) {
            return false;
        }
    });
    if (!saved) ADD_FAILURE() << "the keyring started never took an item";
    return daemon;
}

}  // namespace

// Run by keyring-session --later: at first no keyring runs on the bus and none is started
// on demand. Once the test starts one, the keychain uses it without being made anew.
TEST(KeyringStartedLater, IsUsedOnceItRuns) {
    const Keychain keychain = Keychain::system();
    expectNoKeyring(keychain, "account.G7.password");

    const auto daemon = startKeyring(keychain, "pässwörd", "account.G7.password");
    EXPECT_EQ(keychain.lookup("account.G7.password"), "pässwörd");
    EXPECT_EQ(secretToolLookup("account.G7.password"), "pässwörd");
}

namespace {

// These keyrings never answer: each request ends at this limit.
const auto hastyKeychain = [] { return Keychain(std::make_shared<SecretServiceBackend>(std::chrono::seconds(2))); };

const std::string locked = ": it is locked. Unlock it and try again.";

// Reading ends at the limit, saying the keyring is locked.
void expectReadLockedAtTheLimit(const Keychain& keychain, const std::string& key) {
    try {
        (void)keychain.lookup(key);
        ADD_FAILURE() << "expected an error";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not read your keyring" + locked);
    }
}

// Reading and saving end at the limit, each saying the keyring is locked; get hides it.
void expectLockedAtTheLimit(const Keychain& keychain, const std::string& key) {
    expectReadLockedAtTheLimit(keychain, key);
    try {
        keychain.set("new", key);
        ADD_FAILURE() << "expected a refusal";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not save to your keyring" + locked);
    }
    EXPECT_EQ(keychain.get(key), std::nullopt);
    keychain.deleteItem(key);  // never fails, nor waits past the limit
}

}  // namespace

// Run by keyring-session --later. The login keyring is locked, and its unlock prompt is
// taken by a prompter that never answers it (a prompt shown where nobody sees it): each
// read ends at its limit instead of waiting for ever, though gnome-keyring may not answer
// the prompt's dismissal (it can even end on it). A keyring started in the place of that
// one, unlocked, is used at once.
TEST(UnansweredKeyring, APromptNobodyAnswersEndsAtTheLimit) {
    const Keychain keychain = hastyKeychain();
    auto daemon = startKeyring(Keychain::system(), "pässwörd", "account.J1.password");
    ChildProcess prompter({std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/unanswered-keyring", "prompter"});
    runCommand({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
                "org.freedesktop.Secret.Service.Lock", "array:objpath:/org/freedesktop/secrets/collection/login"});
    expectReadLockedAtTheLimit(keychain, "account.J1.password");

    daemon.reset();
    daemon = startKeyring(Keychain::system(), "other", "account.J2.password");
    EXPECT_TRUE(eventually([&] { return keychain.get("account.J1.password") == "pässwörd"; }));
}

// Run by keyring-session --later. Something holds the Secret Service's name on the bus
// and never answers: each request ends at its limit. Once a real keyring takes its place,
// it is used.
TEST(UnansweredKeyring, AServiceThatNeverAnswersEndsAtTheLimit) {
    const Keychain keychain = hastyKeychain();
    auto silent = std::make_unique<ChildProcess>(
        std::vector<std::string>{std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/unanswered-keyring", "service"});
    expectLockedAtTheLimit(keychain, "account.K1.password");

    silent.reset();
    const auto daemon = startKeyring(Keychain::system(), "pässwörd", "account.K1.password");
    EXPECT_TRUE(eventually([&] { return keychain.get("account.K1.password") == "pässwörd"; }));
}

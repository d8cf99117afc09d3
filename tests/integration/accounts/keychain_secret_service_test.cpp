// The keychain against a real Secret Service (gnome-keyring in a private D-Bus session, see
// scripts/test-servers/keyring-session), cross-checked with secret-tool; and without one.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "accounts/Keychain.h"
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

// Run with DBUS_SESSION_BUS_ADDRESS pointing nowhere.
TEST(NoSecretService, ErrorsAreClearAndReadsTellMissingFromUnreadable) {
    Keychain keychain = Keychain::system();
    try {
        keychain.set("x", "account.F6.password");
        FAIL();
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::notConfigured);
        const std::string what = e.what();
        EXPECT_EQ(what.rfind("Could not save to the Keychain (error ", 0), 0u) << what;
        EXPECT_NE(what.find("). "), std::string::npos) << "the reason follows: " << what;
    }
    EXPECT_EQ(keychain.get("account.F6.password"), std::nullopt);
    try {
        (void)keychain.lookup("account.F6.password");
        FAIL();
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Could not read the Keychain (error ", 0), 0u) << e.what();
    }
    keychain.deleteItem("account.F6.password");  // never fails
}

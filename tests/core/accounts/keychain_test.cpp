/*
 * Checks how Keychain stores secrets and how it reports a store that refuses. Each test gets a
 * fresh in-memory backend that it shares with its Keychain, so it can plant items or set a failure
 * underneath and watch what comes out on top. The central contrast is between get(), which turns a
 * failure into "nothing there", and lookup() and set(), which throw a MailError.
 */
#include <gtest/gtest.h>

#include <memory>

#include "accounts/Keychain.h"
#include "accounts/MemoryKeychainBackend.h"
#include "net/MailError.h"

using namespace nimbra;

namespace {

// The order of the members matters: they are initialized as declared, and keychain is built from
// backend.
struct KeychainTest : ::testing::Test {
    std::shared_ptr<MemoryKeychainBackend> backend = std::make_shared<MemoryKeychainBackend>();
    Keychain keychain{backend};
};

}  // namespace

TEST_F(KeychainTest, StoresReplacesAndDeletes) {
    EXPECT_EQ(keychain.get("account.a.password"), std::nullopt);
    keychain.set("first", "account.a.password");
    EXPECT_EQ(keychain.get("account.a.password"), "first");
    keychain.set("second", "account.a.password");
    EXPECT_EQ(keychain.get("account.a.password"), "second");
    // Two set() calls on one key leave one item, so the second replaced the first rather than
    // adding a duplicate.
    EXPECT_EQ(backend->itemCount(), 1u);

    keychain.set("other", "account.b.password");
    EXPECT_EQ(keychain.get("account.a.password"), "second");

    keychain.deleteItem("account.a.password");
    EXPECT_EQ(keychain.get("account.a.password"), std::nullopt);
    keychain.deleteItem("account.never.password");  // quiet
    EXPECT_EQ(keychain.get("account.b.password"), "other");
}

// A stored empty string comes back as an optional holding "", so callers must test for presence
// and not for emptiness.
TEST_F(KeychainTest, EmptyStringIsNotAMissingItem) {
    keychain.set("", "ai.anthropic.key");
    EXPECT_EQ(keychain.get("ai.anthropic.key"), std::string());
    EXPECT_EQ(keychain.lookup("ai.anthropic.key"), std::string());
}

TEST_F(KeychainTest, NonASCIIValuesRoundTripByteForByte) {
    const std::string value = "pässwörd ✓ 日本";
    keychain.set(value, "k");
    EXPECT_EQ(keychain.get("k"), value);
}

TEST_F(KeychainTest, ItemsOfOtherServicesAreNeverRead) {
    // The item is written straight to the backend under another service but the same key, so only
    // the service name tells the two apart. After set() both exist side by side.
    backend->store("org.example.Other", "k", "theirs");
    EXPECT_EQ(keychain.get("k"), std::nullopt);
    keychain.set("ours", "k");
    EXPECT_EQ(backend->read("org.example.Other", "k"), KeychainLookup::found("theirs"));
}

// A refusal tells the user what to do in their words, naming the desktop's keyring; the
// store's own status and words (D-Bus names) go to the log, and never the value.
TEST_F(KeychainTest, RefusalsSpeakTheUsersWordsLogTheDetailsAndKeepTheOldValue) {
    // Stored while the backend still works, so the end of the test can show that no refused set()
    // overwrote it.
    keychain.set("kept", "account.A.password");
    const std::string toStart =
        ": no keyring is running. Start your desktop's keyring (GNOME Keyring, or KWallet with its Secret Service "
        "switched on) and try again.";
    // The advice follows the problem, not the status: the first and third rows both have status 2
    // but read differently, while the first two differ in status and read the same. A plain
    // refusal carries no advice.
    struct Case {
        KeychainFailure failure;
        std::string saving, reading;
    } cases[] = {
        {{2, "The name org.freedesktop.secrets was not provided by any .service files", KeychainProblem::unavailable},
         "Could not save to your keyring" + toStart, "Could not read your keyring" + toStart},
        {{1, "Could not connect: No such file or directory", KeychainProblem::unavailable},
         "Could not save to your keyring" + toStart, "Could not read your keyring" + toStart},
        {{2, "Cannot create an item in a locked collection", KeychainProblem::locked},
         "Could not save to your keyring: it is locked. Unlock it and try again.",
         "Could not read your keyring: it is locked. Unlock it and try again."},
        {{-25308, "", KeychainProblem::refused}, "Could not save to your keyring.", "Could not read your keyring."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saving);
        // The failure stays set until it is replaced or cleared, so set(), lookup() and get() in
        // this pass all meet it.
        backend->setFailure(c.failure);
        ::testing::internal::CaptureStderr();
        try {
            keychain.set("s3cret-value", "account.A.password");
            ADD_FAILURE() << "expected a refusal";
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::notConfigured);
            EXPECT_EQ(std::string(e.what()), c.saving);
        }
        try {
            (void)keychain.lookup("account.A.password");
            ADD_FAILURE() << "expected an error";
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::notConfigured);
            EXPECT_EQ(std::string(e.what()), c.reading);
        }
        // Fetching the text also ends the capture, so this must come after both calls whose log
        // lines are checked. The next pass starts a new capture.
        const std::string logged = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(logged.find("could not save the item \"account.A.password\" (error " + std::to_string(c.failure.status)),
                  std::string::npos) << logged;
        EXPECT_NE(logged.find("could not read the item"), std::string::npos) << logged;
        // An empty message would be found in any text, so the check would prove nothing for the
        // last row.
        if (!c.failure.message.empty()) {
            EXPECT_NE(logged.find(c.failure.message), std::string::npos) << logged;
        }
        EXPECT_EQ(logged.find("s3cret-value"), std::string::npos) << logged;
        EXPECT_EQ(keychain.get("account.A.password"), std::nullopt);  // get hides every failure
    }
    backend->setFailure(std::nullopt);
    EXPECT_EQ(keychain.get("account.A.password"), "kept");
    EXPECT_EQ(keychain.lookup("missing"), std::nullopt);
}

// The bytes ff and fe cannot occur in UTF-8. They are planted through the backend, and the two
// ways of reading then differ: get() hides the damage and lookup() throws.
TEST_F(KeychainTest, DamagedValueReadsAsNothingOrAsAnError) {
    backend->store(Keychain::service, "k", std::string("\xff\xfe", 2));
    EXPECT_EQ(keychain.get("k"), std::nullopt);
    EXPECT_THROW((void)keychain.lookup("k"), MailError);
}

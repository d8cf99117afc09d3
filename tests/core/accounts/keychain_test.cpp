#include <gtest/gtest.h>

#include <memory>

#include "accounts/Keychain.h"
#include "accounts/MemoryKeychainBackend.h"
#include "net/MailError.h"

using namespace nimbra;

namespace {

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
    EXPECT_EQ(backend->itemCount(), 1u);

    keychain.set("other", "account.b.password");
    EXPECT_EQ(keychain.get("account.a.password"), "second");

    keychain.deleteItem("account.a.password");
    EXPECT_EQ(keychain.get("account.a.password"), std::nullopt);
    keychain.deleteItem("account.never.password");  // quiet
    EXPECT_EQ(keychain.get("account.b.password"), "other");
}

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
    backend->store("org.example.Other", "k", "theirs");
    EXPECT_EQ(keychain.get("k"), std::nullopt);
    keychain.set("ours", "k");
    EXPECT_EQ(backend->read("org.example.Other", "k"), KeychainLookup::found("theirs"));
}

TEST_F(KeychainTest, RefusedWriteGivesStatusInDecimalAndKeepsOldValue) {
    keychain.set("kept", "k");
    struct Case {
        KeychainFailure failure;
        const char* what;
    } cases[] = {
        {{-25308, ""}, "Could not save to the Keychain (error -25308)."},
        {{1, "Could not connect: No such file or directory"},
         "Could not save to the Keychain (error 1). Could not connect: No such file or directory."},
    };
    for (const auto& c : cases) {
        backend->setFailure(c.failure);
        try {
            keychain.set("new", "k");
            ADD_FAILURE() << "expected a refusal";
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), MailError::Kind::notConfigured);
            EXPECT_STREQ(e.what(), c.what);
        }
    }
    backend->setFailure(std::nullopt);
    EXPECT_EQ(keychain.get("k"), "kept");
}

TEST_F(KeychainTest, UnreadableKeychainIsToldApartFromMissingItem) {
    keychain.set("secret", "k");
    backend->setFailure(KeychainFailure{2, "Cannot get secret of a locked object"});
    EXPECT_EQ(keychain.get("k"), std::nullopt);  // get hides every failure
    try {
        (void)keychain.lookup("k");
        FAIL() << "expected an error";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::notConfigured);
        EXPECT_STREQ(e.what(), "Could not read the Keychain (error 2). Cannot get secret of a locked object.");
    }
    backend->setFailure(std::nullopt);
    EXPECT_EQ(keychain.lookup("missing"), std::nullopt);
}

TEST_F(KeychainTest, DamagedValueReadsAsNothingOrAsAnError) {
    backend->store(Keychain::service, "k", std::string("\xff\xfe", 2));
    EXPECT_EQ(keychain.get("k"), std::nullopt);
    EXPECT_THROW((void)keychain.lookup("k"), MailError);
}

/*
 * Checks hashing against known SHA-256 digests, and random bytes and UUIDs by their form and by
 * the absence of repeats, since their values cannot be predicted.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/Crypto.h"

namespace {

TEST(Crypto, SHA256KnownVectors) {
    EXPECT_EQ(nimbra::crypto::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(nimbra::crypto::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(nimbra::crypto::sha256Bytes("abc").size(), 32u);
    // The length is given explicitly, as the leading zero byte would otherwise end the string.
    EXPECT_EQ(nimbra::crypto::hex(std::string("\x00\xff", 2)), "00ff");
}

TEST(Crypto, RandomBytesDiffer) {
    EXPECT_EQ(nimbra::crypto::randomBytes(0), "");
    auto a = nimbra::crypto::randomBytes(32), b = nimbra::crypto::randomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
}

TEST(UUID, VersionFourUpperCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        auto id = nimbra::uuid::make();
        ASSERT_TRUE(nimbra::uuid::isValid(id)) << id;
        // In the 8-4-4-4-12 layout, index 14 holds the version digit and index 19 the variant,
        // which is 8, 9, A or B.
        EXPECT_EQ(id[14], '4');
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos);
        for (char c : id) EXPECT_FALSE(c >= 'a' && c <= 'z') << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_TRUE(nimbra::uuid::isValid("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    // Still 36 characters long, so a length check alone would pass it; the first hyphen is
    // missing.
    EXPECT_FALSE(nimbra::uuid::isValid("e621e1f8c36c-495a-93fc-0c247a3e6e5f0"));
    EXPECT_FALSE(nimbra::uuid::isValid("g621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_FALSE(nimbra::uuid::isValid(""));
}

}  // namespace

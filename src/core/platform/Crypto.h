#pragma once
// SHA-256, secure random bytes and UUIDs over OpenSSL.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace nimbra::crypto {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);      // lower-case hex
std::string sha256Bytes(std::string_view bytes);    // 32 raw bytes
std::string randomBytes(std::size_t count);         // cryptographically secure
std::string hex(std::string_view bytes);            // lower-case

}  // namespace nimbra::crypto

namespace nimbra::uuid {

// A random (version 4) UUID in the platform's text form: upper-case, 8-4-4-4-12.
std::string make();
bool isValid(std::string_view text);

}  // namespace nimbra::uuid

/*
 * Wraps OpenSSL's digest and random generator, and builds and checks UUID text. The hash helpers
 * chain, from the digest to raw bytes to hex, and a new UUID draws its 16 bytes from the same
 * random source. A failing library call becomes a runtime_error, so callers never get a partial
 * digest or unfilled bytes.
 */
#include "platform/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace nimbra::crypto {

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 || length != digest.size())
        throw std::runtime_error("SHA-256 is unavailable");
    return digest;
}

std::string sha256Bytes(std::string_view bytes) {
    auto digest = sha256(bytes);
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

std::string sha256Hex(std::string_view bytes) { return hex(sha256Bytes(bytes)); }

std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    // A count of zero skips the generator and gives an empty string.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("The system's secure random source is unavailable.");
    return out;
}

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Unsigned first, or a byte such as 0xAF could be negative and index outside the table;
        // here it gives "af".
        auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace nimbra::crypto

namespace nimbra::uuid {

std::string make() {
    std::string bytes = crypto::randomBytes(16);
    // Replaces the top four bits, so 0xAB becomes 0x4B.
    bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0F) | 0x40);  // version 4
    // Replaces only the top two bits: 0xEF becomes 0xAF, and the 17th hex digit is 8, 9, A or B.
    bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Hyphens before these bytes land at text positions 8, 13, 18 and 23, where isValid looks
        // for them.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Checks the shape only: either letter case passes, and the version and variant digits may be any
// hex digit.
bool isValid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

}  // namespace nimbra::uuid

/*
 * Encodes bytes as base64, optionally broken into lines, and decodes it in a lenient and a strict
 * way. The encoders share appendWith, which turns three bytes into four characters and takes the
 * alphabet and padding as arguments. decode skips foreign characters and stops at the first “=”,
 * while decodeStrict and decodeURL go through decodeExact and reject anything out of place. Both
 * paths look characters up in reverse tables built at compile time.
 */
#include "platform/Base64.h"

#include <array>

namespace nimbra::base64 {
namespace {

constexpr std::string_view standardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view urlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Maps each possible byte to its position in the alphabet, or to -1 when it is not in it. Callers
// must index with an unsigned char, since a negative char would fall outside the table.
constexpr std::array<signed char, 256> reverse(std::string_view alphabet) {
    std::array<signed char, 256> table{};
    for (auto& v : table) v = -1;
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return table;
}

constexpr auto standardValues = reverse(standardAlphabet);
constexpr auto urlValues = reverse(urlAlphabet);

// Appends the encoding of `bytes` in one go. Leftover bytes are filled with zero bits up to a
// whole character: the single byte 0x4D gives the values 19 and 16, so “TQ”, then “==” if padded.
// Padding ends the encoding, so only the last piece of a longer input may have a length that is
// not a multiple of three.
void appendWith(std::string& out, std::string_view bytes, std::string_view alphabet, bool pad) {
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                          static_cast<unsigned char>(bytes[i + 2]);
        const char quad[4] = {alphabet[(n >> 18) & 63], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], alphabet[n & 63]};
        out.append(quad, 4);
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        if (pad) out += "==";
    } else if (rest == 2) {
        std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        if (pad) out += '=';
    }
}

std::string encodeWith(std::string_view bytes, std::string_view alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    appendWith(out, bytes, alphabet, pad);
    return out;
}

// Decodes a run of sextets (no padding); a single dangling sextet cannot form a byte.
std::optional<std::string> decodeSextets(const std::string& sextets) {
    if (sextets.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(sextets.size() / 4 * 3 + 2);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char v : sextets) {
        // Old bits drift off the top of the 32-bit value harmlessly: at most 14 are in use at a
        // time, and the mask below picks out the byte.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// Strict decoding: only alphabet characters, then at most `maxPadding` "=" that must
// bring the length to a multiple of four when `padRequired`.
std::optional<std::string> decodeExact(std::string_view text, const std::array<signed char, 256>& values, bool padRequired) {
    std::string sextets;
    sextets.reserve(text.size());
    std::size_t i = 0;
    for (; i < text.size() && text[i] != '='; ++i) {
        signed char v = values[static_cast<unsigned char>(text[i])];
        if (v < 0) return std::nullopt;
        sextets += static_cast<char>(v);
    }
    std::size_t padding = text.size() - i;
    for (; i < text.size(); ++i)
        if (text[i] != '=') return std::nullopt;
    if (padding > 2) return std::nullopt;
    if (padding > 0 || padRequired) {
        if ((sextets.size() + padding) % 4 != 0) return std::nullopt;
        if (padding > 0 && sextets.size() % 4 == 0) return std::nullopt;
    }
    return decodeSextets(sextets);
}

}  // namespace

// Gives the exact length including line breaks, which stand between lines and not after the last.
// For 100 bytes at 76 per line, flat is 136, which makes 2 lines and one CR LF: 136 + 2 * 2 - 2 =
// 138.
std::size_t encodedSize(std::size_t size, std::size_t lineLength) {
    const std::size_t flat = (size + 2) / 3 * 4;
    if (lineLength == 0 || flat <= lineLength) return flat;
    return flat + (flat + lineLength - 1) / lineLength * 2 - 2;
}

void appendEncoded(std::string& out, std::string_view bytes, std::size_t lineLength) {
    if (lineLength == 0) {
        appendWith(out, bytes, standardAlphabet, true);
        return;
    }
    if (lineLength % 4 == 0) {
        // A line is the encoding of a whole number of byte triples: encoded straight into
        // place, with no copy of the whole (attachments run to tens of megabytes).
        const std::size_t perLine = lineLength / 4 * 3;
        // At 76 characters per line, perLine is 57 bytes. Every chunk but the last is a multiple
        // of three, so padding can appear only at the very end.
        for (std::size_t at = 0; at < bytes.size(); at += perLine) {
            if (at) out += "\r\n";
            appendWith(out, bytes.substr(at, perLine), standardAlphabet, true);
        }
        return;
    }
    // When the line length is not a multiple of four, breaks fall inside groups of four, so the
    // text is encoded whole and then cut.
    const std::string flat = encodeWith(bytes, standardAlphabet, true);
    for (std::size_t i = 0; i < flat.size(); i += lineLength) {
        if (i) out += "\r\n";
        out.append(flat, i, lineLength);
    }
}

std::string encode(std::string_view bytes, std::size_t lineLength) {
    std::string out;
    out.reserve(encodedSize(bytes.size(), lineLength));
    appendEncoded(out, bytes, lineLength);
    return out;
}

std::string encodeURL(std::string_view bytes) { return encodeWith(bytes, urlAlphabet, false); }

// One pass into a pre-sized buffer: attachments are megabytes of base64, so clean runs of
// four alphabet characters take a fast path and only junk falls back to one at a time.
std::optional<std::string> decode(std::string_view text) {
    std::string out;
    // An upper bound, cut to size at the end: each full group of four characters yields three
    // bytes, and a remainder at most two, so the writes through `o` stay inside.
    out.resize(text.size() / 4 * 3 + 3);
    char* o = out.data();
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    const auto end = p + text.size();
    std::uint32_t acc = 0;
    int count = 0;
    auto put3 = [&o](std::uint32_t v) {
        o[0] = static_cast<char>((v >> 16) & 0xFF);
        o[1] = static_cast<char>((v >> 8) & 0xFF);
        o[2] = static_cast<char>(v & 0xFF);
        o += 3;
    };
    while (p < end) {
        // Only at a group boundary: with characters pending in acc, the next four would straddle
        // two groups.
        if (count == 0 && end - p >= 4) {
            int a = standardValues[p[0]], b = standardValues[p[1]], c = standardValues[p[2]], d = standardValues[p[3]];
            // The table marks foreign characters with -1, so the combined value is negative if any
            // of the four is one. A single test covers them all, and the slow path then sorts out
            // which to skip.
            if ((a | b | c | d) >= 0) {
                put3(static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d));
                p += 4;
                continue;
            }
        }
        unsigned char ch = *p++;
        // Padding ends the data, and whatever follows it is ignored.
        if (ch == '=') break;
        int v = standardValues[ch];
        // Line breaks and other foreign characters are skipped without disturbing the group being
        // collected.
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            put3(acc);
            acc = 0;
            count = 0;
        }
    }
    if (count == 1) return std::nullopt;  // a single dangling character cannot form a byte
    // Two characters carry 12 bits, of which the low 4 are filler: “TQ” gives 1232, and 1232 >> 4
    // is 77, or 0x4D. Three carry 18 bits, two bytes and 2 filler bits, hence the shifts by 10 and
    // 2.
    if (count == 2) *o++ = static_cast<char>((acc >> 4) & 0xFF);
    if (count == 3) {
        *o++ = static_cast<char>((acc >> 10) & 0xFF);
        *o++ = static_cast<char>((acc >> 2) & 0xFF);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::optional<std::string> decodeStrict(std::string_view text) { return decodeExact(text, standardValues, true); }

// Padding is optional here, so the unpadded output of encodeURL decodes as it stands.
std::optional<std::string> decodeURL(std::string_view text) { return decodeExact(text, urlValues, false); }

}  // namespace nimbra::base64

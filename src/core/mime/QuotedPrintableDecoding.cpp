/*
 * Decodes quoted-printable text in one pass, copying the stretches between "=" signs whole and
 * resolving each sign by the bytes after it.
 */
#include "mime/EncodedWords.h"

namespace nimbra {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string decodeQuotedPrintable(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        auto next = bytes.find('=', i);
        if (next == std::string_view::npos) {
            out.append(bytes.substr(i));
            break;
        }
        out.append(bytes.substr(i, next - i));
        i = next;
        if (i + 1 == n) break;  // a lone "=" at the very end
        // A soft line break: the sign and the line end both vanish, joining the lines.
        if (bytes[i + 1] == '\n') {
            i += 2;
        } else if (bytes[i + 1] == '\r' && i + 2 < n && bytes[i + 2] == '\n') {
            i += 3;
        } else if (int high = hexValue(bytes[i + 1]), low = i + 2 < n ? hexValue(bytes[i + 2]) : -1;
                   high >= 0 && low >= 0) {
            // "=3D" gives 3 * 16 + 13 = 61, the code of "=" itself.
            out += static_cast<char>(high * 16 + low);
            i += 3;
        } else {
            // No valid escape: the sign is kept and reading goes on right after it, so "=G1" stays
            // "=G1".
            out += '=';
            ++i;
        }
    }
    return out;
}

}  // namespace nimbra

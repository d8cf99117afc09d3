/*
 * Converts between program values and the text forms of IMAP: quoted strings, UID sets and mailbox
 * names in modified UTF-7. The functions share no state. The two name functions mirror each other,
 * and both rely on UTF-16BE bytes in a Base64 that writes "," for "/" and drops the padding.
 */
#include "imap/IMAPText.h"

#include <algorithm>

#include "imap/Decimal.h"
#include "platform/Base64.h"
#include "platform/Charset.h"
#include "platform/Text.h"

namespace nimbra {

std::string IMAPText::quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string IMAPText::sequenceSet(std::vector<std::uint32_t> uids) {
    // Sorting and dropping duplicates first lets the loop below find a run by comparing neighbours
    // alone.
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    std::string out;
    for (std::size_t i = 0; i < uids.size();) {
        // `j` moves to the last UID of the run that starts at `i`: in 3,4,5,7 it stops at 5,
        // giving "3:5", and the next round starts at 7.
        std::size_t j = i;
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
        if (!out.empty()) out += ',';
        out += std::to_string(uids[i]);
        if (j > i) {
            out += ':';
            out += std::to_string(uids[j]);
        }
        i = j + 1;
    }
    return out;
}

std::vector<UIDSpan> IMAPText::readUIDSet(std::string_view set) {
    std::vector<UIDSpan> spans;
    for (const std::string& piece : text::split(set, ",")) {
        const auto colon = piece.find(':');
        const auto first = decimal::readUInt32(piece.substr(0, colon));
        // A piece without a colon is a range of one UID. The ends may come in either order, so
        // "12:10" is stored as 10 to 12; 0 is no UID and drops the piece.
        const auto last = colon == std::string::npos ? first : decimal::readUInt32(piece.substr(colon + 1));
        if (!first || !last || *first == 0 || *last == 0) continue;
        spans.push_back({std::min(*first, *last), std::max(*first, *last)});
    }
    return spans;
}

std::string IMAPText::decodeModifiedUTF7(std::string_view name) {
    if (name.find('&') == std::string_view::npos) return std::string(name);
    std::string out;
    std::size_t i = 0;
    while (i < name.size()) {
        const auto amp = name.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(name.substr(i));
            break;
        }
        out.append(name.substr(i, amp - i));
        const auto dash = name.find('-', amp + 1);
        if (dash == std::string_view::npos) {
            out.append(name.substr(amp));
            break;
        }
        // "&-" stands for a plain ampersand.
        if (dash == amp + 1) {
            out += '&';
        } else {
            std::string encoded(name.substr(amp + 1, dash - amp - 1));
            // Restores ordinary Base64 before decoding: "&AOk-" becomes "AOk=", the bytes 00 E9,
            // which is "é".
            std::replace(encoded.begin(), encoded.end(), ',', '/');
            while (encoded.size() % 4 != 0) encoded += '=';
            std::optional<std::string> decoded;
            if (const auto bytes = base64::decodeStrict(encoded)) decoded = charset::convertToUTF8(*bytes, "UTF-16BE");
            if (decoded) out += *decoded;
            else out.append(name.substr(amp, dash - amp + 1));
        }
        i = dash + 1;
    }
    return out;
}

std::string IMAPText::encodeModifiedUTF7(std::string_view name) {
    const std::u16string units = text::toUTF16(name);
    std::string out;
    std::string run;  // UTF-16BE bytes of printable-ASCII-free characters
    auto flush = [&] {
        // An empty run must write nothing, since "&-" would read back as an ampersand.
        if (run.empty()) return;
        std::string encoded = base64::encode(run);
        while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
        std::replace(encoded.begin(), encoded.end(), '/', ',');
        out += "&" + encoded + "-";
        run.clear();
    };
    for (char16_t u : units) {
        if (u >= 0x20 && u <= 0x7e) {
            flush();
            out += u == '&' ? std::string("&-") : std::string(1, static_cast<char>(u));
        } else {
            // The high byte goes first, as the decoder expects; a character outside the BMP adds
            // its two surrogates to the same run.
            run += static_cast<char>(u >> 8);
            run += static_cast<char>(u & 0xff);
        }
    }
    // Writes the run of a name that ends in encoded characters.
    flush();
    return out;
}

}  // namespace nimbra

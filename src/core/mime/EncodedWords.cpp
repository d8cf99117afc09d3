#include "mime/EncodedWords.h"

#include <vector>

#include "mime/TextScan.h"
#include "platform/Base64.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

struct Segment {
    bool encoded = false;
    std::string charset;  // encoded segments only
    std::string text;     // plain text, or the decoded bytes of an encoded word
};

// One code point: the encoding of a word is a single letter.
bool isOneCharacter(std::string_view s) {
    if (s.empty()) return false;
    auto b = static_cast<unsigned char>(s[0]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    return s.size() == n;
}

// "utf-8*en" names the charset utf-8 with a language tag.
std::string charsetOf(std::string_view charsetText) {
    std::size_t start = 0;
    while (start <= charsetText.size()) {
        auto star = charsetText.find('*', start);
        auto piece = charsetText.substr(start, star == std::string_view::npos ? std::string_view::npos : star - start);
        if (!piece.empty()) return text::asciiLower(piece);
        if (star == std::string_view::npos) break;
        start = star + 1;
    }
    return text::asciiLower(charsetText);
}

std::optional<std::string> wordBytes(std::string_view encoding, std::string_view encodedText) {
    char letter = encoding.size() == 1 ? encoding[0] : '\0';
    if (letter == 'b' || letter == 'B') return base64::decode(encodedText);
    if (letter == 'q' || letter == 'Q') {
        std::string spaced(encodedText);
        for (char& c : spaced)
            if (c == '_') c = ' ';
        return decodeQuotedPrintable(spaced);
    }
    return std::nullopt;
}

std::vector<Segment> segmentsOf(std::string_view value) {
    std::vector<Segment> segments;
    std::size_t scan = 0;
    auto addPlain = [&](std::string_view text) {
        if (!text.empty()) segments.push_back(Segment{false, {}, std::string(text)});
    };
    while (true) {
        auto start = value.find("=?", scan);
        if (start == std::string_view::npos) break;
        auto charsetEnd = value.find('?', start + 2);
        if (charsetEnd == std::string_view::npos) break;
        auto encodingEnd = value.find('?', charsetEnd + 1);
        if (encodingEnd == std::string_view::npos ||
            !isOneCharacter(value.substr(charsetEnd + 1, encodingEnd - charsetEnd - 1))) {
            addPlain(value.substr(scan, start + 2 - scan));
            scan = start + 2;
            continue;
        }
        auto end = value.find("?=", encodingEnd + 1);
        if (end == std::string_view::npos) break;
        auto prefix = value.substr(scan, start - scan);
        auto bytes = wordBytes(value.substr(charsetEnd + 1, encodingEnd - charsetEnd - 1),
                               value.substr(encodingEnd + 1, end - encodingEnd - 1));
        if (bytes) {
            addPlain(prefix);
            segments.push_back(Segment{true, charsetOf(value.substr(start + 2, charsetEnd - start - 2)), std::move(*bytes)});
        } else {
            addPlain(value.substr(scan, end + 2 - scan));
        }
        scan = end + 2;
    }
    addPlain(value.substr(scan));
    return segments;
}

// Appends the bytes of the next encoded word of the same charset. Japanese mailers end
// each word of a long ISO-2022-JP subject with the escape back to ASCII and start the next
// with the escape into kanji; joined, the two escapes in a row are an error to the decoder
// (an empty switch), so the one that ends the earlier word goes.
void appendWordBytes(std::string& pending, std::string_view charset, std::string_view next) {
    if (charset.find("2022") != std::string_view::npos && next.starts_with('\x1B'))
        for (std::string_view toASCII : {"\x1B(B", "\x1B(J"})
            if (pending.ends_with(toASCII)) {
                pending.resize(pending.size() - toASCII.size());
                break;
            }
    pending += next;
}

}  // namespace

std::string decodeEncodedWords(std::string_view value) {
    if (value.find("=?") == std::string_view::npos) return std::string(value);
    auto segments = segmentsOf(value);

    std::string result;
    const Segment* pending = nullptr;
    std::string pendingBytes;
    auto flush = [&] {
        if (!pending) return;
        result += decodeText(pendingBytes, pending->charset);
        pending = nullptr;
        pendingBytes.clear();
    };
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        if (segment.encoded) {
            if (pending && pending->charset == segment.charset) {
                appendWordBytes(pendingBytes, segment.charset, segment.text);
                continue;
            }
            flush();
            pending = &segment;
            pendingBytes = segment.text;
            continue;
        }
        bool betweenWords = pending && i + 1 < segments.size() && segments[i + 1].encoded;
        if (betweenWords && textscan::isBlank(segment.text)) continue;
        flush();
        result += segment.text;
    }
    flush();
    return result;
}

}  // namespace nimbra

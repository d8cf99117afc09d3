/*
 * Converts text between UTF-8 and charsets looked up by name, with UTF-16 as the halfway form. The
 * named conversions open an ICU converter for the one call, run it in a loop that enlarges the
 * output buffer until the input is used up, and return nothing on failure. Windows-1252 and
 * Latin-1 decoding go without ICU: each byte gives a code point directly, so those two have no
 * failure result.
 */
#include "platform/Charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <memory>

#include "platform/Text.h"

namespace nimbra::charset {
namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Writes U+FFFD for each sequence the charset cannot read: ICU's own substitute for an
// unassigned byte is the control U+001A, which shows as nothing.
void toReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                            UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) return;  // closing, resetting or cloning: nothing to write
    *error = U_ZERO_ERROR;
    // ICU calls in with the error already set; conversion goes on past the bad sequence only
    // because it was cleared above.
    static const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

// A converter that stops at the first illegal or unmapped sequence instead of
// substituting, so a wrong charset label is noticed rather than papered over; or, not
// `strict`, one that replaces such sequences.
Converter openConverter(std::string_view name, bool strict) {
    if (name.empty() || name.size() > 64) return nullptr;
    // Makes a NUL-terminated copy, which ucnv_open needs and a string_view does not promise. The
    // 64-byte limit above counts the name before trimming.
    std::string label = text::trimmed(name);
    if (label.empty()) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(label.c_str(), &status));
    if (U_FAILURE(status) || !converter) return nullptr;
    // A lenient converter has only its decoding side set up; encoding with it would keep ICU's
    // default substitution.
    if (!strict) {
        ucnv_setToUCallBack(converter.get(), toReplacementCharacter, nullptr, nullptr, nullptr, &status);
        return U_FAILURE(status) ? nullptr : std::move(converter);
    }
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return nullptr;
    return converter;
}

// U+20AC… for 0x80–0x9F; the five undefined bytes keep their C1 control code points.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

Converter openStrict(std::string_view name) { return openConverter(name, true); }

std::optional<std::string> toUTF8(std::string_view bytes, std::string_view charsetName, bool strict) {
    Converter converter = openConverter(charsetName, strict);
    if (!converter) return std::nullopt;
    // A first guess at the size, such as 36 units for 10 bytes. The extra 16 keep it above zero,
    // so doubling always makes room.
    std::u16string units(bytes.size() * 2 + 16, u'\0');
    UChar* target = reinterpret_cast<UChar*>(units.data());
    const char* source = bytes.data();
    const char* const sourceLimit = bytes.data() + bytes.size();
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        UChar* targetLimit = reinterpret_cast<UChar*>(units.data()) + units.size();
        // Flush is true because the whole input is at hand: a sequence cut off at the end counts
        // as illegal instead of being held back for more. After an overflow the same converter
        // goes on from the advanced source and first delivers the output it could not place.
        ucnv_toUnicode(converter.get(), &target, targetLimit, &source, sourceLimit, nullptr, true, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // Kept as an offset because the resize may move the buffer and leave the target
            // pointer dangling.
            auto used = target - reinterpret_cast<UChar*>(units.data());
            units.resize(units.size() * 2);
            target = reinterpret_cast<UChar*>(units.data()) + used;
            continue;
        }
        if (U_FAILURE(status)) return std::nullopt;
        break;
    }
    units.resize(static_cast<std::size_t>(target - reinterpret_cast<UChar*>(units.data())));
    return text::fromUTF16(units);
}

}  // namespace

std::optional<std::string> convertToUTF8(std::string_view bytes, std::string_view charsetName) {
    return toUTF8(bytes, charsetName, true);
}

std::optional<std::string> convertToUTF8Replacing(std::string_view bytes, std::string_view charsetName) {
    return toUTF8(bytes, charsetName, false);
}

std::optional<std::string> convertFromUTF8(std::string_view utf8, std::string_view charsetName) {
    // Malformed UTF-8 is refused before a converter is opened, so an empty result can mean bad
    // text as well as an unknown charset or an unmapped character.
    if (!text::isValidUTF8(utf8)) return std::nullopt;
    Converter converter = openStrict(charsetName);
    if (!converter) return std::nullopt;
    std::u16string units = text::toUTF16(utf8);
    std::string out(units.size() * 4 + 16, '\0');
    char* target = out.data();
    const UChar* source = reinterpret_cast<const UChar*>(units.data());
    const UChar* const sourceLimit = source + units.size();
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(converter.get(), &target, out.data() + out.size(), &source, sourceLimit, nullptr, true, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            auto used = target - out.data();
            out.resize(out.size() * 2);
            target = out.data() + used;
            continue;
        }
        if (U_FAILURE(status)) return std::nullopt;
        break;
    }
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

// Opens a whole converter and closes it again just for the answer.
bool isKnown(std::string_view charsetName) { return openStrict(charsetName) != nullptr; }

std::string windows1252ToUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        // For example, 0x93 is entry 19, U+201C, while 0x41 and 0xE9 stand for themselves.
        char32_t c = (b >= 0x80 && b <= 0x9F) ? windows1252High[b - 0x80] : b;
        text::appendUTF8(out, c);
    }
    return out;
}

std::string latin1ToUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    // Goes through unsigned char, since a signed char would make 0xE9 negative and so a wrong code
    // point.
    for (char ch : bytes) text::appendUTF8(out, static_cast<unsigned char>(ch));
    return out;
}

}  // namespace nimbra::charset

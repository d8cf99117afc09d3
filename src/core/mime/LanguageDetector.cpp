#include "mime/LanguageDetector.h"

#include <cstdio>  // the recognizer's header uses it without including it
#include <cld2/public/compact_lang_det.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/Text.h"

namespace nimbra::LanguageDetector {
namespace {

constexpr std::size_t maxCharacters = 1500;
constexpr std::size_t minCharacters = 40;
// The share of the text, in percent, that the top language must cover.
constexpr int minPercent = 75;

// The English name of a language code, or none when ICU has no name for it (it then
// echoes the code back).
std::optional<std::string> englishName(const std::string& code) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(code, status);
    if (U_FAILURE(status) || locale.isBogus() || *locale.getLanguage() == '\0') return std::nullopt;
    icu::UnicodeString display;
    locale.getDisplayLanguage(icu::Locale::getEnglish(), display);
    std::string name;
    display.toUTF8String(name);
    if (name.empty() || text::equalsIgnoreCaseASCII(name, locale.getLanguage()) || text::equalsIgnoreCaseASCII(name, code))
        return std::nullopt;
    return name;
}

// The current code of a language the recognizer (or an old locale) names by a withdrawn one.
std::string currentCode(std::string_view base) {
    static constexpr std::pair<std::string_view, std::string_view> renamed[] = {
        {"iw", "he"}, {"no", "nb"}, {"tl", "fil"}, {"jw", "jv"}, {"ji", "yi"}, {"in", "id"},
    };
    std::string lower = text::asciiLower(base);
    for (const auto& [old, current] : renamed)
        if (lower == old) return std::string(current);
    return lower;
}

// The language part of a code ("en" of "en-GB" or "en_GB"), in its current form.
std::string baseCode(std::string_view code) {
    for (const std::string& piece : text::split(text::replaceAll(code, "_", "-"), "-"))
        if (!piece.empty()) return currentCode(piece);
    return currentCode(code);
}

}  // namespace

std::optional<DetectedLanguage> detect(std::string_view input) {
    std::string sample = text::trimmedWhitespaceAndNewlines(text::prefixGraphemes(text::repairUTF8(input), maxCharacters));
    if (text::graphemeCount(sample) < minCharacters) return std::nullopt;

    CLD2::Language top3[3];
    int percent3[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    CLD2::Language language = CLD2::ExtDetectLanguageSummary(sample.data(), static_cast<int>(sample.size()), true,
                                                             top3, percent3, &textBytes, &reliable);
    if (!reliable || language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE) return std::nullopt;
    int percent = 0;
    for (int i = 0; i < 3; ++i)
        if (top3[i] == language) percent = percent3[i];
    if (percent < minPercent) return std::nullopt;

    std::string code = CLD2::LanguageCode(language);
    if (auto dash = code.find('-'); dash == std::string::npos) code = currentCode(code);
    auto name = englishName(code);
    if (!name) return std::nullopt;
    return DetectedLanguage{*name, code};
}

std::optional<DetectedLanguage> isForeign(std::string_view text, std::string_view mine) {
    auto detected = detect(text);
    if (!detected) return std::nullopt;
    if (baseCode(mine) == baseCode(detected->code)) return std::nullopt;
    return detected;
}

}  // namespace nimbra::LanguageDetector

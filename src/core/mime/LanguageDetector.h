#pragma once
// Names the dominant language of a text, so the reader can offer a translation of mail
// written in a language other than the user's.
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

struct DetectedLanguage {
    std::string name;  // the language's name in English, e.g. "German"
    std::string code;  // the current code, e.g. "de", "he" (never the withdrawn "iw") or "zh-Hant"

    friend bool operator==(const DetectedLanguage&, const DetectedLanguage&) = default;
};

namespace LanguageDetector {

// The dominant language of the first 1500 characters, or none when the text is shorter
// than 40 characters, the recognizer is not confident, or the language has no English name.
std::optional<DetectedLanguage> detect(std::string_view text);

// The detected language when its base code differs from the base of `mine` (so "en" and
// "en-GB" are the same language); none when it is the same or undetected.
std::optional<DetectedLanguage> isForeign(std::string_view text, std::string_view mine);

}  // namespace LanguageDetector
}  // namespace nimbra

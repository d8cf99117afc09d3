#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "mime/EncodedWords.h"
#include "mime/TextScan.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

// Splits at ";" outside quoted strings. A quoted string starts only where a parameter's
// value starts (after its "=" and any blanks) and ends at the next quote that no backslash
// escapes, or at the end when it is never closed: a stray quote inside a type or a name
// ("application%22\"/pdf", name\"x"") must not swallow the parameters after it.
std::vector<std::string_view> splitAtSemicolons(std::string_view value) {
    std::vector<std::string_view> pieces;
    bool quoted = false;
    bool atValueStart = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"' && atValueStart) {
            quoted = true;
        } else if (c == ';') {
            pieces.push_back(value.substr(start, i - start));
            start = i + 1;
        }
        if (c == '=' && pieces.size() > 0) atValueStart = true;
        else if (c != ' ' && c != '\t') atValueStart = false;
    }
    pieces.push_back(value.substr(start));
    return pieces;
}

// A quoted value without its quotes and escapes; one never closed runs to the end.
std::string unquotedParameter(std::string_view text) {
    if (text.size() < 2 || text.front() != '"') return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '"') break;
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
        out += text[i];
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A non-numeric or overlong section number counts as 0, like a missing one.
std::uint64_t sectionNumber(std::string_view text) {
    std::uint64_t number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return number;
}

struct Section {
    std::uint64_t index = 0;
    bool encoded = false;
    std::string text;
};

std::string assembled(std::vector<Section> sections) {
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Section& a, const Section& b) { return a.index < b.index; });
    std::string bytes;
    std::optional<std::string> charset;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        std::string_view text = sections[i].text;
        if (!sections[i].encoded) {
            bytes += text;
            continue;
        }
        if (i == 0) {
            auto first = text.find('\'');
            auto second = first == std::string_view::npos ? first : text.find('\'', first + 1);
            if (second != std::string_view::npos) {
                charset = std::string(text.substr(0, first));
                text = text.substr(second + 1);
            }
        }
        bytes += percentDecode(text);
    }
    return charset ? decodeText(bytes, *charset) : decodeText(bytes);
}

}  // namespace

ParameterizedHeader parseParameterizedHeader(std::string_view value) {
    ParameterizedHeader result;
    auto pieces = splitAtSemicolons(value);
    // A type is a token: a quote in it ("application/pdf\"") is a stray one.
    result.value = text::asciiLower(textscan::trimmed(pieces.front()));
    std::erase(result.value, '"');

    std::vector<std::pair<std::string, std::vector<Section>>> continued;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        auto equals = pieces[i].find('=');
        if (equals == std::string_view::npos) continue;
        std::string name = text::asciiLower(textscan::trimmed(pieces[i].substr(0, equals)));
        std::string parameter = unquotedParameter(textscan::trimmed(pieces[i].substr(equals + 1)));
        if (name.find('*') == std::string::npos) {
            result.params[name] = decodeEncodedWords(parameter);
            continue;
        }
        Section section;
        section.encoded = name.back() == '*';
        if (section.encoded) name.pop_back();
        if (auto star = name.find('*'); star != std::string::npos) {
            section.index = sectionNumber(std::string_view(name).substr(star + 1));
            name.resize(star);
        }
        section.text = std::move(parameter);
        auto entry = std::find_if(continued.begin(), continued.end(), [&](const auto& e) { return e.first == name; });
        if (entry == continued.end()) {
            continued.emplace_back(name, std::vector<Section>{});
            entry = std::prev(continued.end());
        }
        entry->second.push_back(std::move(section));
    }
    for (auto& [name, sections] : continued) result.params[name] = assembled(std::move(sections));
    return result;
}

}  // namespace nimbra

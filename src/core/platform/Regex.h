#pragma once
// A compiled ICU regular expression. Patterns use ICU syntax; offsets in matches are
// given both as UTF-8 byte ranges (for slicing std::string) and as UTF-16 units.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

struct RegexGroup {
    bool matched = false;
    std::size_t begin = 0;   // UTF-8 byte offsets into the searched text
    std::size_t end = 0;
    std::size_t begin16 = 0; // UTF-16 unit offsets
    std::size_t end16 = 0;
    std::string text;
};

struct RegexMatch {
    std::vector<RegexGroup> groups;  // 0 is the whole match
    const RegexGroup& operator[](std::size_t i) const { return groups.at(i); }
    std::string group(std::size_t i) const { return i < groups.size() && groups[i].matched ? groups[i].text : std::string(); }
};

class Regex {
public:
    enum Option : unsigned {
        None = 0,
        CaseInsensitive = 1u << 0,
        DotAll = 1u << 1,       // "." matches line ends
        Multiline = 1u << 2,    // ^ and $ at line ends
        Comments = 1u << 3,
    };

    // Throws std::invalid_argument when the pattern does not compile (patterns are the
    // program's own, so this is a programming error).
    explicit Regex(std::string_view pattern, unsigned options = None);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    bool matches(std::string_view text) const;          // anywhere in the text
    bool matchesEntirely(std::string_view text) const;   // whole text
    std::optional<RegexMatch> firstMatch(std::string_view text, std::size_t fromByte = 0) const;
    std::vector<RegexMatch> allMatches(std::string_view text) const;
    // ICU replacement syntax: $1 for groups, \$ for a dollar.
    std::string replaceAll(std::string_view text, std::string_view replacement) const;
    std::string replaceAll(std::string_view text, const std::function<std::string(const RegexMatch&)>& replacer) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nimbra

#pragma once
// The daily brief's text read as sections of a known kind ("Needs you", "Today", "Can
// wait", other), each line an item with its display text and the numbered thread
// handles it cites as [#n].
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::app::reader::BriefText {

enum class Kind { needsYou, today, canWait, other };

struct Item {
    std::string text;                  // citation markers removed
    std::vector<std::int64_t> handles; // in order of appearance, duplicates kept
    friend bool operator==(const Item&, const Item&) = default;
};

struct Section {
    std::string title;  // as written
    Kind kind = Kind::other;
    std::vector<Item> items;
    friend bool operator==(const Section&, const Section&) = default;
};

// The sections that hold items, in text order; text before the first heading goes to a
// section titled "Today" of kind other.
std::vector<Section> sections(std::string_view text);
// One line as an item.
Item item(std::string_view line);
// The display text alone (markers and the white space before them removed).
std::string cleaned(std::string_view text);

std::string rawValue(Kind kind);  // "needsYou", "today", "canWait", "other"

}  // namespace nimbra::app::reader::BriefText

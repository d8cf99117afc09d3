#pragma once
// The daily brief's text read as sections of a known kind ("Needs you", "Today", "Can
// wait", other), each line an item with its display text and the numbered thread
// handles it cites as [#n].
#include <cstddef>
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

// The most items the brief card shows. A brief is a short list and each item is a row of
// its own: thousands of lines from a runaway answer held the window up for seconds.
inline constexpr std::size_t shownItems = 40;
struct Shown {
    std::vector<Section> sections;
    bool cut = false;  // the text held more items than were taken
};
// The sections of the first `maxItems` items; the text past them is not read.
Shown shown(std::string_view text, std::size_t maxItems = shownItems);
// One line as an item.
Item item(std::string_view line);
// The display text alone (markers and the white space before them removed).
std::string cleaned(std::string_view text);

std::string rawValue(Kind kind);  // "needsYou", "today", "canWait", "other"

}  // namespace nimbra::app::reader::BriefText

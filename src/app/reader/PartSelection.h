#pragma once
// A selection over a text shown in stacked parts, each a document of its own, as over one
// text: it runs from where it was started (the anchor) to where it was taken (the active
// end), in either order, and each part draws the slice of it that falls in that part.
// Select All is kept as such, so that the parts a growing text adds are selected too.
#include <compare>
#include <optional>
#include <utility>

namespace nimbra::app::reader {

// A position in the document of one part.
struct TextPlace {
    int part = 0;
    int position = 0;
    auto operator<=>(const TextPlace&) const = default;
};

class PartSelection {
public:
    // An empty selection at `at`, from which `extend` selects.
    void start(TextPlace at);
    void extend(TextPlace to);
    void selectAll();
    void clear();

    bool empty() const;
    bool all() const { return all_; }
    // The first and the last part the selection touches; nothing when it is empty.
    // `lastPart` is the last part there is (Select All runs to its end).
    std::optional<std::pair<int, int>> parts(int lastPart) const;
    // The slice of part `part`, whose document ends at position `end`, from one position to
    // the other; nothing when the selection leaves the part out.
    std::optional<std::pair<int, int>> slice(int part, int end) const;

private:
    TextPlace anchor_, active_;
    bool all_ = false;
};

}  // namespace nimbra::app::reader

#pragma once
// A free-text note of the notes section.
#include <string>

#include "model/Hashing.h"
#include "platform/Date.h"

namespace nimbra {

struct Note {
    std::string id;
    std::string body;
    Date updated;

    // The first non-empty line, trimmed of blanks; "New note" when that is empty.
    std::string title() const;
    // The second non-empty line exactly as written; empty when there is none.
    std::string preview() const;

    friend bool operator==(const Note&, const Note&) = default;
};

}  // namespace nimbra

template <>
struct std::hash<nimbra::Note> {
    std::size_t operator()(const nimbra::Note& n) const noexcept {
        return nimbra::hashing::hashAll(n.id, n.body, n.updated);
    }
};

#pragma once
// The header block of a message or of one MIME part.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/Address.h"

namespace nimbra {

// One field as written in the block.
struct HeaderField {
    std::string name;  // as written, trimmed, case kept
    std::string raw;   // unfolded value, trimmed; encoded words not decoded

    friend bool operator==(const HeaderField&, const HeaderField&) = default;
};

// Where the header block of an entity (a message or a MIME part) ends and its body
// begins: at the first empty line, or at the first line that is neither a field (it has
// no colon) nor the continuation of one, which other mail readers take as the first line
// of the body.
struct HeaderExtent {
    std::size_t headerEnd = 0;  // the block is entity[0, headerEnd)
    std::size_t bodyStart = 0;  // the body is entity[bodyStart, end)
};
HeaderExtent headerExtent(std::string_view entity);

struct MIMEHeaders {
    // Fields kept from one block; the rest are dropped. Mail passes a few dozen relays at
    // most, while a block of millions of tiny fields would cost twenty times its size.
    static constexpr std::size_t maxFields = 1000;

    // In block order; repeated fields are all kept (up to maxFields).
    std::vector<HeaderField> fields;

    MIMEHeaders() = default;
    // Reads a raw header block (with or without its ending blank line) up to its first
    // line that is neither a field nor a continuation, as headerExtent does. Bytes that
    // are not UTF-8 make the whole block read as ISO 8859-1. Never fails.
    explicit MIMEHeaders(std::string_view data);

    // The raw value of the first field of that name (ASCII case ignored).
    std::optional<std::string> raw(std::string_view name) const;
    // raw() with encoded words decoded.
    std::optional<std::string> decoded(std::string_view name) const;
    // The addresses of every field of that name, in field order, duplicates kept. A From
    // or Sender is read as a sender (parseAddressHeader), from its first field only: a
    // name with no address gives an Address with an empty email.
    std::vector<Address> addresses(std::string_view name) const;
    // The ids in angle brackets of the first field of that name, without the brackets.
    // Empty and blank ids are left out.
    std::vector<std::string> messageIDs(std::string_view name) const;

    friend bool operator==(const MIMEHeaders&, const MIMEHeaders&) = default;
};

}  // namespace nimbra

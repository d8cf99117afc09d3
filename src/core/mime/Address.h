#pragma once
// A mailbox: display name and address, passed around by every layer.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Json.h"

namespace nimbra {

struct Address {
    std::string name;   // display name, possibly empty
    std::string email;  // as written; never lower-cased or validated

    // The display name (quoted as an RFC 5322 quoted-string when it holds specials)
    // followed by the address in angle brackets, or the bare address.
    std::string full() const;
    // The name when it is not empty, else the address.
    std::string display() const { return name.empty() ? email : name; }

    friend bool operator==(const Address&, const Address&) = default;
};

// The addresses of recipient text typed by a user (or of any address list): each needs
// an address in angle brackets or one with an at sign.
std::vector<Address> parseAddressList(std::string_view text);
// The addresses of a header field as other mail readers show them: comments are no part
// of a name or an address, a source route and blanks around the dots of an address are
// dropped, a second mailbox written without a comma before it is dropped, and a lone word
// without a domain is an address ("To: baz"). A mailbox sent whole as one encoded word
// ("=?UTF-8?B?...?=" holding "Name <address>") is decoded and read again. With
// `forSender`, a name with no address ("MAILER DAEMON <>", "From: \"Foo Bar\"") is an
// Address with an empty email, to show and never to reply to.
// At most maxHeaderAddresses are read: a real list is far shorter, and a crafted field of
// a million short addresses would cost thirty times its size.
inline constexpr std::size_t maxHeaderAddresses = 10000;
std::vector<Address> parseAddressHeader(std::string_view raw, bool forSender = false);

void to_json(json::Json& j, const Address& a);
void from_json(const json::Json& j, Address& a);  // throws json::DecodeError

}  // namespace nimbra

template <>
struct std::hash<nimbra::Address> {
    std::size_t operator()(const nimbra::Address& a) const noexcept {
        return std::hash<std::string>()(a.name) * 31 + std::hash<std::string>()(a.email);
    }
};

#pragma once
#include <string>
#include <string_view>

namespace nimbra::qp {

// Quoted-printable body encoding (RFC 2045): lines of at most 76 characters, CR LF line ends.
std::string encode(std::string_view bytes);

}  // namespace nimbra::qp

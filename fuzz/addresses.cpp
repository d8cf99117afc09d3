// Header values: address lists (typed and from mail), encoded words and parameterised
// values such as Content-Type with RFC 2231 sections.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mime/Address.h"
#include "mime/EncodedWords.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    for (const auto& list : {nimbra::parseAddressList(value), nimbra::parseAddressHeader(value)})
        for (const nimbra::Address& address : list) {
            // A display name never carries a line break, whatever the encoded words held.
            if (address.name.find_first_of("\r\n") != std::string::npos) __builtin_trap();
            (void)nimbra::parseAddressList(address.full());
        }
    if (nimbra::text::isValidUTF8(value) && !nimbra::text::isValidUTF8(nimbra::decodeEncodedWords(value))) __builtin_trap();
    (void)nimbra::parseParameterizedHeader(value);
    return 0;
}

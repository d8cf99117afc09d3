// A provider's configuration document, as fetched during account setup.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "accounts/Autoconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    (void)nimbra::AutoconfigParser::parse(document);
    (void)nimbra::AutoconfigParser::servers(document);
    return 0;
}

// A mail's part written back from its tree reads back as that tree, in a body of its own and
// in the shadow root of a reader's part, and holds no element the mail did not hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "../tests/support/MarkupRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    if (const auto fault = nimbra::testing::markupRoundTripFault(html)) {
        std::fprintf(stderr, "%s\n", fault->c_str());
        __builtin_trap();
    }
    return 0;
}

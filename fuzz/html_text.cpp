// HTML bodies: read as text for previews, search and quoting, and stripped of tracking
// images before they are shown.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mime/BodyText.h"
#include "mime/TrackerBlocker.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const std::string text = nimbra::htmlToText(html);
    if (!nimbra::text::isValidUTF8(text)) __builtin_trap();
    const auto stripped = nimbra::TrackerBlocker::strip(html);
    // Stripping only removes whole tags: never more bytes than it was given.
    if (stripped.html.size() > html.size()) __builtin_trap();
    (void)nimbra::decodeHTMLEntities(html);
    return 0;
}

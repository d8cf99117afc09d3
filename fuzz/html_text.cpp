// HTML bodies: read as text for previews, search and quoting, and written back from their
// tree for the reader's page and a reply's quote.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "html/HTMLText.h"
#include "html/MailMarkup.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);
    const std::string text = nimbra::htmlToText(html);
    if (!nimbra::text::isValidUTF8(text)) __builtin_trap();
    nimbra::MailMarkupOptions options;
    options.scope = "m-part-1";
    options.beginningBytes = size / 2;
    const nimbra::MailMarkup written = nimbra::renderMailMarkup(html, options);
    if (!nimbra::text::isValidUTF8(written.html)) __builtin_trap();
    // Nothing the mail wrote as text or in an attribute is written back as a script.
    if (written.html.find("<script>") != std::string::npos || written.html.find("<script ") != std::string::npos)
        __builtin_trap();
    if (written.beginningEnd && *written.beginningEnd > written.html.size()) __builtin_trap();
    (void)nimbra::decodeHTMLEntities(html);
    return 0;
}

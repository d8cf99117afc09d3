// A whole message as the store and the reader read it: MIME tree, header fields,
// addresses, dates, bodies as text, previews and the analyses that run on every message.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imap/MailDate.h"
#include "mime/BodyText.h"
#include "mime/LoginCode.h"
#include "mime/MIMEParser.h"
#include "mime/SenderCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const nimbra::ParsedMessage message = nimbra::MIMEParser::parse(bytes);
    for (const char* name : {"From", "To", "Cc", "Reply-To"}) (void)message.headers.addresses(name);
    (void)message.headers.decoded("Subject");
    (void)message.headers.messageIDs("References");
    if (auto date = message.headers.raw("Date")) (void)nimbra::parseMailDate(*date);
    const std::string plain = message.plainText();
    (void)nimbra::makeSnippet(plain, 220);
    (void)message.listedAttachments();
    (void)nimbra::SenderCheck::warning(message, {"me@example.com"});
    (void)nimbra::LoginCode::find(message.headers.decoded("Subject").value_or(""), plain);
    return 0;
}

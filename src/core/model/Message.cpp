#include "model/Message.h"

#include "model/JsonFields.h"

namespace nimbra {

std::string rawValue(MailCategory c) { return c == MailCategory::people ? "people" : "updates"; }

template <>
std::optional<MailCategory> fromRawValue<MailCategory>(std::string_view raw) {
    if (raw == "people") return MailCategory::people;
    if (raw == "updates") return MailCategory::updates;
    return std::nullopt;
}

bool MessageSummary::isCopyOf(const MessageSummary& other) const {
    if (messageID.empty() || accountID != other.accountID || messageID != other.messageID || size != other.size)
        return false;
    // One folder never holds two copies under one message: two UIDs there are two messages
    // on the server, told apart or not by what is known of them yet.
    if (folderID == other.folderID) return false;
    return contentDigest.empty() || other.contentDigest.empty() || contentDigest == other.contentDigest;
}

void to_json(json::Json& j, MailCategory c) { j = rawValue(c); }
void from_json(const json::Json& j, MailCategory& c) { c = json::enumValue<MailCategory>(j, "category"); }

}  // namespace nimbra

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

bool MessageSummary::mayBeCopyOf(const MessageSummary& other) const {
    if (isCopyOf(other)) return true;
    if (messageID.empty() || accountID != other.accountID || messageID != other.messageID || size != other.size ||
        folderID == other.folderID)
        return false;
    return contentDigest.empty() || other.contentDigest.empty();
}

void to_json(json::Json& j, MailCategory c) { j = rawValue(c); }
void from_json(const json::Json& j, MailCategory& c) { c = json::enumValue<MailCategory>(j, "category"); }

}  // namespace nimbra

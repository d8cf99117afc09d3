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

namespace {

// The same Message-ID and size in the same account, and no stored bytes that differ.
bool lookAlike(const MessageSummary& a, const MessageSummary& b) {
    if (a.messageID.empty() || a.accountID != b.accountID || a.messageID != b.messageID || a.size != b.size) return false;
    return a.contentDigest.empty() || b.contentDigest.empty() || a.contentDigest == b.contentDigest;
}

}  // namespace

bool MessageSummary::mayBeCopyOf(const MessageSummary& other) const {
    // Rows of another folder with the same bytes are copies already, as the store settled.
    return isCopyOf(other) || (folderID != other.folderID && lookAlike(*this, other) &&
                               (contentDigest.empty() || other.contentDigest.empty()));
}

bool MessageSummary::mayHoldMessageOf(const MessageSummary& removed) const {
    return isCopyOf(removed) || lookAlike(*this, removed);
}

void to_json(json::Json& j, MailCategory c) { j = rawValue(c); }
void from_json(const json::Json& j, MailCategory& c) { c = json::enumValue<MailCategory>(j, "category"); }

}  // namespace nimbra

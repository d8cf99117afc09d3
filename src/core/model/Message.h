#pragma once
// One stored copy of a message: its header data as the store keeps it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/Address.h"
#include "model/Folder.h"
#include "model/Hashing.h"
#include "model/RawValue.h"
#include "platform/Date.h"
#include "platform/Json.h"

namespace nimbra {

// The split of incoming mail that the inbox tabs follow.
enum class MailCategory { people, updates };

std::string rawValue(MailCategory c);
template <>
std::optional<MailCategory> fromRawValue<MailCategory>(std::string_view raw);

void to_json(json::Json& j, MailCategory c);
void from_json(const json::Json& j, MailCategory& c);  // throws json::DecodeError

// A message present in two folders is two summaries.
struct MessageSummary {
    std::int64_t id = 0;  // the store's row id of this copy; its identity
    std::string accountID;
    std::int64_t folderID = 0;
    FolderRole folderRole = FolderRole::other;
    std::uint32_t uid = 0;
    std::string messageID;  // empty when the message has none
    std::string threadKey;
    std::string subject;
    Address from;
    std::vector<Address> to;
    std::vector<Address> cc;
    Date date;
    bool seen = false;
    bool flagged = false;
    bool answered = false;
    std::string snippet;  // empty until the body has been indexed
    bool hasAttachments = false;
    MailCategory category = MailCategory::people;
    std::vector<std::string> references;  // References then In-Reply-To, without repeats
    std::optional<std::string> unsubscribe;  // the List-Unsubscribe value
    bool hasBody = false;  // the whole raw message is stored locally
    std::int64_t size = 0;  // the server's RFC822.SIZE; 0 when it named none
    // SHA-256 (hex) of the stored raw message; empty until this copy's body is stored, and
    // for bodies stored before it was kept.
    std::string contentDigest;

    // Whether both are copies of one message in two folders: the same Message-ID and size,
    // and the same content where both bodies are known. A Message-ID alone is no proof:
    // some senders give every mail the same one, and anyone can reuse another's. Two rows
    // of one folder are never copies: the server holds them as two messages.
    bool isCopyOf(const MessageSummary& other) const;

    friend bool operator==(const MessageSummary&, const MessageSummary&) = default;
};

}  // namespace nimbra

template <>
struct std::hash<nimbra::MessageSummary> {
    std::size_t operator()(const nimbra::MessageSummary& m) const noexcept {
        using nimbra::hashing::hashAll;
        std::size_t h = hashAll(m.id, m.accountID, m.folderID, m.folderRole, m.uid, m.messageID,
                                m.threadKey, m.subject, m.from, m.to, m.cc, m.date);
        nimbra::hashing::combine(h, hashAll(m.seen, m.flagged, m.answered, m.snippet,
                                            m.hasAttachments, m.category, m.references,
                                            m.unsubscribe, m.hasBody, m.size, m.contentDigest));
        return h;
    }
};

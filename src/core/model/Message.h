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
    // for bodies stored before it was kept until the store has read them again.
    std::string contentDigest;
    // The row that stands for the message this row is a copy of (the same bytes in another
    // folder of the account), as the store decided when the digest was written; 0 while the
    // row stands for itself, as every row does whose bytes are not known.
    std::int64_t copyOf = 0;

    // Which message this row is: copies of one message share it, and so the cards, the
    // counts and the actions of a conversation take copies for one message alike.
    std::int64_t messageKey() const { return copyOf ? copyOf : id; }
    // Whether both rows are copies of one message (or the same row). Only the same bytes make
    // copies: a Message-ID and size are no proof, as some senders give every mail the same
    // one and anyone can reuse another's. Two rows of one folder are never copies: the
    // server holds them as two messages.
    bool isCopyOf(const MessageSummary& other) const {
        return accountID == other.accountID && messageKey() == other.messageKey();
    }
    // Whether the other row could still turn out a copy of this one: the same Message-ID and
    // size in another folder, and no stored bytes that differ. Never enough to show or count
    // them as one; enough not to call a message gone while a row that may be it is there
    // (another device moved it, and the moved copy's body is not stored yet).
    bool mayBeCopyOf(const MessageSummary& other) const;
    // Whether this row may hold the message a removed row held: a row that may be its copy,
    // or one of its own folder (read again under a new numbering, or the message moved out
    // and back) with the same Message-ID and size and no stored bytes that differ. Enough
    // not to call the removed row's message gone while this row is there.
    bool mayHoldMessageOf(const MessageSummary& removed) const;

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
                                            m.unsubscribe, m.hasBody, m.size, m.contentDigest, m.copyOf));
        return h;
    }
};

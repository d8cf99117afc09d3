#pragma once
// One attached file of a stored message, for the file browser.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mime/Address.h"
#include "model/Hashing.h"
#include "model/RawValue.h"
#include "platform/Date.h"

namespace nimbra {

struct AttachmentItem {
    // The file browser's filter; the raw value is the display text. No file is of kind all.
    enum class Kind { all, documents, images, spreadsheets, other };

    static constexpr std::array<Kind, 5> allKinds{Kind::all, Kind::documents, Kind::images,
                                                  Kind::spreadsheets, Kind::other};

    std::int64_t messageID = 0;  // the store's row id of the message, not a Message-ID
    std::string accountID;
    std::string threadKey;
    std::string filename;
    std::string mimeType;  // as the message declares it
    std::int64_t size = 0;
    Address from;
    std::string subject;
    Date date;

    // Two files of one message with the same name share an identity.
    std::string id() const { return std::to_string(messageID) + "|" + filename; }
    // Decided by the file name's extension; the media type counts only for images and PDF.
    Kind kind() const;

    friend bool operator==(const AttachmentItem&, const AttachmentItem&) = default;
};

std::string rawValue(AttachmentItem::Kind k);  // also the display text
template <>
std::optional<AttachmentItem::Kind> fromRawValue<AttachmentItem::Kind>(std::string_view raw);

}  // namespace nimbra

template <>
struct std::hash<nimbra::AttachmentItem> {
    std::size_t operator()(const nimbra::AttachmentItem& a) const noexcept {
        return nimbra::hashing::hashAll(a.messageID, a.accountID, a.threadKey, a.filename, a.mimeType,
                                        a.size, a.from, a.subject, a.date);
    }
};

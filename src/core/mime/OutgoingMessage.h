#pragma once
// A message to be sent, as the composer, the outbox and the unsubscribe step describe
// it, and the files attached to it. build() turns it into RFC 5322 bytes.
#include <string>
#include <vector>
#include <optional>

#include "mime/Address.h"
#include "platform/Date.h"
#include "platform/Json.h"

namespace nimbra {

struct OutgoingAttachment {
    std::string id;  // a random UUID in upper-case text form; not derived from the content
    std::string filename;  // shown to the recipient
    std::string mimeType;  // written verbatim; may carry parameters ("text/calendar; method=REPLY")
    std::string data;      // the file's bytes
    // Set for a picture the HTML shows by "cid:": it goes beside the HTML (inline, with
    // this Content-ID, held without angle brackets) instead of among the attached files.
    std::optional<std::string> contentID;

    OutgoingAttachment() = default;  // for decoding; make attachments with the constructor below
    // A new attachment with a fresh id.
    OutgoingAttachment(std::string filename, std::string mimeType, std::string data);

    friend bool operator==(const OutgoingAttachment&, const OutgoingAttachment&) = default;
};

struct OutgoingMessage {
    Address from;
    std::vector<Address> to;
    std::vector<Address> cc;
    std::vector<Address> bcc;  // never written into the message
    std::string subject;
    std::string text;
    std::optional<std::string> html;  // when absent, an HTML body is made from text
    std::optional<std::string> inReplyTo;  // ids are held without angle brackets
    std::vector<std::string> references;
    std::vector<OutgoingAttachment> attachments;
    std::string messageID;
    Date date;

    OutgoingMessage() = default;  // for decoding; make messages with the constructor below
    // A new message from this sender, dated now, with a fresh id at the sender's domain.
    explicit OutgoingMessage(Address sender);

    // The envelope recipients: the email of every To, then Cc, then Bcc address, in
    // order, duplicates kept.
    std::vector<std::string> recipients() const;

    // The complete message as UTF-8 bytes with CR LF line ends; pictures with a content id
    // go with the HTML in a multipart/related part. Display names, the
    // subject and file names are neutralised (controls become spaces); an address, a
    // message id or a media type that could break out of its header (line breaks, NUL,
    // blanks, angle brackets…), and so does such a content id: MailError, nothing built.
    std::string build() const;

    friend bool operator==(const OutgoingMessage&, const OutgoingMessage&) = default;
};

void to_json(json::Json& j, const OutgoingAttachment& a);
void from_json(const json::Json& j, OutgoingAttachment& a);  // throws json::DecodeError
void to_json(json::Json& j, const OutgoingMessage& m);
void from_json(const json::Json& j, OutgoingMessage& m);  // throws json::DecodeError

}  // namespace nimbra

template <>
struct std::hash<nimbra::OutgoingAttachment> {
    std::size_t operator()(const nimbra::OutgoingAttachment& a) const noexcept {
        std::size_t h = std::hash<std::string>()(a.id);
        for (const auto* s : {&a.filename, &a.mimeType, &a.data}) h = h * 31 + std::hash<std::string>()(*s);
        return h * 31 + std::hash<std::string>()(a.contentID.value_or(""));
    }
};

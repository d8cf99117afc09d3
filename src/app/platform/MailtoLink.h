#pragma once
// A mailto link (RFC 6068) read into the fields the composer has: the addresses of the
// path and of every "to", "cc" and "bcc" field, the first "subject" and "body", and
// "in-reply-to". Other header fields are ignored, as the RFC asks of unsafe ones.
#include <QUrl>
#include <optional>
#include <string>

namespace nimbra::app {

struct MailtoLink {
    std::string to, cc, bcc;  // address lists as a user would type them, ", " apart
    std::string subject;
    std::string body;  // lines end in "\n"
    std::optional<std::string> inReplyTo;  // a message id without its angle brackets
    friend bool operator==(const MailtoLink&, const MailtoLink&) = default;
};

// None when the link's scheme is not mailto.
std::optional<MailtoLink> readMailto(const QUrl& link);

}  // namespace nimbra::app

#pragma once
// The ways out that a mailing list names in its List-Unsubscribe header (RFC 2369),
// with the one-click address that List-Unsubscribe-Post allows (RFC 8058).
#include <optional>
#include <string>
#include <string_view>

#include "mime/Headers.h"

namespace nimbra {

// An e-mail that unsubscribes when sent: one recipient, a one-line subject and a body
// whose line breaks were turned into blanks (the list cannot smuggle in headers).
struct UnsubscribeMail {
    std::string address;
    std::string subject;
    std::string body;

    friend bool operator==(const UnsubscribeMail&, const UnsubscribeMail&) = default;
};

struct UnsubscribeOptions {
    std::optional<std::string> oneClick;  // an https address that accepts the one-click POST
    std::optional<std::string> web;       // an http or https page for the user to open
    std::optional<UnsubscribeMail> mailto;

    UnsubscribeOptions() = default;
    // Reads the raw header values; never fails (the result may be empty).
    UnsubscribeOptions(std::string_view listUnsubscribe, std::optional<std::string_view> listUnsubscribePost);

    // None when the message names no List-Unsubscribe or no usable way out.
    static std::optional<UnsubscribeOptions> fromHeaders(const MIMEHeaders& headers);

    bool isEmpty() const { return !oneClick && !web && !mailto; }

    friend bool operator==(const UnsubscribeOptions&, const UnsubscribeOptions&) = default;
};

// A mailto address read into one recipient with subject and body ("unsubscribe" where
// the address names none). None when it does not name exactly one plain address.
std::optional<UnsubscribeMail> parseUnsubscribeMailto(std::string_view mailto);

}  // namespace nimbra

#pragma once
// Carrying out an unsubscribe: the one-click POST first, then the e-mail, else a page
// handed back for the user to open.
#include <functional>
#include <optional>
#include <string>

#include "sync/UnsubscribeOptions.h"

namespace nimbra {

struct UnsubscribeResult {
    enum class Kind { openPage, done };
    Kind kind = Kind::done;
    std::string url;  // for openPage: an http or https page

    static UnsubscribeResult openPage(std::string url) { return {Kind::openPage, std::move(url)}; }
    static UnsubscribeResult done() { return {Kind::done, {}}; }

    friend bool operator==(const UnsubscribeResult&, const UnsubscribeResult&) = default;
};

// Sends the one-click POST. Tests stand in for the network through it.
class UnsubscribePoster {
public:
    virtual ~UnsubscribePoster() = default;
    // The HTTP status of the answer, or none when no answer came (refused target,
    // network failure, time-out).
    virtual std::optional<long> postOneClick(const std::string& url) const = 0;
};

namespace Unsubscriber {

// Sends one e-mail (address, subject, body); throws what the send throws.
using SendEmail = std::function<void(const std::string& address, const std::string& subject, const std::string& body)>;

// The body of every one-click POST.
inline constexpr std::string_view oneClickBody = "List-Unsubscribe=One-Click";

// Throws MailError::notConfigured "This sender doesn't offer a way to unsubscribe." for
// empty options, and whatever sendEmail throws.
UnsubscribeResult run(const UnsubscribeOptions& options, const UnsubscribePoster& poster, const SendEmail& sendEmail);

}  // namespace Unsubscriber
}  // namespace nimbra

/*
 * Tries the offered ways to unsubscribe in a fixed order and stops at the first that can be used:
 * the POST, the e-mail, then a page for the caller to open. With none usable it throws.
 */
#include "sync/Unsubscriber.h"

#include "net/MailError.h"
#include "platform/Text.h"

namespace nimbra::Unsubscriber {
namespace {

bool isWebPage(const std::string& url) {
    const std::string lower = text::asciiLower(url);
    return lower.starts_with("https://") || lower.starts_with("http://");
}

}  // namespace

UnsubscribeResult run(const UnsubscribeOptions& options, const UnsubscribePoster& poster, const SendEmail& sendEmail) {
    // One-click goes only over https, whatever the options say.
    if (options.oneClick && text::asciiLower(*options.oneClick).starts_with("https://")) {
        const auto status = poster.postOneClick(*options.oneClick);
        // No status, or one outside 200-299 such as 404, is not an error: control falls through to
        // the next way.
        if (status && *status >= 200 && *status <= 299) return UnsubscribeResult::done();
    }
    if (options.mailto) {
        sendEmail(options.mailto->address, options.mailto->subject, options.mailto->body);
        return UnsubscribeResult::done();
    }
    // Only web pages are handed back to be opened.
    if (options.web && isWebPage(*options.web)) return UnsubscribeResult::openPage(*options.web);
    // Reached when the POST failed and neither mailto nor web helped.
    if (options.oneClick && isWebPage(*options.oneClick)) return UnsubscribeResult::openPage(*options.oneClick);
    throw MailError::notConfigured("This sender doesn't offer a way to unsubscribe.");
}

}  // namespace nimbra::Unsubscriber

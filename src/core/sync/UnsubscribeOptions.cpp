/*
 * Reads a message's unsubscribe headers into up to three ways out: a one-click address, a web page
 * and a mail to send. The header value is cut into its bracketed addresses, which are then sorted
 * by scheme in the order the list gives them. The first usable address fills each slot, and one
 * that fails its checks is passed over so that a later one can take its place. A mailto address is
 * taken apart and decoded before its recipient is checked.
 */
#include "sync/UnsubscribeOptions.h"

#include <vector>

#include "net/QueryString.h"
#include "platform/Text.h"
#include "platform/URLComponents.h"
#include "smtp/SMTPClient.h"

namespace nimbra {
namespace {

// The texts between "<" and the next ">", trimmed, in order. A "<" without a closing
// ">" ends the scan; what was found before it stays.
std::vector<std::string> bracketedAddresses(std::string_view value) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (true) {
        const auto open = value.find('<', at);
        if (open == std::string_view::npos) break;
        const auto close = value.find('>', open + 1);
        if (close == std::string_view::npos) break;
        found.push_back(text::trimmedWhitespaceAndNewlines(value.substr(open + 1, close - open - 1)));
        at = close + 1;
    }
    return found;
}

// Blanks and tabs are dropped and letters lowered before the search, so "List-Unsubscribe =
// One-Click" is allowed as well. An absent header allows nothing.
bool allowsOneClick(std::optional<std::string_view> post) {
    if (!post) return false;
    std::string compact;
    for (char c : *post)
        if (c != ' ' && c != '\t') compact += c;
    return text::contains(text::asciiLower(compact), "list-unsubscribe=one-click");
}

bool isWebAddress(const std::string& address) {
    const auto url = URLComponents::parse(address);
    return url && (url->scheme == "http" || url->scheme == "https") && !url->host.empty();
}

// Text that does not percent-decode is used as written, not refused.
std::string decodedOrRaw(std::string_view text) {
    return query::percentDecode(text).value_or(std::string(text));
}

// A subject or body is kept on one line: CR, LF and other controls become blanks.
std::string oneLine(std::string_view text) { return text::trimmed(text::replacingControls(text)); }

}  // namespace

std::optional<UnsubscribeMail> parseUnsubscribeMailto(std::string_view mailto) {
    if (!text::startsWithIgnoreCaseASCII(mailto, "mailto:")) return std::nullopt;
    std::string_view rest = mailto.substr(7);
    // The fragment is cut first, so a "?" after "#" does not start a query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string_view path = rest, queryText;
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        path = rest.substr(0, q);
        queryText = rest.substr(q + 1);
    }
    // Decoding comes before the checks, so that they see the real characters: "%2C" is already a
    // comma when the separators are looked for.
    const std::string address = text::trimmed(decodedOrRaw(path));
    // Exactly one plain address: a list ("a@x,b@y"), a display name or anything that
    // could change the SMTP envelope is not taken.
    if (address.find('@') == std::string::npos || address.find('@') != address.rfind('@')) return std::nullopt;
    if (address.find_first_of(",;\"()") != std::string::npos) return std::nullopt;
    if (!SMTPClient::isSafeEnvelopeAddress(address)) return std::nullopt;

    std::optional<std::string> subject, body;
    for (const auto& item : text::split(queryText, "&")) {
        if (item.empty()) continue;
        const auto eq = item.find('=');
        const std::string name = text::asciiLower(decodedOrRaw(std::string_view(item).substr(0, eq)));
        // An item without "=" has no value: the default text applies to it.
        const std::string value = eq == std::string::npos ? std::string()
                                                           : decodedOrRaw(std::string_view(item).substr(eq + 1));
        // The first subject and body win, even when empty: "subject=&subject=stop" gives the
        // default "unsubscribe", as the slot was already set.
        if (name == "subject" && !subject) subject = oneLine(value);
        else if (name == "body" && !body) body = oneLine(value);
    }
    const auto orDefault = [](const std::optional<std::string>& v) {
        return v && !v->empty() ? *v : std::string("unsubscribe");
    };
    return UnsubscribeMail{address, orDefault(subject), orDefault(body)};
}

UnsubscribeOptions::UnsubscribeOptions(std::string_view listUnsubscribe,
                                       std::optional<std::string_view> listUnsubscribePost) {
    const bool oneClickAllowed = allowsOneClick(listUnsubscribePost);
    for (const auto& address : bracketedAddresses(listUnsubscribe)) {
        const std::string lower = text::asciiLower(address);
        if (lower.starts_with("https://") || lower.starts_with("http://")) {
            if (!isWebAddress(address)) continue;
            // With one-click allowed, the first https address goes to oneClick and a second one to
            // web; an http address can only go to web. Without it, the first of either goes to
            // web.
            if (oneClickAllowed && !oneClick && lower.starts_with("https://")) oneClick = address;
            else if (!web) web = address;
        } else if (lower.starts_with("mailto:") && !mailto) {
            mailto = parseUnsubscribeMailto(address);
        }
    }
}

std::optional<UnsubscribeOptions> UnsubscribeOptions::fromHeaders(const MIMEHeaders& headers) {
    const auto value = headers.raw("List-Unsubscribe");
    if (!value) return std::nullopt;
    const auto post = headers.raw("List-Unsubscribe-Post");
    UnsubscribeOptions options(*value, post ? std::optional<std::string_view>(*post) : std::nullopt);
    if (options.isEmpty()) return std::nullopt;
    return options;
}

}  // namespace nimbra

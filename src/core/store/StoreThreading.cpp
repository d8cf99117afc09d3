// The category of an incoming message: mail from people, or updates sent by machines.
#include <array>
#include <string_view>

#include "platform/Text.h"
#include "store/Store.h"

namespace nimbra {
namespace {

// Entries must be lower case: localPart lower-cases the address and matchesAutomated compares
// exact characters.
constexpr std::array<std::string_view, 17> automatedLocalParts{
    "noreply",  "no-reply", "no_reply", "donotreply", "do-not-reply", "notification",
    "notifications", "newsletter", "mailer-daemon", "bounce", "alerts", "updates",
    "news",     "marketing", "digest",  "receipts",  "billing"};

constexpr std::array<std::string_view, 3> bulkPrecedence{"bulk", "list", "junk"};

// The first non-empty piece of the address split at "@", lower-cased.
std::string localPart(std::string_view email) {
    std::size_t start = 0;
    while (start < email.size()) {
        std::size_t at = email.find('@', start);
        if (at == std::string_view::npos) at = email.size();
        if (at > start) return text::lowercased(email.substr(start, at - start));
        start = at + 1;
    }
    return {};
}

// The name must be set off by a separator: "news" matches "news-eu", "news+42" and "acme-news",
// but not "newsroom" or "acme+news", since a plus counts only after the name.
bool matchesAutomated(std::string_view local, std::string_view name) {
    if (local == name) return true;
    if (local.size() > name.size() && local.substr(0, name.size()) == name &&
        (local[name.size()] == '-' || local[name.size()] == '+'))
        return true;
    // The size check comes first because the unsigned subtraction would wrap for a local part no
    // longer than the name.
    return local.size() > name.size() && local.substr(local.size() - name.size()) == name &&
           local[local.size() - name.size() - 1] == '-';
}

}  // namespace

MailCategory Store::classify(const MIMEHeaders& headers, const std::optional<Address>& from) {
    // Presence alone decides here; the values are not read.
    if (headers.raw("List-Unsubscribe") || headers.raw("List-Id")) return MailCategory::updates;
    if (auto precedence = headers.raw("Precedence")) {
        std::string value = text::lowercased(*precedence);
        for (std::string_view bulk : bulkPrecedence)
            if (value == bulk) return MailCategory::updates;
    }
    // "no" marks mail that was not sent automatically, so it goes on to the sender check, while
    // "auto-replied" gives updates.
    if (auto autoSubmitted = headers.raw("Auto-Submitted"); autoSubmitted && text::lowercased(*autoSubmitted) != "no")
        return MailCategory::updates;
    // Without a sender the name check is skipped, and the message counts as from people.
    std::string local = from ? localPart(from->email) : std::string();
    if (!local.empty())
        for (std::string_view name : automatedLocalParts)
            if (matchesAutomated(local, name)) return MailCategory::updates;
    return MailCategory::people;
}

}  // namespace nimbra

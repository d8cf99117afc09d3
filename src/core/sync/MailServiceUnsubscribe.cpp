// MailService: a thread's ways to unsubscribe, carrying one out, and the record of it.
#include <ranges>

#include "net/MailError.h"
#include "platform/Text.h"
#include "sync/MailService.h"

namespace nimbra {
namespace {

std::string recordKey(const std::string& address) { return "unsubscribed." + text::lowercased(address); }

}  // namespace

std::optional<UnsubscribeOptions> MailService::unsubscribeOptions(const ThreadSummary& thread) {
    const auto messages = store_->conversation(thread.accountID, thread.threadKey, false);
    for (const auto& message : messages | std::views::reverse) {
        if (!message.unsubscribe) continue;
        // The stored file carries List-Unsubscribe-Post, which alone allows one-click.
        if (const auto raw = store_->rawMessage(message)) {
            if (auto options = UnsubscribeOptions::fromHeaders(MIMEParser::parse(*raw).headers)) return options;
        }
        UnsubscribeOptions fromStored(*message.unsubscribe, std::nullopt);
        if (!fromStored.isEmpty()) return fromStored;
    }
    return std::nullopt;
}

UnsubscribeResult MailService::unsubscribe(const ThreadSummary& thread) {
    const auto options = unsubscribeOptions(thread);
    if (!options) throw MailError::notConfigured("This sender doesn't offer a way to unsubscribe.");
    const auto account = storedAccount(thread.accountID);
    if (!account) throw MailError::notConfigured(notConnected);
    const auto s = session(thread.accountID);

    const auto sendEmail = [&](const std::string& address, const std::string& subject, const std::string& body) {
        if (!s) throw MailError::notConfigured(notConnected);
        OutgoingMessage message(account->address());
        message.to = {Address{"", address}};
        message.subject = subject;
        message.text = body;
        s->send(message);
    };
    const auto result = Unsubscriber::run(*options, *poster_, sendEmail);
    // Only an unsubscribe that was carried out is remembered; a page handed back for the
    // user to open may never be visited.
    if (result.kind == UnsubscribeResult::Kind::done) {
        try {
            store_->setSetting(recordKey(thread.from.email), clock_->now().iso8601());
        } catch (...) {
        }
    }
    return result;
}

bool MailService::isUnsubscribed(const std::string& address) { return store_->setting(recordKey(address)).has_value(); }

}  // namespace nimbra

// MailService: sending now, keeping messages in the outbox, taking them back and moving
// their send time, and the follow-up reminder of a sent message.
#include "net/MailError.h"
#include "sync/MailService.h"

namespace nimbra {

void MailService::recordFollowUp(const std::string& accountID, const OutgoingMessage& message,
                                 std::int64_t remindDays) {
    if (remindDays < 1) return;
    std::vector<Address> recipients = message.to;
    recipients.insert(recipients.end(), message.cc.begin(), message.cc.end());
    const Date now = clock_->now();
    try {
        store_->addFollowUp(accountID, message.messageID, message.subject, recipients, now,
                            now.adding(static_cast<double>(remindDays) * 86400));
    } catch (...) {
        // The message went out; a missing reminder is no reason to report a failure.
    }
}

SendOutcome MailService::send(const OutgoingMessage& message, const std::string& accountID,
                              std::int64_t remindDays, const SMTPClient::Progress& progress) {
    const auto s = session(accountID);
    if (!s) throw MailError::notConfigured(notConnected);
    const SendOutcome outcome = s->send(message, progress);
    recordFollowUp(accountID, message, remindDays);
    return outcome;
}

ScheduledMessage MailService::schedule(const OutgoingMessage& message, const std::string& accountID, Date at,
                                       std::int64_t remindDays, const std::optional<std::string>& fromDraft) {
    auto entry = store_->schedule(message, accountID, at, remindDays, fromDraft);
    restartScheduler();
    return entry;
}

std::optional<OutgoingMessage> MailService::cancelScheduled(const std::string& id) {
    // The claim keeps a delivery and this from both having the entry.
    if (!store_->beginSending(id)) return std::nullopt;
    auto content = store_->scheduledContent(id);
    if (!content) {
        // Kept: taking back a message that can't be read would drop it without a word.
        const std::string sentence = "The scheduled message could not be read.";
        store_->endSending(id, sentence);
        throw MailError::commandFailed(sentence);
    }
    store_->removeScheduled(id);
    return content;
}

bool MailService::deleteScheduled(const std::string& id) {
    if (!store_->beginSending(id)) return false;
    store_->removeScheduled(id);
    return true;
}

Store::RescheduleOutcome MailService::reschedule(const std::string& id, Date at) {
    const auto outcome = store_->reschedule(id, at);
    restartScheduler();
    return outcome;
}

}  // namespace nimbra

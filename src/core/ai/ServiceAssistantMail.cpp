/*
 * Carries out the assistant's mail operations on the running app's mail service. Queries on stored
 * mail, and the saving of triage and events, go straight to the store; fetching a body, moving a
 * thread and changing its read or flagged state go through MailService or an account's session.
 * The adapter adds no caching, locking or error handling, so results and exceptions reach the
 * caller unchanged.
 */
#include "ai/ServiceAssistantMail.h"

#include "net/MailError.h"

namespace nimbra {

// The service must not be null, as the methods dereference it without a check.
ServiceAssistantMail::ServiceAssistantMail(std::shared_ptr<MailService> service) : service_(std::move(service)) {}

std::vector<Account> ServiceAssistantMail::accounts() { return store().accounts(); }

std::vector<MessageSummary> ServiceAssistantMail::conversation(const std::string& accountID,
                                                               const std::string& threadKey, bool includeDeleted) {
    return store().conversation(accountID, threadKey, includeDeleted);
}

// Looks in the store only and starts no download; an empty optional is passed on, and the caller
// decides whether to call download.
std::optional<std::string> ServiceAssistantMail::storedMessage(const MessageSummary& message) {
    return store().rawMessage(message);
}

std::vector<ThreadSummary> ServiceAssistantMail::threads(const MailboxScope& scope,
                                                         std::optional<MailCategory> category, std::int64_t limit) {
    return store().threads(scope, category, limit);
}

std::vector<ThreadSummary> ServiceAssistantMail::search(const std::string& text, std::int64_t limit) {
    return store().search(text, limit);
}

std::vector<UpcomingItem> ServiceAssistantMail::upcoming(Date from, Date to,
                                                         const std::optional<std::string>& accountID,
                                                         std::int64_t limit) {
    return store().upcoming(from, to, accountID, limit);
}

std::vector<FollowUp> ServiceAssistantMail::followUps() { return store().followUps(); }

std::vector<ThreadSummary> ServiceAssistantMail::threadsNeedingTriage(std::int64_t limit) {
    return store().threadsNeedingTriage(limit);
}

void ServiceAssistantMail::setTriage(const std::string& accountID, const std::string& threadKey,
                                     const Triage& triage, Date latest) {
    store().setTriage(accountID, threadKey, triage, latest);
}

// An empty event is handed on too, not skipped: batch triage relies on it to clear an event stored
// earlier.
void ServiceAssistantMail::setEvent(const std::string& accountID, const std::string& threadKey,
                                    const std::optional<MailEvent>& event) {
    store().setEvent(accountID, threadKey, event);
}

// Asks the session of the message's own account for the body, without looking in the store first.
// An account with no session throws notConfigured, so a missing connection can't be mistaken for
// an empty message.
std::string ServiceAssistantMail::download(const MessageSummary& message) {
    const auto session = service_->session(message.accountID);
    if (!session) throw MailError::notConfigured(MailService::notConnected);
    return session->fetchBody(message);
}

// Goes through the service rather than the store; the delay, set or empty, and the returned string
// pass through untouched.
std::string ServiceAssistantMail::move(const ThreadSummary& thread, FolderRole to, const MailboxScope& from,
                                       std::optional<double> delay) {
    return service_->move(thread, to, from, delay);
}

// The result is the service's own answer, as it is for setFlagged.
bool ServiceAssistantMail::setRead(bool read, const ThreadSummary& thread) { return service_->setRead(read, thread); }

bool ServiceAssistantMail::setFlagged(bool flagged, const ThreadSummary& thread) {
    return service_->setFlagged(flagged, thread);
}

}  // namespace nimbra

/*
 * Binds the AssistantMail interface to one shared MailService. Calls take one of two paths: the
 * private store() accessor for what is kept locally, or the service itself for work on the
 * mailbox. The service pointer is the only state, so the object adds nothing of its own to
 * synchronize.
 */
#pragma once
// The assistant's view of the mail: the store and the mail service of the running app.
// Safe to call from several threads at once, as the store and the service are.
#include <memory>

#include "ai/AssistantMail.h"
#include "sync/MailService.h"

namespace nimbra {

class ServiceAssistantMail final : public AssistantMail {
public:
    explicit ServiceAssistantMail(std::shared_ptr<MailService> service);

    std::vector<Account> accounts() override;
    std::vector<MessageSummary> conversation(const std::string& accountID, const std::string& threadKey,
                                             bool includeDeleted) override;
    std::optional<std::string> storedMessage(const MessageSummary& message) override;
    std::vector<ThreadSummary> threads(const MailboxScope& scope, std::optional<MailCategory> category,
                                       std::int64_t limit) override;
    std::vector<ThreadSummary> search(const std::string& text, std::int64_t limit) override;
    std::vector<UpcomingItem> upcoming(Date from, Date to, const std::optional<std::string>& accountID,
                                       std::int64_t limit) override;
    std::vector<FollowUp> followUps() override;
    std::vector<ThreadSummary> threadsNeedingTriage(std::int64_t limit) override;
    void setTriage(const std::string& accountID, const std::string& threadKey, const Triage& triage,
                   Date latest) override;
    void setEvent(const std::string& accountID, const std::string& threadKey,
                  const std::optional<MailEvent>& event) override;

    // From here on the calls go through the service or a session instead of the store.
    std::string download(const MessageSummary& message) override;
    std::string move(const ThreadSummary& thread, FolderRole to, const MailboxScope& from,
                     std::optional<double> delay) override;
    bool setRead(bool read, const ThreadSummary& thread) override;
    bool setFlagged(bool flagged, const ThreadSummary& thread) override;

private:
    // The store is looked up through the service on each call, not cached, and must exist by then.
    // The method is const yet returns a mutable Store, because constness covers the pointer and
    // not what it points to.
    Store& store() const { return *service_->store(); }
    // Shared ownership keeps the service alive for as long as this adapter exists.
    std::shared_ptr<MailService> service_;
};

}  // namespace nimbra

#pragma once
// The calls the assistant makes of the mail store and the mail service, and nothing
// more. The application's mail service implements it; tests use an in-memory double.
// Several assistant calls may run at once on different threads, so an implementation
// must be safe to call concurrently (the store and the service are).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/Account.h"
#include "model/Event.h"
#include "model/Folder.h"
#include "model/MailboxScope.h"
#include "model/Message.h"
#include "model/Outbox.h"
#include "model/Thread.h"
#include "model/Triage.h"
#include "platform/Date.h"

namespace nimbra {

class AssistantMail {
public:
    virtual ~AssistantMail() = default;

    // ---- the store: reads never throw, writes throw the store's error ----
    virtual std::vector<Account> accounts() = 0;
    // One copy per message, oldest first; copies in trash and junk left out unless asked.
    virtual std::vector<MessageSummary> conversation(const std::string& accountID, const std::string& threadKey,
                                                     bool includeDeleted) = 0;
    // The raw bytes of one stored copy of a message; none when its body is not stored, or
    // the copy is no longer.
    virtual std::optional<std::string> storedMessage(const MessageSummary& message) = 0;
    virtual std::vector<ThreadSummary> threads(const MailboxScope& scope, std::optional<MailCategory> category,
                                               std::int64_t limit) = 0;
    virtual std::vector<ThreadSummary> search(const std::string& text, std::int64_t limit) = 0;
    virtual std::vector<UpcomingItem> upcoming(Date from, Date to, const std::optional<std::string>& accountID,
                                               std::int64_t limit) = 0;
    virtual std::vector<FollowUp> followUps() = 0;
    virtual std::vector<ThreadSummary> threadsNeedingTriage(std::int64_t limit) = 0;
    virtual void setTriage(const std::string& accountID, const std::string& threadKey, const Triage& triage,
                           Date latest) = 0;
    virtual void setEvent(const std::string& accountID, const std::string& threadKey,
                          const std::optional<MailEvent>& event) = 0;

    // ---- the mail service: these may throw ----
    // The raw message fetched from its server.
    virtual std::string download(const MessageSummary& message) = 0;
    // Moves the thread's copies; returns the undo group, empty when nothing was moved. No
    // delay: the service's own window.
    virtual std::string move(const ThreadSummary& thread, FolderRole to, const MailboxScope& from,
                             std::optional<double> delay) = 0;
    // True when some copy changed.
    virtual bool setRead(bool read, const ThreadSummary& thread) = 0;
    virtual bool setFlagged(bool flagged, const ThreadSummary& thread) = 0;
};

}  // namespace nimbra

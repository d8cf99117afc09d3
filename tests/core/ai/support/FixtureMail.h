#pragma once
// An in-memory stand-in for the mail store and service the assistant works over: two
// accounts and about thirty stored message copies, with raw files in a private folder
// (some bodies only downloadable, some not reachable at all). Service calls are recorded
// and can be made to fail.
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/AssistantMail.h"
#include "platform/Clock.h"

namespace nimbra::testing {

// Thursday 2026-03-05 14:00:00 UTC: the fixture's "now".
inline constexpr double fixtureNow = 1772719200.0;

class FixedClock : public Clock {
public:
    explicit FixedClock(Date now = Date{fixtureNow}) : now_(now) {}
    Date now() const override { return now_; }
    bool sleep(double, std::stop_token stop) override { return !stop.stop_requested(); }

private:
    Date now_;
};

class FixtureMail : public AssistantMail {
public:
    enum class Body { stored, storedHTML, downloadOnly, unreachable };

    // With `populate` false the store starts empty (accounts included).
    explicit FixtureMail(bool populate = true);
    ~FixtureMail() override;
    FixtureMail(const FixtureMail&) = delete;
    FixtureMail& operator=(const FixtureMail&) = delete;

    // Adds one stored copy; `hoursAgo` counts back from the fixture's now.
    MessageSummary& add(const std::string& accountID, FolderRole role, const std::string& threadKey,
                        const std::string& subject, const Address& from, const std::vector<Address>& to,
                        double hoursAgo, const std::string& body, Body kind = Body::stored, bool seen = true);

    std::optional<ThreadSummary> threadOf(const std::string& accountID, const std::string& threadKey);
    std::optional<ThreadSummary> threadWithSubject(const std::string& subject);

    // ---- AssistantMail ----
    std::vector<Account> accounts() override { return accountList; }
    std::vector<MessageSummary> conversation(const std::string& accountID, const std::string& threadKey,
                                             bool includeDeleted) override;
    std::optional<std::string> storedMessage(const MessageSummary& message) override;
    std::vector<ThreadSummary> threads(const MailboxScope& scope, std::optional<MailCategory> category,
                                       std::int64_t limit) override;
    std::vector<ThreadSummary> search(const std::string& text, std::int64_t limit) override;
    std::vector<UpcomingItem> upcoming(Date from, Date to, const std::optional<std::string>& accountID,
                                       std::int64_t limit) override;
    std::vector<FollowUp> followUps() override { return reminders; }
    std::vector<ThreadSummary> threadsNeedingTriage(std::int64_t limit) override;
    void setTriage(const std::string& accountID, const std::string& threadKey, const Triage& triage,
                   Date latest) override;
    void setEvent(const std::string& accountID, const std::string& threadKey,
                  const std::optional<MailEvent>& event) override;
    std::string download(const MessageSummary& message) override;
    std::string move(const ThreadSummary& thread, FolderRole to, const MailboxScope& from,
                     std::optional<double> delay) override;
    bool setRead(bool read, const ThreadSummary& thread) override;
    bool setFlagged(bool flagged, const ThreadSummary& thread) override;

    // ---- the data ----
    std::vector<Account> accountList;
    std::vector<MessageSummary> messages;
    std::map<std::string, Triage> triage;      // by thread id
    std::map<std::string, Date> triageLatest;  // by thread id
    std::map<std::string, MailEvent> events;   // by thread id
    std::vector<FollowUp> reminders;
    std::map<std::int64_t, std::string> downloadable;  // raw messages the "server" still has

    // ---- recorded calls and injected failures ----
    std::vector<std::string> calls;            // "move|<thread id>|archive|<delay>", "setRead|…", …
    std::set<std::string> failingThreads;      // service calls on these throw
    int setTriageFailsAt = 0;                  // the n-th setTriage call throws (0: never)
    int setTriageCount = 0;

private:
    std::filesystem::path rawURL(const MessageSummary& m) const;

    std::filesystem::path dir_;
    std::int64_t nextID_ = 1;
    std::uint32_t nextUID_ = 100;
};

}  // namespace nimbra::testing

#pragma once
// The AI features as one value: the mail they read and change, and the Messages API
// client they ask. Every operation runs on the calling thread and may block on the
// network; callers that must stay responsive run it on a worker and pass a stop token.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "ai/AIError.h"
#include "ai/AIRecords.h"
#include "ai/AssistantMail.h"
#include "ai/ClaudeClient.h"
#include "platform/Clock.h"
#include "platform/Json.h"

namespace nimbra {

// An Ask call that hit its request limit. Its sentence is the user's; the actions the
// agent had already carried out come with it, so that they can still be undone.
class AskLimitReached : public AIError {
public:
    explicit AskLimitReached(AskResult partial);
    const AskResult& partial() const noexcept { return partial_; }

private:
    AskResult partial_;
};

class Assistant {
public:
    static constexpr int askRequestLimit = 12;
    // A translation is asked for the first this many characters of a text.
    static constexpr std::size_t translationLimit = 24000;

    // `timeZoneID` is the user's zone for reading and writing local dates (empty: the
    // machine's own).
    Assistant(std::shared_ptr<AssistantMail> service, ClaudeClient client,
              std::shared_ptr<Clock> clock = Clock::system(), std::string timeZoneID = {});

    const ClaudeClient& client() const { return client_; }
    AssistantMail& service() const { return *service_; }

    // ---- context ----
    // The conversation as prompt text, each message's text cut to the limit. Bodies not
    // stored yet are downloaded; never fails.
    std::string transcript(const ThreadSummary& thread, std::size_t perMessageLimit) const;

    // ---- summaries and translation (streamed) ----
    void summarize(const ThreadSummary& thread, const TextSink& onPiece, std::stop_token stop = {}) const;
    void translate(const std::string& text, const std::string& language, const TextSink& onPiece,
                   std::stop_token stop = {}) const;

    // ---- the daily brief ----
    AskResult dailyBrief(const std::optional<std::string>& accountID, std::stop_token stop = {}) const;

    // ---- quick replies ----
    std::vector<std::string> quickReplies(const ThreadSummary& thread, std::stop_token stop = {}) const;

    // ---- drafting and subjects ----
    void draft(const std::string& accountID, const std::optional<ThreadSummary>& replyingTo,
               const std::string& instruction, const std::string& current, const TextSink& onPiece,
               std::stop_token stop = {}) const;
    std::string suggestSubject(const std::string& body, std::stop_token stop = {}) const;

    // ---- triage ----
    // Classifies the threads in one request and stores each verdict; the count stored.
    int triage(const std::vector<ThreadSummary>& threads, std::stop_token stop = {}) const;
    int triageNewMail(int limit, std::stop_token stop = {}) const;

    // ---- the Ask agent ----
    using ProgressSink = std::function<void(const std::string& line)>;
    AskResult ask(const std::string& question, const std::optional<std::string>& accountID,
                  const std::vector<AskTurn>& history, const ProgressSink& onProgress,
                  std::stop_token stop = {}) const;
    // The five tools the agent offers the model.
    static json::Json askTools();

private:
    struct AskState;
    struct ToolOutcome;

    std::optional<Account> me(const std::string& accountID) const;
    // A message's readable text from its raw file, or none when the file cannot be read.
    std::optional<std::string> storedText(const MessageSummary& message) const;
    std::vector<std::string> voiceSamples(const std::string& accountID) const;

    ToolOutcome runTool(const std::string& name, const json::Json& input, AskState& state) const;
    ToolOutcome searchMail(const json::Json& input, AskState& state) const;
    ToolOutcome listMailbox(const json::Json& input, AskState& state) const;
    ToolOutcome readThread(const json::Json& input, AskState& state) const;
    ToolOutcome composeEmail(const json::Json& input, AskState& state) const;
    ToolOutcome actOnThreads(const json::Json& input, AskState& state) const;

    std::shared_ptr<AssistantMail> service_;
    ClaudeClient client_;
    std::shared_ptr<Clock> clock_;
    std::string timeZoneID_;
};

}  // namespace nimbra

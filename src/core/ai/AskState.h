#pragma once
// The working state of one Ask call, shared by the conversation loop and its tools.
// Nothing of it outlives the call.
#include <optional>
#include <string>
#include <vector>

#include "ai/Assistant.h"

namespace nimbra {

struct Assistant::AskState {
    std::vector<Account> accounts;  // in scope: all, or the one the question is about
    std::optional<std::string> accountID;
    std::vector<ThreadSummary> handles;  // handle n is handles[n - 1]
    bool mailSeen = false;      // this conversation has shown the model mail, in any turn
    bool readThisTurn = false;  // this call has shown the model mail
    std::vector<ProposedEmail> emails;
    std::vector<std::string> done;
    std::vector<std::string> undoGroups;
    Date now;
    const ProgressSink* onProgress = nullptr;

    void progress(const std::string& line) const {
        if (onProgress && *onProgress) (*onProgress)(line);
    }
    void sawMail() {
        mailSeen = true;
        readThisTurn = true;
    }
    // The thread of a valid handle.
    const ThreadSummary* thread(std::int64_t handle) const {
        if (handle < 1 || handle > static_cast<std::int64_t>(handles.size())) return nullptr;
        return &handles[static_cast<std::size_t>(handle - 1)];
    }
};

struct Assistant::ToolOutcome {
    std::string text;
    bool failed = false;
};

}  // namespace nimbra

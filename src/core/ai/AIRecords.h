#pragma once
// What the AI features hand back to the application: the Ask agent's and the brief's
// answer, the e-mails the agent wrote, and one earlier turn of an Ask conversation.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mime/Address.h"
#include "model/Thread.h"
#include "platform/Date.h"

namespace nimbra {

// An e-mail the Ask agent wrote, offered to the user.
struct ProposedEmail {
    std::string id;  // a new UUID; the application keys its send and edit state by it
    std::string accountID;
    std::vector<Address> to;
    std::vector<Address> cc;
    std::string subject;
    std::string body;
    std::optional<ThreadSummary> replyTo;
    std::optional<Date> sendAt;
    // Only an e-mail written before any mail was shown to the model may go out without
    // the user pressing Send.
    bool sendsWithoutAsking = false;

    friend bool operator==(const ProposedEmail&, const ProposedEmail&) = default;
};

// A conversation an answer cites as "[#handle]".
struct AskSource {
    std::int64_t handle = 0;
    ThreadSummary thread;

    friend bool operator==(const AskSource&, const AskSource&) = default;
};

struct AskResult {
    std::string answer;
    std::vector<AskSource> sources;
    std::vector<ProposedEmail> emails;
    std::vector<std::string> done;  // one line per action carried out on conversations
    bool readMail = false;          // answering showed the model the content of mail
    // The undo groups of the moves the agent made, so the application can offer Undo.
    std::vector<std::string> undoGroups;

    friend bool operator==(const AskResult&, const AskResult&) = default;
};

// One earlier question and answer of an Ask conversation.
struct AskTurn {
    std::string question;
    std::string answer;
    bool readMail = false;

    friend bool operator==(const AskTurn&, const AskTurn&) = default;
};

}  // namespace nimbra

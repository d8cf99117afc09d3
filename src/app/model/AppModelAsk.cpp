// The Ask pane: questions to the mail agent, each one exchange filled in as the agent
// works (progress lines, then the answer or the failure), and the e-mails it proposes,
// which the user sends, edits or discards, or which go out by themselves when the agent
// may send them without asking.
#include <algorithm>

#include "model/AppModel.h"

#include "ai/Assistant.h"
#include "answers/AnswerFeed.h"
#include "model/QtValues.h"
#include "platform/Crypto.h"
#include "platform/Text.h"

namespace nimbra::app {

namespace {

std::string joinedFull(const std::vector<Address>& addresses) {
    std::string text;
    for (const auto& a : addresses) text += (text.empty() ? "" : ", ") + a.full();
    return text;
}

// The message a proposed reply answers: the newest not sent from the account, else the
// newest of all; none in an empty thread.
std::optional<MessageSummary> messageToAnswer(const std::vector<MessageSummary>& messages, const std::string& own) {
    for (auto m = messages.rbegin(); m != messages.rend(); ++m)
        if (text::lowercased(m->from.email) != own) return *m;
    if (messages.empty()) return std::nullopt;
    return messages.back();
}

}  // namespace

void AppModel::asksUpdated(const std::string& exchangeID) {
    if (exchangeID.empty()) askMaps_.clear();
    else askMaps_.erase(exchangeID);
    announce(&AppModel::asksChanged);
}

AskExchange* AppModel::exchangeWithID(const std::string& id) {
    const auto found = std::find_if(asks_.begin(), asks_.end(), [&](const AskExchange& e) { return e.id == id; });
    return found == asks_.end() ? nullptr : &*found;
}

void AppModel::askAssistant(const std::string& question) {
    const std::string asked = text::trimmedWhitespaceAndNewlines(question);
    if (asked.empty()) return;
    showAssistant();
    if (!assistant_) {
        show(AIError::notConfigured().what(), {}, std::nullopt, true);
        return;
    }
    // Only answered exchanges are history: a running or failed one has no turn.
    std::vector<AskTurn> history;
    for (const auto& exchange : asks_)
        if (auto turn = exchange.turn([this](Date date) { return fullDate(date); })) history.push_back(std::move(*turn));

    AskExchange exchange;
    exchange.id = uuid::make();
    exchange.question = asked;
    const std::string id = exchange.id;
    asks_.push_back(std::move(exchange));
    asksUpdated(id);

    std::stop_source stop;
    askStops_[id] = stop;
    background(
        [assistant = assistant_, asked, filter = accountFilter_, history, id, stop = stop.get_token(),
         line = lifeline_, this] {
            // Lines arrive on the agent's thread; each reaches the exchange on the GUI thread.
            auto progress = [line, this, id](const std::string& text) {
                line->post([this, id, text] {
                    if (AskExchange* e = exchangeWithID(id)) {
                        e->progress.push_back(text);
                        asksUpdated(id);
                    }
                });
            };
            return assistant->ask(asked, filter, history, progress, stop);
        },
        [this, id](Outcome<AskResult> result) {
            if (askStops_.erase(id) == 0) return;  // stopped meanwhile: it says so already
            AskExchange* exchange = exchangeWithID(id);
            if (!exchange) return;  // the list was cleared meanwhile
            if (!result.ok()) {
                exchange->error = result.error;
                asksUpdated(id);
                return;
            }
            AskResult& r = *result.value;
            // An answer past the cap shows its beginning and says where it was cut; so does
            // a proposed e-mail, which is then sent as shown.
            exchange->answer = answers::shown(std::move(r.answer));
            for (auto& email : r.emails)
                if (answers::cap(email.body)) exchange->cutEmails.insert(email.id);
            exchange->sources = r.sources;
            exchange->emails = r.emails;
            exchange->done = r.done;
            exchange->readMail = r.readMail;
            asksUpdated(id);
            for (const auto& email : r.emails)
                if (email.sendsWithoutAsking) sendProposed(email, id);
        });
}

void AppModel::stopAsks(const std::string& why) {
    if (askStops_.empty()) return;
    for (auto& [id, stop] : askStops_) {
        stop.request_stop();
        if (AskExchange* exchange = exchangeWithID(id)) exchange->error = why;
    }
    askStops_.clear();
    asksUpdated();
}

void AppModel::clearAsks() {
    for (auto& [id, stop] : askStops_) stop.request_stop();
    askStops_.clear();
    proposedSends_.clear();
    if (asks_.empty()) return;
    asks_.clear();
    asksUpdated();
}

void AppModel::draftFrom(const ProposedEmail& email, std::function<void(ComposeDraft)> done) {
    ComposeDraft draft;
    draft.id = uuid::make();
    draft.accountID = email.accountID;
    draft.to = joinedFull(email.to);
    draft.cc = joinedFull(email.cc);
    draft.subject = email.subject;
    draft.body = email.body + signatureBlock(email.accountID);
    draft.edited = true;
    if (!email.replyTo) {
        done(std::move(draft));
        return;
    }
    const auto from = account(email.accountID);
    const std::string own = from ? text::lowercased(from->email) : std::string();
    background(
        [service = service_, thread = *email.replyTo] {
            return service->store()->conversation(thread.accountID, thread.threadKey, false);
        },
        [draft = std::move(draft), own, thread = *email.replyTo,
         done = std::move(done)](Outcome<std::vector<MessageSummary>> messages) mutable {
            const auto answered = messages.ok() ? messageToAnswer(*messages.value, own) : std::nullopt;
            if (answered) {
                draft.references = answered->references;
                if (!answered->messageID.empty()) {
                    draft.inReplyTo = answered->messageID;
                    draft.references.push_back(answered->messageID);
                }
                draft.replyThread = thread;
            }
            done(std::move(draft));
        });
}

void AppModel::sendProposed(const ProposedEmail& email, const std::string& exchangeID) {
    // One press, one e-mail: a proposal on its way (its draft is still being made) or
    // already dealt with is not sent again.
    const AskExchange* exchange = exchangeWithID(exchangeID);
    if (!exchange || exchange->emailStates.count(email.id)) return;
    const std::string key = exchangeID + "\n" + email.id;
    if (!sendingProposed_.insert(key).second) return;
    draftFrom(email, [this, email, exchangeID, key](ComposeDraft draft) {
        sendingProposed_.erase(key);
        // The state is recorded first: a draft that comes straight back (no account to
        // send from) then reads as opened in the composer, not as sent.
        proposedSends_[draft.id] = {exchangeID, email.id};
        if (email.sendAt && *email.sendAt > now()) {
            setEmailState(AskExchange::EmailState::scheduled(*email.sendAt), email.id, exchangeID);
            sendLater(std::move(draft), *email.sendAt);
        } else {
            setEmailState(AskExchange::EmailState::sent(), email.id, exchangeID);
            send(std::move(draft));
        }
    });
}

void AppModel::editProposed(const ProposedEmail& email, const std::string& exchangeID) {
    // The composer takes what a message may hold, and says when that is not all.
    ProposedEmail fitted = email;
    const bool cut = answers::cap(fitted.body, answers::composerMaxBytes);
    draftFrom(fitted, [this, emailID = email.id, exchangeID, cut](ComposeDraft draft) {
        setEmailState(AskExchange::EmailState::edited(), emailID, exchangeID);
        // The composer takes the pane before the Ask pane leaves it: the pane never closes
        // in between, which would lay the list out wide and back for nothing.
        present(std::move(draft));
        setAssistantOpen(false);
        if (cut) show(std::string(answers::composerCutWord));
    });
}

void AppModel::setEmailState(AskExchange::EmailState state, const std::string& emailID,
                             const std::string& exchangeID) {
    AskExchange* exchange = exchangeWithID(exchangeID);
    if (!exchange) return;
    exchange->emailStates[emailID] = state;
    asksUpdated(exchangeID);
}

void AppModel::proposedSendBack(const std::string& draftID) {
    const auto found = proposedSends_.find(draftID);
    if (found == proposedSends_.end()) return;
    const ProposedSend proposed = found->second;
    proposedSends_.erase(found);
    setEmailState(AskExchange::EmailState::edited(), proposed.emailID, proposed.exchangeID);
}

const ProposedEmail* AppModel::proposedEmail(const std::string& emailID, const std::string& exchangeID) const {
    for (const auto& exchange : asks_) {
        if (exchange.id != exchangeID) continue;
        for (const auto& email : exchange.emails)
            if (email.id == emailID) return &email;
    }
    return nullptr;
}

// ---- QML-facing forms ------------------------------------------------------------------

void AppModel::sendProposed(const QString& emailID, const QString& exchangeID) {
    // A copy: sending changes the exchange the e-mail is kept in.
    if (const ProposedEmail* email = proposedEmail(emailID.toStdString(), exchangeID.toStdString()))
        sendProposed(ProposedEmail(*email), exchangeID.toStdString());
}

void AppModel::editProposed(const QString& emailID, const QString& exchangeID) {
    if (const ProposedEmail* email = proposedEmail(emailID.toStdString(), exchangeID.toStdString()))
        editProposed(*email, exchangeID.toStdString());
}

void AppModel::discardProposed(const QString& emailID, const QString& exchangeID) {
    setEmailState(AskExchange::EmailState::discarded(), emailID.toStdString(), exchangeID.toStdString());
}

}  // namespace nimbra::app

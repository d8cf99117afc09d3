// The reader: the selected thread's conversation, which messages start open, their bodies
// with what the reader shows beside them, and marking the thread read after the pause
// the user chose.
#include <algorithm>

#include "model/AppModel.h"

#include "ai/Assistant.h"
#include "answers/AnswerFeed.h"
#include "net/MailError.h"
#include "platform/Text.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {

// Past this many bodies held, or this much of their text, documents and attachments, the
// bodies of earlier conversations go. A few newsletters or one big mail reach the weight
// long before the count: kept for a quick return, they held megabytes for hours.
constexpr std::size_t bodyCacheLimit = 80;
constexpr std::size_t bodyCacheBytes = std::size_t(1) << 20;
constexpr double markReadPause = 0.7;
constexpr std::size_t longText = 700;

// What a held body weighs: its texts and attachments, and what the reader made of them.
std::size_t heldBytes(const ParsedMessage& parsed) {
    std::size_t bytes = (parsed.text ? parsed.text->size() : 0) + (parsed.html ? parsed.html->size() : 0);
    for (const Attachment& attachment : parsed.attachments) bytes += attachment.data.size();
    return bytes;
}

std::size_t heldBytes(const reader::PreparedBody& prepared) {
    std::size_t bytes = prepared.linkedText ? prepared.linkedText->text.size() : 0;
    for (const auto* document : {&prepared.blocked, &prepared.allowed})
        if (*document) bytes += (*document)->html.size() + (*document)->beginning.size();
    return bytes;
}

bool isDeletedRole(std::optional<FolderRole> role) { return role == FolderRole::trash || role == FolderRole::junk; }

// Whether the reader warns about the sender of a message: not for the user's own mail, nor
// for mail already set aside.
bool checksSender(const MessageSummary& message) {
    return message.folderRole != FolderRole::sent && message.folderRole != FolderRole::drafts &&
           message.folderRole != FolderRole::trash && message.folderRole != FolderRole::junk;
}

// A stored summary record: the thread's date in whole seconds, "|", the text.
std::optional<std::string> storedSummary(const std::optional<std::string>& record, Date threadDate) {
    if (!record) return std::nullopt;
    const auto bar = record->find('|');
    if (bar == std::string::npos) return std::nullopt;
    const auto seconds = static_cast<std::int64_t>(threadDate.secondsSince1970);
    if (record->substr(0, bar) != std::to_string(seconds)) return std::nullopt;
    return record->substr(bar + 1);
}

std::optional<MeetingInvite::Answer> answerOf(const std::optional<std::string>& status) {
    if (status == "ACCEPTED") return MeetingInvite::Answer::accepted;
    if (status == "TENTATIVE") return MeetingInvite::Answer::tentative;
    if (status == "DECLINED") return MeetingInvite::Answer::declined;
    return std::nullopt;
}

// A conversation opens with its unread messages and its newest one open, or all of them.
bool startsOpen(const MessageSummary& message, bool isNewest, bool expandAll) {
    return expandAll || !message.seen || isNewest;
}

}  // namespace

// What a worker brings back for one body.
struct AppModel::LoadedBody {
    std::shared_ptr<const ParsedMessage> parsed;
    reader::PreparedBody prepared;
    std::optional<SenderWarning> warning;
    std::optional<DetectedLanguage> foreign;
    std::optional<MeetingInvite> invite;
    std::optional<std::string> inviteStatus;
    std::string text;
};

void AppModel::loadConversation(std::function<void()> done) {
    const auto thread = selectedThread();
    if (!thread) {
        changedHere(fresh_.conversation);
        setConversation({});
        assign(conversationKey_, std::optional<std::string>(), &AppModel::conversationKeyChanged);
        if (done) done();
        return;
    }
    const std::string id = thread->id();
    const bool includeDeleted = isDeletedRole(mailbox_.role());
    const bool wantsSummary = !summaries_.count(id);
    // A conversation being opened has its open messages' bodies read in the same job, so
    // they arrive with it instead of one worker round later.
    const bool opening = conversationKey_ != id;
    std::set<std::int64_t> known;
    for (const auto& entry : prepared_) known.insert(entry.first);
    known.insert(loadingBodies_.begin(), loadingBodies_.end());
    struct Loaded {
        std::vector<MessageSummary> messages;
        // Messages on show that the store no longer has, nor any copy of them: the server
        // no longer has them.
        std::vector<MessageSummary> gone;
        std::optional<std::string> summaryRecord;
        std::map<std::int64_t, LoadedBody> bodies;
    };
    std::vector<MessageSummary> shown;
    if (!opening) shown = conversation_;
    background(
        [service = service_, thread = *thread, includeDeleted, wantsSummary, id, opening, known = std::move(known),
         shown = std::move(shown), expandAll = prefs_.expandAll(), shared = bodyReading(MessageSummary{}),
         stop = lifeline_->stopToken()] {
            Store& store = *service->store();
            Loaded loaded;
            loaded.messages = store.conversation(thread.accountID, thread.threadKey, includeDeleted);
            if (wantsSummary) loaded.summaryRecord = store.setting("summary." + id);
            loaded.gone = goneFromServer(store, shown, loaded.messages);
            if (!opening) return loaded;
            for (const auto& m : loaded.messages) {
                leaveIfStopped(stop);
                if (known.count(m.id) || !startsOpen(m, &m == &loaded.messages.back(), expandAll)) continue;
                BodyReading one = shared;  // the user's addresses and reading language
                one.message = m;
                one.checksSender = checksSender(m);
                // Only what is stored and reads: a body still on the server, or one that fails
                // here, is fetched on its own, so the conversation shows without waiting for it.
                auto outcome = attempt([&]() -> std::optional<LoadedBody> {
                    auto raw = store.rawMessage(m);
                    if (!raw) return std::nullopt;
                    return prepareBody(*service, one, MIMEParser::parse(*raw), stop);
                });
                leaveIfStopped(stop);
                if (outcome.ok() && *outcome.value) loaded.bodies.emplace(m.id, std::move(**outcome.value));
            }
            return loaded;
        },
        [this, thread = *thread, id, done = std::move(done)](Outcome<Loaded> loaded) {
            // A result for a thread that is no longer selected is stale, and so is one asked for
            // before the conversation on show was read again.
            if (selectedThreadID_ != id || !fresh_.conversation.admits(loaded)) {
                if (done) done();
                return;
            }
            auto& messages = loaded.value->messages;
            const auto& gone = loaded.value->gone;
            if (!threadWithID(id) && gone.empty()) {
                // The thread left the list for another reason (read, snoozed, moved away,
                // filtered out): the reader closes.
                setSelectedThreadID(std::nullopt);
                loadConversation(std::move(done));
                return;
            }
            if (!gone.empty()) showGone(messages, gone);
            const bool opening = conversationKey_ != id;
            if (!opening) {
                if (!messages.empty()) {
                    const std::int64_t newest = messages.back().id;
                    if (std::none_of(conversation_.begin(), conversation_.end(),
                                     [&](const MessageSummary& m) { return m.id == newest; }))
                        insertInto(expanded_, newest, &AppModel::expandedChanged);
                }
            } else {
                assign(conversationKey_, std::optional<std::string>(id), &AppModel::conversationKeyChanged);
                if (!summaries_.count(id)) {
                    if (auto text = storedSummary(loaded.value->summaryRecord, thread.date)) {
                        summaries_[id] = answers::shown(std::move(*text));
                        announce(&AppModel::summariesChanged);
                    }
                }
                std::set<std::int64_t> open;
                for (const auto& m : messages)
                    if (startsOpen(m, &m == &messages.back(), prefs_.expandAll())) open.insert(m.id);
                assign(expanded_, std::move(open), &AppModel::expandedChanged);
            }
            setConversation(std::move(messages));

            if (opening && !unsubscribeOptions_.count(id) &&
                std::any_of(conversation_.begin(), conversation_.end(),
                            [](const MessageSummary& m) { return m.unsubscribe.has_value(); })) {
                using Lookup = std::pair<std::optional<UnsubscribeOptions>, bool>;
                background(
                    [service = service_, thread] {
                        auto options = service->unsubscribeOptions(thread);
                        return Lookup{std::move(options), service->isUnsubscribed(thread.from.email)};
                    },
                    [this, id, sender = text::lowercased(thread.from.email)](Outcome<Lookup> lookup) {
                        if (!lookup.ok()) return;
                        if (lookup.value->first) {
                            unsubscribeOptions_[id] = *lookup.value->first;
                            announce(&AppModel::unsubscribeOptionsChanged);
                        }
                        if (lookup.value->second)
                            insertInto(unsubscribedSenders_, sender, &AppModel::unsubscribedSendersChanged);
                    });
            }
            for (const auto& m : conversation_) {
                if (!expanded_.count(m.id) || goneCards_.count(m.id)) continue;
                auto read = loaded.value->bodies.find(m.id);
                if (read != loaded.value->bodies.end() && !prepared_.count(m.id) && !loadingBodies_.count(m.id))
                    acceptBody(bodyReading(m), Outcome<LoadedBody>{std::move(read->second), {}, loaded.asked});
                else
                    loadBody(m);
            }
            if (opening) scheduleMarkRead(thread);
            if (done) done();
        });
}

std::vector<MessageSummary> AppModel::goneFromServer(Store& store, const std::vector<MessageSummary>& shown,
                                                     const std::vector<MessageSummary>& now) {
    // A message still shown by a row that may hold it is not gone: a copy in another folder,
    // a row that may be one while its body is not stored, or its own folder's new row for it
    // (the folder read again, or the message moved out and back). One the user moved or
    // deleted is hidden, not gone, until the server has done it.
    std::vector<MessageSummary> missing;
    for (const MessageSummary& m : shown)
        if (std::none_of(now.begin(), now.end(), [&](const MessageSummary& n) { return n.id == m.id || n.mayHoldMessageOf(m); }))
            missing.push_back(m);
    if (missing.empty()) return {};
    std::vector<std::int64_t> ids;
    for (const MessageSummary& m : missing) ids.push_back(m.id);
    std::set<std::int64_t> stored;
    for (const MessageSummary& m : store.messages(ids)) stored.insert(m.id);
    std::erase_if(missing, [&](const MessageSummary& m) { return stored.count(m.id) > 0; });
    return missing;
}

void AppModel::showGone(std::vector<MessageSummary>& messages, const std::vector<MessageSummary>& gone) {
    // Their cards stay where they were, open, and say why nothing more can be read.
    messages.insert(messages.end(), gone.begin(), gone.end());
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MessageSummary& a, const MessageSummary& b) { return a.date < b.date; });
    bool changed = false;
    for (const MessageSummary& m : gone) {
        if (!goneCards_.insert(m.id).second) continue;
        changed = true;
        bodyErrors_[m.id] = MailError::noLongerOnServer;
        bodies_.erase(m.id);
        prepared_.erase(m.id);
        insertInto(expanded_, m.id, &AppModel::expandedChanged);
    }
    if (!changed) return;
    announce(&AppModel::bodyErrorsChanged);
    announce(&AppModel::bodiesChanged);
    announce(&AppModel::preparedChanged);
}

void AppModel::loadBody(const MessageSummary& message) {
    const std::int64_t id = message.id;
    if (prepared_.count(id) || loadingBodies_.count(id)) return;
    if (bodyErrors_.erase(id) > 0) announce(&AppModel::bodyErrorsChanged);
    insertInto(loadingBodies_, id, &AppModel::loadingBodiesChanged);
    const BodyReading reading = bodyReading(message);
    background([service = service_, reading, stop = lifeline_->stopToken()] {
                   return prepareBody(*service, reading, service->body(reading.message), stop);
               },
               [this, reading](Outcome<LoadedBody> loaded) { acceptBody(reading, std::move(loaded)); });
}

AppModel::BodyReading AppModel::bodyReading(const MessageSummary& message) const {
    BodyReading reading{message, checksSender(message), {}, prefs_.readingLanguage().toStdString()};
    for (const auto& a : accounts_) reading.ownAddresses.push_back(a.email);
    return reading;
}

AppModel::LoadedBody AppModel::prepareBody(MailService& service, const BodyReading& reading, ParsedMessage message,
                                           const std::stop_token& stop) {
    LoadedBody loaded;
    auto parsed = std::make_shared<ParsedMessage>(std::move(message));
    leaveIfStopped(stop);
    loaded.prepared = reader::PreparedBody::make(*parsed);
    leaveIfStopped(stop);
    if (reading.checksSender) loaded.warning = SenderCheck::warning(*parsed, reading.ownAddresses);
    loaded.text = parsed->plainText();
    leaveIfStopped(stop);
    loaded.foreign = LanguageDetector::isForeign(loaded.text, reading.language);
    loaded.invite = MeetingInvite::find(*parsed);
    leaveIfStopped(stop);
    if (loaded.invite) loaded.inviteStatus = service.store()->inviteStatus(reading.message.accountID, loaded.invite->uid);
    loaded.parsed = std::move(parsed);
    return loaded;
}

void AppModel::forgetHeavyBodies() {
    std::size_t held = 0;
    for (const auto& [messageID, parsed] : bodies_)
        if (parsed) held += heldBytes(*parsed);
    for (const auto& [messageID, prepared] : prepared_) held += heldBytes(prepared);
    if (bodies_.size() <= bodyCacheLimit && held <= bodyCacheBytes) return;
    // The bodies of earlier conversations go all at once; those on screen stay.
    const auto gone = [this](std::int64_t messageID) {
        return std::none_of(conversation_.begin(), conversation_.end(),
                            [&](const MessageSummary& m) { return m.id == messageID; });
    };
    if (std::erase_if(bodies_, [&](const auto& entry) { return gone(entry.first); }) > 0)
        announce(&AppModel::bodiesChanged);
    if (std::erase_if(prepared_, [&](const auto& entry) { return gone(entry.first); }) > 0)
        announce(&AppModel::preparedChanged);
    if (std::erase_if(senderWarnings_, [&](const auto& entry) { return gone(entry.first); }) > 0)
        announce(&AppModel::senderWarningsChanged);
}

void AppModel::acceptBody(const BodyReading& reading, Outcome<LoadedBody> loaded) {
    const MessageSummary& message = reading.message;
    const std::int64_t id = message.id;
    if (!loaded.ok()) {
        bodyErrors_[id] = loaded.error;
        announce(&AppModel::bodyErrorsChanged);
        eraseFrom(loadingBodies_, id, &AppModel::loadingBodiesChanged);
        return;
    }
    LoadedBody& body = *loaded.value;
    if (bodyErrors_.erase(id) > 0) announce(&AppModel::bodyErrorsChanged);  // read since it failed
    forgetHeavyBodies();
    if (reading.checksSender) {
        auto warnings = senderWarnings_;
        if (body.warning) warnings[id] = *body.warning;
        else warnings.erase(id);
        assign(senderWarnings_, std::move(warnings), &AppModel::senderWarningsChanged);
    }
    bodies_[id] = body.parsed;
    prepared_[id] = body.prepared;
    announce(&AppModel::bodiesChanged);
    announce(&AppModel::preparedChanged);
    if (body.foreign) {
        auto languages = foreignLanguages_;
        languages[id] = body.foreign->name;
        assign(foreignLanguages_, std::move(languages), &AppModel::foreignLanguagesChanged);
    }
    if (body.invite) {
        auto invites = invites_;
        invites[id] = *body.invite;
        assign(invites_, std::move(invites), &AppModel::invitesChanged);
        if (!inviteAnswers_.count(body.invite->uid)) {
            if (const auto answer = answerOf(body.inviteStatus)) {
                inviteAnswers_[body.invite->uid] = *answer;
                announce(&AppModel::inviteAnswersChanged);
            }
        }
    }
    summarizeIfLong(message, body.text);
    suggestRepliesIfWaiting(message);
    eraseFrom(loadingBodies_, id, &AppModel::loadingBodiesChanged);
}

void AppModel::toggleExpanded(const MessageSummary& message) {
    if (expanded_.count(message.id)) {
        eraseFrom(expanded_, message.id, &AppModel::expandedChanged);
        return;
    }
    insertInto(expanded_, message.id, &AppModel::expandedChanged);
    loadBody(message);
}

void AppModel::scheduleMarkRead(const ThreadSummary& thread) {
    markReadTask_.cancel();
    if (thread.unreadCount < 1) return;
    const MarkReadMode mode = prefs_.markRead();
    if (mode == MarkReadMode::manually) return;
    const double delay = mode == MarkReadMode::immediately ? 0 : markReadPause;
    markReadTask_.start(*clock_, delay, [this, thread] {
        if (selectedThreadID_ != thread.id()) return;
        background([service = service_, thread] { service->setRead(true, thread); }, [](Outcome<std::monostate>) {});
    });
}

void AppModel::summarizeIfLong(const MessageSummary& message, const std::string& text) {
    if (!prefs_.autoSummary() || !assistant_) return;
    const auto thread = selectedThread();
    if (!thread || thread->threadKey != message.threadKey) return;
    if (summaries_.count(thread->id())) return;
    if (conversation_.empty() || conversation_.back().id != message.id) return;
    if (message.folderRole == FolderRole::drafts || message.folderRole == FolderRole::trash ||
        message.folderRole == FolderRole::junk)
        return;
    if (conversation_.size() <= 1 && text::graphemeCount(text) <= longText) return;
    summarize(*thread, true);
}

void AppModel::suggestRepliesIfWaiting(const MessageSummary& message) {
    if (!assistant_) return;
    const auto thread = selectedThread();
    if (!thread || thread->threadKey != message.threadKey) return;
    if (conversation_.empty() || conversation_.back().id != message.id) return;
    if (!thread->triage || thread->triage->label != Triage::Label::needsReply) return;
    if (const auto own = account(thread->accountID))
        if (text::lowercased(message.from.email) == text::lowercased(own->email)) return;
    suggestReplies(*thread, true);
}

}  // namespace nimbra::app

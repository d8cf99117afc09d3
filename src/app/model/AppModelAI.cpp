// The AI of the window: the assistant built from the AI settings, batches of triage, and
// the summary of the selected conversation.
#include <cstdlib>

#include "accounts/Keychain.h"
#include "model/AppModel.h"

#include "ai/Assistant.h"
#include "ai/ServiceAssistantMail.h"
#include "answers/AnswerFeed.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {

constexpr int triageBatch = 20;

std::string plural(int count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// A stored key; none when there is none, or when the keyring could not be read, which
// `problem` then tells in the user's words.
std::optional<std::string> keychainItem(const Keychain& keychain, std::string_view name,
                                        std::optional<std::string>& problem) {
    try {
        auto value = keychain.lookup(name);
        if (value && !value->empty()) return value;
    } catch (const std::exception& e) {
        problem = e.what();
    }
    return std::nullopt;
}

// A development run (its own data folder) reaches the service through the relay unless it
// asks for the real service key.
bool developmentSuite() {
    const char* dataDir = std::getenv("NIMBRA_DATA_DIR");
    const char* realAI = std::getenv("NIMBRA_DEV_REAL_AI");
    return dataDir && !(realAI && std::string_view(realAI) == "1");
}

}  // namespace

AppModel::AIKeys AppModel::aiKeysIn(const Keychain& keychain, AIProvider provider) {
    AIKeys keys;
    if (provider == AIProvider::ownKey) keys.own = keychainItem(keychain, ClaudeClient::keychainKey, keys.problem);
    // The service's key is read whatever the provider, since the settings offer the
    // service only where it can be reached; not again once the keyring has failed.
    if (!developmentSuite() && !keys.problem)
        keys.service = keychainItem(keychain, ClaudeClient::nimbraServiceKeychainKey, keys.problem);
    return keys;
}

std::optional<ClaudeClient> AppModel::makeClient(AIProvider provider) const {
    if (environment_.makeClient) return environment_.makeClient(provider, aiModel_);
    if (provider == AIProvider::ownKey) {
        if (!aiKeys_.own) return std::nullopt;
        return ClaudeClient(*aiKeys_.own, aiModel_);
    }
    if (aiKeys_.service)
        return ClaudeClient(*aiKeys_.service, std::string(ClaudeClient::nimbraModel),
                            std::string(ClaudeClient::nimbraQuickModel));
    const auto relay = environment_.relayURL ? environment_.relayURL() : ClaudeClient::builtInRelay();
    if (!relay || relay->empty()) return std::nullopt;
    return ClaudeClient::relay(*relay, installID(prefs_), std::string(ClaudeClient::nimbraModel),
                               std::string(ClaudeClient::nimbraQuickModel));
}

void AppModel::configureAssistant() {
    const auto client = makeClient(aiProvider_);
    keyringProblem_ = client ? std::nullopt : aiKeys_.problem;
    // Answers on their way for another client stop: a key removed in Settings is not used
    // any more, not even by a summary that was streaming.
    const bool same = client ? assistant_ && assistant_->client() == *client : !assistant_;
    if (!same || !aiWork_) {
        if (aiWork_) {
            aiWork_->requestStop();
            const std::string note = "Stopped: the AI settings changed.";
            for (const auto& id : summaryStreams_.running()) endSummary(id, note);
            for (const auto id : translationStreams_.running()) endTranslation(id, note);
            stopAsks(note);
        }
        aiWork_ = std::make_shared<LinkedStop>(std::vector{lifeline_->stopToken()});
    }
    if (client)
        assistant_ = std::make_shared<const Assistant>(std::make_shared<ServiceAssistantMail>(service_), *client);
    else
        assistant_.reset();
    announce(&AppModel::assistantChanged);
    emit aiNameChanged();  // the reason why AI is off follows the assistant
}

void AppModel::readAIKeys(std::function<void()> done) {
    if (environment_.makeClient) {  // the client is given: no key is needed
        configureAssistant();
        if (done) done();
        return;
    }
    background([keychain = aiKeychain(), provider = aiProvider_] { return aiKeysIn(keychain, provider); },
               [this, done = std::move(done)](Outcome<AIKeys> keys) {
                   // A keyring that failed says why, as keys it gave would.
                   if (fresh_.aiKeys.admits(keys.asked)) {
                       aiKeys_ = keys.ok() ? std::move(*keys.value) : AIKeys{{}, {}, keys.error};
                       configureAssistant();
                   }
                   if (done) done();
               });
}

void AppModel::withAssistant(std::function<void(bool ready)> then) {
    if (assistant_ || !keyringProblem_) {
        if (then) then(assistant_ != nullptr);
        return;
    }
    readAIKeys([this, then = std::move(then)] {
        if (then) then(assistant_ != nullptr);
    });
}

void AppModel::runTriageIfNeeded(bool force) {
    if (assistant_ && (autoTriage_ || force) && !triageRunning_) {
        assign(triageRunning_, true, &AppModel::triageRunningChanged);
        background([assistant = assistant_, stop = lifeline_->stopToken()] { return assistant->triageNewMail(triageBatch, stop); },
                   [this, force](Outcome<int> count) {
                       if (force) {
                           if (!count.ok()) show(count.error, {}, std::nullopt, true);
                           else if (*count.value == 0) show("Nothing new to triage");
                           else show("Triaged " + plural(*count.value, "thread"));
                       }
                       assign(triageRunning_, false, &AppModel::triageRunningChanged);
                   });
        return;
    }
    if (!force || assistant_) return;  // with an assistant, triage runs already
    withAssistant([this](bool ready) {
        if (ready) runTriageIfNeeded(true);
        else show(keyringProblem_.value_or(AIError::notConfigured().what()), {}, std::nullopt, true);
    });
}

void AppModel::summarizeSelected() {
    const auto thread = selectedThread();
    if (!thread) return;
    withAssistant([this, thread = *thread](bool ready) {
        if (!ready) {
            show(keyringProblem_.value_or(AIError::notConfigured().what()), {}, std::nullopt, true);
            return;
        }
        prefs_.setSummaryCollapsed(false);
        summarize(thread, false);
    });
}

void AppModel::summarize(const ThreadSummary& thread, bool quietly) {
    const std::string id = thread.id();
    if (!assistant_ || summarizing_.count(id)) return;
    insertInto(summarizing_, id, &AppModel::summarizingChanged);
    summaries_[id] = "";
    const auto run = summaryStreams_.start(id, aiWork_->token(), *clock_, [this] { announce(&AppModel::summarizingChanged); });
    announce(&AppModel::summariesChanged);
    const auto append = [this, id, run](const std::string& text) {
        if (!summaryStreams_.isCurrent(id, run.get())) return;
        summaries_[id] += text;
        run->quiet.arrived();
        announce(&AppModel::summariesChanged);
    };
    background(
        [service = service_, assistant = assistant_, thread, id, run, append, line = lifeline_, this] {
            std::string text;
            assistant->summarize(thread, feedSink(run->feed, line, this, append, &text), run->stop.token());
            if (run->feed->cut()) text += answers::cutNote;
            if (!text.empty()) {
                const auto seconds = static_cast<std::int64_t>(thread.date.secondsSince1970);
                try {
                    service->store()->setSetting("summary." + id, std::to_string(seconds) + "|" + text);
                } catch (const std::exception&) {
                    // The summary is shown all the same; it is written again next time.
                }
            }
        },
        [this, id, quietly, run, append](Outcome<std::monostate> done) {
            if (!summaryStreams_.isCurrent(id, run.get())) return;  // stopped: what came stays as it was
            std::string rest = run->feed->finish();
            if (done.ok() && run->feed->cut()) rest += answers::cutNote;
            if (!rest.empty()) append(rest);
            summaryStreams_.finish(id);
            if (!done.ok()) {
                // What came stays, saying the rest did not; with nothing, the card goes.
                if (summaries_[id].empty()) summaries_.erase(id);
                else summaryStreams_.notes[id] = "The summary broke off here. " + done.error;
                announce(&AppModel::summariesChanged);
                if (!quietly) show(done.error, {}, std::nullopt, true);
            }
            eraseFrom(summarizing_, id, &AppModel::summarizingChanged);
        });
}

void AppModel::endSummary(const std::string& id, const std::string& note) {
    const auto rest = summaryStreams_.end(id);
    if (!rest) return;
    std::string& text = summaries_[id];
    text += *rest;
    if (text.empty()) summaries_.erase(id);
    else summaryStreams_.notes[id] = note;
    announce(&AppModel::summariesChanged);
    eraseFrom(summarizing_, id, &AppModel::summarizingChanged);
}

void AppModel::suggestReplies(const ThreadSummary& thread, bool quietly) {
    if (!assistant_) {
        if (!quietly) show(AIError::notConfigured().what(), {}, std::nullopt, true);
        return;
    }
    const std::string id = thread.id();
    if (quickReplies_.count(id) || loadingReplies_.count(id)) return;
    insertInto(loadingReplies_, id, &AppModel::loadingRepliesChanged);
    background([assistant = assistant_, thread, stop = lifeline_->stopToken()] { return assistant->quickReplies(thread, stop); },
               [this, id, quietly](Outcome<std::vector<std::string>> replies) {
                   if (replies.ok()) {
                       const bool none = replies.value->empty();
                       quickReplies_[id] = std::move(*replies.value);
                       announce(&AppModel::quickRepliesChanged);
                       if (none && !quietly) show("This one doesn't seem to need a reply.");
                   } else if (!quietly) {
                       show(replies.error, {}, std::nullopt, true);
                   }
                   eraseFrom(loadingReplies_, id, &AppModel::loadingRepliesChanged);
               });
}

}  // namespace nimbra::app

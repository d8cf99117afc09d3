// The user's AI settings: the name and the unavailable reason the views show, automatic
// triage, and saving the provider, own key and model.
#include "model/AppModel.h"

#include "ai/Assistant.h"
#include "model/QtValues.h"
#include "platform/Text.h"

namespace nimbra::app {

// The service has one fixed name, since makeClient gives it its own models and not aiModel_. With
// the user's own key the name is the title of the chosen model, or "Claude" when the stored id is
// not in the list.
std::string AppModel::aiName() const {
    if (aiProvider_ == AIProvider::nimbra) return "Tandor AI";
    for (const auto& choice : ClaudeClient::models)
        if (choice.id == aiModel_) return std::string(choice.title);
    return "Claude";
}

// The order matters: a keyring that could not be read comes before the advice to add a key, as the
// key may well be there.
std::optional<std::string> AppModel::aiUnavailableReason() const {
    if (assistant_) return std::nullopt;
    if (keyringProblem_) return keyringProblem_;
    if (aiProvider_ == AIProvider::ownKey) return "Add your Anthropic API key to turn on AI.";
    return "Tandor AI is not available in this build yet. You can use your own Anthropic key instead.";
}

QString AppModel::aiUnavailableReasonText() const { return qs(aiUnavailableReason()); }

void AppModel::setAutoTriage(bool on) {
    changedHere(fresh_.aiSettings);
    assign(autoTriage_, on, &AppModel::autoTriageChanged);
    background([service = service_, on] { service->store()->setSetting("ai.autoTriage", on ? "on" : "off"); },
               [this, on](Outcome<std::monostate>) {
                   // Unforced, so it shows no messages and does nothing without an assistant or
                   // while a triage is running.
                   if (on) runTriageIfNeeded(false);
               });
}

// A key that is blank after trimming deletes the stored one. Failures come back as text instead of
// being thrown, so the caller can go on to store the other settings.
std::optional<std::string> AppModel::keepOwnKey(const Keychain& keychain, const std::string& key) {
    const std::string trimmed = text::trimmedWhitespaceAndNewlines(key);
    try {
        if (trimmed.empty()) keychain.deleteItem(ClaudeClient::keychainKey);
        else keychain.set(trimmed, ClaudeClient::keychainKey);
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::nullopt;
}

void AppModel::saveAssistantSettings(AIProvider provider, const std::string& key, const std::string& model,
                                     bool autoTriage, std::function<void(std::optional<std::string> problem)> saved) {
    changedHere(fresh_.aiSettings);
    // Set before the background work, because readAIKeys and configureAssistant later read these
    // members, not the store.
    assign(aiProvider_, provider, &AppModel::aiProviderChanged);
    assign(aiModel_, model, &AppModel::aiModelChanged);
    assign(autoTriage_, autoTriage, &AppModel::autoTriageChanged);
    background(
        [service = service_, keychain = aiKeychain(), key, provider, model, autoTriage] {
            // The key before the assistant is rebuilt, so the new one uses it.
            auto problem = keepOwnKey(keychain, key);
            Store& store = *service->store();
            store.setSetting("ai.provider", rawValue(provider));
            store.setSetting("ai.model", model);
            store.setSetting("ai.autoTriage", autoTriage ? "on" : "off");
            return problem;
        },
        [this, saved = std::move(saved)](Outcome<std::optional<std::string>> outcome) {
            // Triage waits for the keys, as only then is the assistant rebuilt; `saved` does not
            // wait for them.
            readAIKeys([this] { runTriageIfNeeded(false); });
            // A failed store write reports its own error; otherwise this passes on the keychain's
            // problem, or none.
            if (saved) saved(outcome.ok() ? *outcome.value : std::optional<std::string>(outcome.error));
        });
}

}  // namespace nimbra::app

// The user's AI settings: the name and the unavailable reason the views show, automatic
// triage, and saving the provider, own key and model.
#include "model/AppModel.h"

#include "ai/Assistant.h"
#include "model/QtValues.h"
#include "platform/Text.h"

namespace nimbra::app {

std::string AppModel::aiName() const {
    if (aiProvider_ == AIProvider::nimbra) return "Tandor AI";
    for (const auto& choice : ClaudeClient::models)
        if (choice.id == aiModel_) return std::string(choice.title);
    return "Claude";
}

std::optional<std::string> AppModel::aiUnavailableReason() const {
    if (assistant_) return std::nullopt;
    if (keyringProblem_) return keyringProblem_;
    if (aiProvider_ == AIProvider::ownKey) return "Add your Anthropic API key to turn on AI.";
    return "Tandor AI is not available in this build yet. You can use your own Anthropic key instead.";
}

QString AppModel::aiUnavailableReasonText() const { return qs(aiUnavailableReason()); }

void AppModel::setAutoTriage(bool on) {
    assign(autoTriage_, on, &AppModel::autoTriageChanged);
    background([service = service_, on] { service->store()->setSetting("ai.autoTriage", on ? "on" : "off"); },
               [this, on](Outcome<std::monostate>) {
                   if (on) runTriageIfNeeded(false);
               });
}

void AppModel::saveAssistantSettings(AIProvider provider, const std::string& key, const std::string& model,
                                     bool autoTriage) {
    // The keychain is written before the assistant is rebuilt, so the new one uses the
    // new key. A failed write keeps the old item and is reported nowhere.
    const std::string trimmed = text::trimmedWhitespaceAndNewlines(key);
    const Keychain keychain = aiKeychain();
    try {
        if (trimmed.empty()) keychain.deleteItem(ClaudeClient::keychainKey);
        else keychain.set(trimmed, ClaudeClient::keychainKey);
    } catch (const std::exception&) {
    }
    assign(aiProvider_, provider, &AppModel::aiProviderChanged);
    assign(aiModel_, model, &AppModel::aiModelChanged);
    assign(autoTriage_, autoTriage, &AppModel::autoTriageChanged);
    background(
        [service = service_, provider, model, autoTriage] {
            Store& store = *service->store();
            store.setSetting("ai.provider", rawValue(provider));
            store.setSetting("ai.model", model);
            store.setSetting("ai.autoTriage", autoTriage ? "on" : "off");
        },
        [this](Outcome<std::monostate>) {
            configureAssistant();
            runTriageIfNeeded(false);
        });
}

void AppModel::saveAssistantSettings(const QString& provider, const QString& key, const QString& model,
                                     bool autoTriage) {
    const auto value = fromRawValue<AIProvider>(provider.toStdString()).value_or(AIProvider::nimbra);
    saveAssistantSettings(value, key.toStdString(), model.toStdString(), autoTriage);
}

}  // namespace nimbra::app

#pragma once
// App-model operations that the palette and the notch panel call but that other parts of
// the window bring to the model: asking the assistant and the one-line reply. Each is
// called when the model offers it; until then the palette leaves its row out and the notch
// panel does not offer the action.
#include <string>

#include "model/AppModel.h"

namespace nimbra::app {

template <typename Model>
concept AsksAssistant = requires(Model& model, const std::string& question) { model.askAssistant(question); };
template <typename Model>
concept RepliesQuickly = requires(Model& model, const MessageSummary& message, const std::string& text) {
    model.quickReply(message, text);
};

inline constexpr bool modelAsksAssistant = AsksAssistant<AppModel>;
inline constexpr bool modelRepliesQuickly = RepliesQuickly<AppModel>;

template <typename Model>
void askAssistant(Model& model, const std::string& question) {
    if constexpr (AsksAssistant<Model>) model.askAssistant(question);
}
template <typename Model>
void quickReply(Model& model, const MessageSummary& message, const std::string& text) {
    if constexpr (RepliesQuickly<Model>) model.quickReply(message, text);
}

}  // namespace nimbra::app

// Toasts: one transient message at a time, how long it stays, and Undo of what it
// reports (queued server changes, or a send still waiting out the undo time).
#include <algorithm>

#include "model/AppModel.h"
#include "composer/DraftKeeper.h"
#include "platform/Crypto.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {
constexpr double errorToastSeconds = 7.0;
constexpr double shortestToastSeconds = 2.5;
}  // namespace

void AppModel::show(const std::string& text, std::vector<std::string> undoGroups,
                    std::optional<std::string> undoSendID, bool isError) {
    Toast toast{uuid::make(), text, std::move(undoGroups), std::move(undoSendID), isError};
    const double duration =
        isError ? errorToastSeconds
                : std::max(toast.canUndo() ? prefs_.undoSeconds() : 0.0, shortestToastSeconds);
    const std::string id = toast.id;
    setToast(std::move(toast));
    toastTask_.start(*clock_, duration, [this, id] {
        if (toast_ && toast_->id == id) setToast(std::nullopt);
    });
}

void AppModel::undo() {
    if (!toast_ || !toast_->canUndo()) return;
    const Toast toast = *toast_;
    setToast(std::nullopt);
    if (!toast.undoSendID) {
        background(
            [service = service_, groups = toast.undoGroups] {
                for (const auto& group : groups) {
                    try {
                        service->undo(group);
                    } catch (const std::exception&) {
                        // A group that cannot be taken back does not stop the others.
                    }
                }
            },
            [this](Outcome<std::monostate>) { reload(); });
        return;
    }
    const std::string draftID = *toast.undoSendID;
    if (const auto found = pendingSends_.find(draftID); found != pendingSends_.end()) {
        found->second->cancel();
        pendingSends_.erase(found);
        draftKeeper_->takeBack(draftID);
        draftKeeper_->keep(drafts_);  // no longer kept as being sent
        announce(&AppModel::draftsChanged);  // the draft is listed again
    }
    resume(draftID);
}

// Every road that opens a draft again comes here: its card, the palette, Undo of a send,
// a failed send. A draft that an editor holds already is shown there, its window brought to
// the front: two editors of one draft would each write their own copy of it over the other's.
void AppModel::resume(const std::string& draftID) {
    using Editor = DraftEditors::Editor;
    if (!drafts_.count(draftID)) return;
    proposedSendBack(draftID);
    setPalette(std::nullopt);
    const auto held = editors_.editorOf(draftID);
    const Editor editor = held.value_or(prefs_.composeInWindow() ? Editor::window : Editor::inlined);
    if (editor == Editor::window) {
        changeEditors([&](DraftEditors& editors) { editors.open(draftID, editor); });
        setPendingComposeID(draftID);
        return;
    }
    if (section_ != AppSection::mail) setSection(AppSection::mail);
    if (!held) closeInlineCompose();
    changeEditors([&](DraftEditors& editors) { editors.open(draftID, editor); });
}

}  // namespace nimbra::app

// The single-key shortcuts of the main window. The key router (KeyRouter) offers them
// each press of any window that no focused field, popup or dialog and no menu shortcut
// used; a key handled here goes no further, any other reaches the window as usual.
#include "model/AppModel.h"

namespace nimbra::app {

namespace {

bool isPagingKey(int key) {
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
}

}  // namespace

// Space and Shift+Space, Page Up and Page Down, Home and End page through the open
// conversation; without one, Home and End go to the first and the last conversation.
bool AppModel::page(const KeyPress& press) {
    const bool back = press.key == Qt::Key_PageUp || (press.key == Qt::Key_Space && (press.modifiers & Qt::ShiftModifier));
    if (selectedThread()) {
        const char* to = press.key == Qt::Key_Home ? "top" : press.key == Qt::Key_End ? "bottom" : back ? "pageUp" : "pageDown";
        emit conversationScrollRequested(QString::fromLatin1(to));
        return true;
    }
    if (threads().empty() || (press.key != Qt::Key_Home && press.key != Qt::Key_End)) return false;
    select((press.key == Qt::Key_Home ? threads().front() : threads().back()).id());
    return true;
}

bool AppModel::handleKey(const KeyPress& press) {
    // Keys typed in the compose windows, the settings window or a panel are never handled.
    if (press.windowID.rfind("main", 0) != 0) return false;
    // Keys typed in a side section belong to it: the mail shortcuts would act on a list
    // that is not on screen.
    const bool onMail = section_ == AppSection::mail && !press.inSideSection;

    // Escape backs out of one layer per press, whatever the modifiers. A sheet or menu is
    // a popup inside this window here, and closes itself on Escape.
    if (press.key == Qt::Key_Escape) {
        if (press.sheetShown) return false;
        if (palette_) {
            setPalette(std::nullopt);
        } else if (press.editingText) {
            if (press.endEditing) press.endEditing();
        } else if (!onMail) {
            return false;
        } else if (readerExpanded_) {
            setReaderExpanded(false);
        } else if (inlineComposeID()) {
            closeInlineCompose();
        } else if (selectedThreadID_) {
            select(std::nullopt);
        } else if (assistantOpen_) {
            setAssistantOpen(false);
        } else {
            return false;
        }
        return true;
    }

    if (inlineComposeID() || press.hasCommandModifier() || palette_) return false;
    if (showingAccountSetup_ || showingOnboarding_ || showingShortcuts_ || press.sheetShown) return false;
    if (press.editingText || !onMail) return false;
    // The arrows and paging keys have no characters here; they and Backspace are matched by
    // their key below.
    const bool movesOrDeletes = press.key == Qt::Key_Up || press.key == Qt::Key_Down ||
                                press.key == Qt::Key_Backspace || press.key == Qt::Key_Delete || isPagingKey(press.key);
    if (press.characters.empty() && !movesOrDeletes) return false;

    const std::string& c = press.characters;
    if (c == "j") moveSelection(+1);
    else if (c == "k") moveSelection(-1);
    else if (c == "e") archiveSelected();
    else if (c == "#") trashSelected();
    else if (c == " " || isPagingKey(press.key)) return page(press);
    else if (c == "!") {
        if (const auto thread = selectedThread()) move(*thread, FolderRole::junk, "Marked as spam");
    } else if (c == "r") reply(ReplyKind::reply);
    else if (c == "a") reply(ReplyKind::replyAll);
    else if (c == "f") reply(ReplyKind::forward);
    else if (c == "s") toggleStarSelected();
    else if (c == "u") toggleReadSelected();
    else if (c == "h") {
        if (selectedThread()) setPalette(PaletteMode::snooze);
    } else if (c == "c") compose(std::string(), std::string(), std::string());
    else if (c == "t") summarizeSelected();
    else if (c == "z") undo();
    else if (c == "/") setPalette(PaletteMode::commands);
    else if (c == "?") setShowingShortcuts(true);
    else if (c == "x") {
        if (!selectedThread()) return false;
        setReaderExpanded(!readerExpanded_);
    } else if (c == "1" || c == "2") {
        if (!isSplitInbox()) return false;
        setTab(c == "1" ? InboxTab::important : InboxTab::other);
    } else if (press.key == Qt::Key_Up) moveSelection(-1);
    else if (press.key == Qt::Key_Down) moveSelection(+1);
    // Backspace is the key labelled Delete on some keyboards; the forward Delete key of a
    // full keyboard trashes as well.
    else if (press.key == Qt::Key_Backspace || press.key == Qt::Key_Delete) trashSelected();
    else return false;
    return true;
}

}  // namespace nimbra::app

// Selection and navigation: the mailbox or search on show, the account filter, the tab
// and list filter, the selected thread, the assistant home and the inline draft.
#include <algorithm>

#include "model/AppModel.h"

namespace nimbra::app {

// Null clears the selection and also collapses the expanded reader; choosing another thread leaves
// the reader's size alone. The assistant and the inline draft are closed before the early return,
// so pressing the thread already shown still brings it back into view.
void AppModel::select(const std::optional<std::string>& threadID) {
    if (!threadID) setReaderExpanded(false);
    setAssistantOpen(false);
    if (inlineComposeID()) closeInlineCompose();
    // Selecting the selected thread again opens it when its conversation is not loaded.
    if (selectedThreadID_ == threadID && (!threadID || conversationKey_ == threadID)) return;
    // Background answers asked for from the previous place stop being admitted here; openFollowUp,
    // for one, then drops its late result instead of pulling the user away from this choice.
    changedHere(fresh_.place);
    setSelectedThreadID(threadID);
    loadConversation();
}

void AppModel::closeInlineCompose() {
    if (!inlineComposeID()) return;
    // Copied first, because releasing the inline editor below ends what inlineComposeID() reports.
    const std::string id = *inlineComposeID();
    changeEditors([](DraftEditors& editors) { editors.releaseInline(); });
    const auto found = drafts_.find(id);
    // Only an empty draft is discarded, and not while it is waiting to be sent or being delivered.
    // One with content stays in drafts_ after its editor closes.
    if (found != drafts_.end() && !found->second.hasContent() && !pendingSends_.count(id) && !delivering_.count(id)) {
        auto drafts = drafts_;
        drafts.erase(id);
        setDrafts(std::move(drafts));
    }
}

void AppModel::showAssistant() {
    setPalette(std::nullopt);
    closeInlineCompose();
    changedHere(fresh_.place);
    changedHere(fresh_.conversation);
    setSelectedThreadID(std::nullopt);
    setConversation({});
    assign(conversationKey_, std::optional<std::string>(), &AppModel::conversationKeyChanged);
    setSection(AppSection::mail);
    setAssistantOpen(true);
    withAssistant({});  // the pane asks for the AI: a keyring started since is read now
    // A counter rather than a flag: asking again while the assistant is already open is still a
    // change the pane can react to.
    ++askFocusTick_;
    announce(&AppModel::askFocusTickChanged);
}

void AppModel::open(const Mailbox& mailbox) {
    setSection(AppSection::mail);
    assign(mailbox_, mailbox, &AppModel::mailboxChanged);
    if (const auto* search = mailbox.searchValue()) searchServers(search->text);
    emit searchNoteChanged();  // it belongs to the search on show
    if (const auto* scope = mailbox.scopeValue()) {
        if (const auto* folder = std::get_if<MailboxScope::InFolder>(&scope->value)) {
            background([service = service_, id = folder->folderID] { service->watch(id); },
                       [](Outcome<std::monostate>) {});
        }
    }
    // The list filter does not carry over to the next mailbox, whereas the inbox tab is left as it
    // was.
    assign(listFilter_, ListFilter::all, &AppModel::listFilterChanged);
    setSelectedThreadID(std::nullopt);
    assign(listAnswered_, false, &AppModel::listAnsweredChanged);
    changedHere(fresh_.place);
    changedHere(fresh_.list);
    setThreads({});
    listPages_ = 1;
    listMayGoOn_ = false;
    const bool isSearch = mailbox.searchValue() != nullptr;
    reload([this, isSearch, mailbox] {
        // The completion may come after another mailbox was opened: it selects only in its own.
        if (!isSearch || selectedThreadID_ || !(mailbox_ == mailbox) || threads().empty()) return;
        // A search opens its first hit, unless the user has picked a thread while the results were
        // loading.
        setSelectedThreadID(threads().front().id());
        loadConversation();
    });
}

// A role mailbox keeps its role under the new account: Sent for everyone becomes Sent for that
// one. A single folder cannot carry over to another account, so it gives way to the inbox. Any
// other mailbox, such as a search, is opened again unchanged.
void AppModel::setAccountFilter(const std::optional<std::string>& accountID) {
    if (accountFilter_ == accountID) return;
    assign(accountFilter_, accountID, &AppModel::accountFilterChanged);
    Mailbox next = mailbox_;
    if (const auto* scope = mailbox_.scopeValue()) {
        if (const auto* role = std::get_if<MailboxScope::Role>(&scope->value))
            next = Mailbox::scope(MailboxScope::role(role->role, accountID));
        else if (std::holds_alternative<MailboxScope::InFolder>(scope->value))
            next = Mailbox::scope(MailboxScope::role(FolderRole::inbox, accountID));
    }
    open(next);
}

// Unlike open, this leaves the old rows in place until the reload replaces them.
void AppModel::setTab(InboxTab tab) {
    if (tab_ == tab) return;
    assign(tab_, tab, &AppModel::tabChanged);
    setSelectedThreadID(std::nullopt);
    listPages_ = 1;
    reload();
}

void AppModel::setListFilter(ListFilter filter) {
    assign(listFilter_, filter, &AppModel::listFilterChanged);
    listPages_ = 1;
    reload();
}

void AppModel::moveSelection(int step) {
    if (threads().empty()) return;
    const auto found = std::find_if(threads().begin(), threads().end(), [&](const ThreadSummary& t) {
        return selectedThreadID_ && t.id() == *selectedThreadID_;
    });
    // With nothing selected, or a selection no longer in this list, either direction starts at the
    // first thread.
    if (found == threads().end()) {
        select(threads().front().id());
        return;
    }
    const auto index = static_cast<long>(found - threads().begin());
    // Signed arithmetic lets a step up from the first row reach -1 and be clamped to 0. With five
    // threads, stepping down from index 4 gives 5, clamped back to 4. The empty list was ruled out
    // above, so the upper bound is never below the lower one.
    const long target = std::clamp(index + step, 0L, static_cast<long>(threads().size()) - 1);
    select(threads()[static_cast<std::size_t>(target)].id());
}

}  // namespace nimbra::app

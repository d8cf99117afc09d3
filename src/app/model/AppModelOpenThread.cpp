// Opening one conversation from outside the list (the palette's search results, the notch
// panel): the list becomes a search for its subject with that conversation as its only row,
// and it stays listed when the search does not find it.
#include "model/AppModel.h"

namespace nimbra::app {

void AppModel::openThread(ThreadSummary thread) {
    setPalette(std::nullopt);
    setSection(AppSection::mail);
    assign(mailbox_, Mailbox::opened(thread), &AppModel::mailboxChanged);
    assign(listFilter_, ListFilter::all, &AppModel::listFilterChanged);
    reloadTask_.cancel();  // a pending reload of the former mailbox must not replace the row
    listPages_ = 1;
    listMayGoOn_ = false;
    const std::string id = thread.id();
    // A reload asked for before, of the former mailbox, must not replace the row either.
    changedHere(fresh_.place);
    changedHere(fresh_.list);
    setThreads({std::move(thread)});
    // Not `select`: the assistant home, an inline draft and the expanded reader stay as they
    // are, and the conversation loads again even when the thread was already selected.
    setSelectedThreadID(id);
    loadConversation();
}

}  // namespace nimbra::app

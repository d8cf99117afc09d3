// Search beyond the local index: while some of the accounts' mail is not downloaded yet,
// the servers are asked as well; their hits join the list, and the list says that it may
// lack mail until every folder is searchable here, or while the search index an earlier
// version made is being carried over.
#include "model/AppModel.h"

namespace nimbra::app {

void AppModel::searchServers(const std::string& text) {
    const std::uint64_t generation = ++serverSearch_.generation;
    serverSearch_.text = text;
    serverSearch_.messageIDs.clear();
    changedHere(fresh_.searchComplete);
    setSearchComplete(true);  // until known otherwise: no note flashes over a complete search
    const auto filter = accountFilter_;
    background([service = service_, filter] { return service->searchIsComplete(filter); },
               [this, generation, text, filter](Outcome<bool> complete) {
                   if (generation != serverSearch_.generation) return;
                   if (complete.ok() && *complete.value) return;
                   // A reload of the search asked for later may have found every mail here.
                   if (fresh_.searchComplete.admits(complete.asked)) setSearchComplete(false);
                   background([service = service_, text, filter] { return service->searchServers(text, filter); },
                              [this, generation](Outcome<ServerHits> hits) {
                                  if (generation != serverSearch_.generation || !hits.ok()) return;
                                  serverSearch_.messageIDs = hits.value->messageIDs;
                                  reload();
                              });
               });
}

void AppModel::setSearchComplete(bool complete) {
    const QString before = searchNote();
    serverSearch_.complete = complete;
    if (searchNote() != before) emit searchNoteChanged();
}

void AppModel::setSearchIndexWhole(bool whole) {
    const QString before = searchNote();
    searchIndexWhole_ = whole;
    if (searchNote() != before) emit searchNoteChanged();
}

QString AppModel::searchNote() const {
    const auto* search = mailbox_.searchValue();
    if (!search) return {};
    // After an upgrade every message is searched, but words an earlier version read
    // otherwise (inside Chinese or Japanese text) may be missed until the index is made again.
    if (!searchIndexWhole_) return QStringLiteral("Results may be incomplete: the search index is still being rebuilt.");
    if (search->text != serverSearch_.text || serverSearch_.complete) return {};
    return QStringLiteral("Results may be incomplete: some older mail is not downloaded yet.");
}

}  // namespace nimbra::app

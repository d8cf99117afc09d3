// Search beyond the local index: while some of the accounts' mail is not downloaded yet,
// the servers are asked as well; their hits join the list, and the list says that it may
// lack mail until every folder is searchable here.
#include "model/AppModel.h"

namespace nimbra::app {

void AppModel::searchServers(const std::string& text) {
    const std::uint64_t generation = ++serverSearch_.generation;
    serverSearch_.text = text;
    serverSearch_.messageIDs.clear();
    setSearchComplete(true);  // until known otherwise: no note flashes over a complete search
    const auto filter = accountFilter_;
    background([service = service_, filter] { return service->searchIsComplete(filter); },
               [this, generation, text, filter](Outcome<bool> complete) {
                   if (generation != serverSearch_.generation) return;
                   if (complete.ok() && *complete.value) return;
                   setSearchComplete(false);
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

QString AppModel::searchNote() const {
    const auto* search = mailbox_.searchValue();
    if (!search || search->text != serverSearch_.text || serverSearch_.complete) return {};
    return QStringLiteral("Results may be incomplete: some older mail is not downloaded yet.");
}

}  // namespace nimbra::app

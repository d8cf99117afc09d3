// Leaving a mailing list: the core unsubscribes the way the sender offers, optionally
// the sender's inbox mail is archived under Undo, and the outcome is told in a toast.
#include "model/AppModel.h"
#include "platform/Text.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {
struct Unsubscribed {
    UnsubscribeResult result;
    std::vector<std::string> groups;
};
}  // namespace

void AppModel::unsubscribe(ThreadSummary thread, bool archiveAll) {
    const std::string id = thread.id();
    if (unsubscribing_.count(id)) return;
    insertInto(unsubscribing_, id, &AppModel::unsubscribingChanged);
    const std::string sender = thread.from.name.empty() ? thread.from.email : thread.from.name;
    const double delay = prefs_.undoSeconds();
    background(
        [service = service_, thread, archiveAll, delay] {
            Unsubscribed outcome{service->unsubscribe(thread), {}};
            if (archiveAll) {
                for (const auto& other : service->inboxThreads(thread.from.email, thread.accountID)) {
                    try {
                        // An empty group: the conversation had nothing left in the inbox.
                        std::string group =
                            service->move(other, FolderRole::archive, MailboxScope::role(FolderRole::inbox), delay);
                        if (!group.empty()) outcome.groups.push_back(std::move(group));
                    } catch (const std::exception&) {
                        // A move that fails only lowers the count.
                    }
                }
            }
            return outcome;
        },
        [this, thread, id, sender, archiveAll](Outcome<Unsubscribed> outcome) {
            eraseFrom(unsubscribing_, id, &AppModel::unsubscribingChanged);
            if (!outcome.ok()) {
                show("Couldn't unsubscribe: " + outcome.error, {}, std::nullopt, true);
                return;
            }
            insertInto(unsubscribedSenders_, text::lowercased(thread.from.email), &AppModel::unsubscribedSendersChanged);
            const bool needsPage = outcome.value->result.kind == UnsubscribeResult::Kind::openPage;
            if (archiveAll && selectedThreadID_ == id) select(std::nullopt);
            if (needsPage && environment_.openURL) environment_.openURL(outcome.value->result.url);
            std::string text = needsPage ? sender + " needs you to confirm on their page, which is now open in your browser"
                                         : "Unsubscribed from " + sender;
            std::vector<std::string> groups;
            if (archiveAll) {
                if (!needsPage) text += " and archived " + std::to_string(outcome.value->groups.size());
                if (prefs_.undoSeconds() > 0) groups = outcome.value->groups;
            }
            show(text, std::move(groups));
        });
}

}  // namespace nimbra::app

// Upcoming items found in mail (bills, deliveries, trips…): opening the conversation an
// item came from and marking an item done; and opening a conversation by its id, for the
// views that cite one (brief, Ask sources).
#include <algorithm>

#include "model/AppModel.h"
#include "model/QtValues.h"

namespace nimbra::app {

namespace {

std::optional<UpcomingItem> itemWithID(const std::vector<UpcomingItem>& items, const QString& id) {
    for (const auto& item : items)
        if (qs(item.id()) == id) return item;
    return std::nullopt;
}

}  // namespace

void AppModel::openUpcoming(UpcomingItem item) {
    background([service = service_, item] { return service->store()->thread(item.accountID, item.threadKey); },
               [this](Outcome<std::optional<ThreadSummary>> thread) {
                   // A conversation gone (or only in Trash or Junk) opens nothing; nor does one
                   // whose answer comes after the user went elsewhere.
                   if (fresh_.place.admits(thread) && *thread.value) openThread(std::move(**thread.value));
               });
}

void AppModel::markUpcomingDone(UpcomingItem item) {
    // Off the list at once; the reload after the store's change reads it without the item.
    auto rest = upcoming_;
    std::erase_if(rest, [&](const UpcomingItem& other) { return other.id() == item.id(); });
    changedHere(fresh_.upcoming);
    assign(upcoming_, std::move(rest), &AppModel::upcomingChanged);
    background([service = service_, item] { service->store()->markEventDone(item.accountID, item.threadKey); },
               [](Outcome<std::monostate>) {});
}

std::optional<ThreadSummary> AppModel::knownThread(const std::string& id) const {
    if (auto thread = threadWithID(id)) return thread;
    const auto cited = [&](const std::vector<AskSource>& sources) -> std::optional<ThreadSummary> {
        for (const auto& source : sources)
            if (source.thread.id() == id) return source.thread;
        return std::nullopt;
    };
    if (brief_)
        if (auto thread = cited(brief_->sources)) return thread;
    for (const auto& exchange : asks_)
        if (auto thread = cited(exchange.sources)) return thread;
    return std::nullopt;
}

// ---- QML-facing forms ----------------------------------------------------------------

void AppModel::openThread(const QString& threadID) {
    const std::string id = threadID.toStdString();
    if (auto thread = knownThread(id)) {
        openThread(std::move(*thread));
        return;
    }
    // Otherwise the stored conversation of the account whose id begins the thread id.
    for (const auto& a : accounts_) {
        if (!id.starts_with(a.id + "|")) continue;
        background([service = service_, accountID = a.id,
                    key = id.substr(a.id.size() + 1)] { return service->store()->thread(accountID, key); },
                   [this](Outcome<std::optional<ThreadSummary>> thread) {
                       if (fresh_.place.admits(thread) && *thread.value) openThread(std::move(**thread.value));
                   });
        return;
    }
}

void AppModel::openUpcoming(const QString& itemID) {
    if (auto item = itemWithID(upcoming_, itemID)) openUpcoming(std::move(*item));
}

void AppModel::markUpcomingDone(const QString& itemID) {
    if (auto item = itemWithID(upcoming_, itemID)) markUpcomingDone(std::move(*item));
}

}  // namespace nimbra::app

// Reload: the lists and counts of the main window re-read from the core, the debounce
// that folds bursts of store changes into one reload, and the wake at the next snooze end.
#include <algorithm>
#include <utility>

#include "model/AppModel.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {

constexpr double reloadDebounce = 0.06;
constexpr std::int64_t searchLimit = 100;
constexpr std::int64_t listLimit = 300;
constexpr std::int64_t upcomingLimit = 8;
constexpr double snoozeSlack = 0.5;
constexpr double shortestSnoozeSleep = 1.0;

bool isInboxRole(const Mailbox& mailbox) { return mailbox.role() == FolderRole::inbox; }

}  // namespace

// What a reload reads, fixed on the GUI thread when it starts.
struct AppModel::ReloadRequest {
    std::optional<std::string> accountFilter;
    Mailbox mailbox;
    std::int64_t limit = 0;                    // rows of the list on show: its loaded pages
    std::optional<MailCategory> category;     // of the tab on show, for a split inbox
    std::optional<MailCategory> otherCategory;  // of the tab not on show, for a split inbox
    Date startOfToday;
    bool readFollowUps = false;
    std::vector<std::int64_t> serverHits;  // rows the servers found for the search on show
    std::shared_ptr<const FolderList> folders;  // the folders on show
};

// Everything a reload read from the core, on a worker.
struct AppModel::ReloadSnapshot {
    std::vector<Account> accounts;
    std::optional<std::string> accountFilter;  // cleared when it names no account
    std::shared_ptr<const FolderList> folders;  // none when the folders on show are current
    std::map<std::string, SyncState> states;
    std::vector<ThreadSummary> list;
    bool listFull = false;  // the list read as many rows as asked for
    std::map<std::string, std::int64_t> unread;
    std::vector<ThreadSummary> needsReply, flagged, snoozed;
    std::optional<std::vector<ThreadSummary>> otherTab;
    std::vector<UpcomingItem> upcoming;
    std::optional<std::vector<FollowUp>> followUps;
    std::optional<bool> searchComplete;  // for a search: every mail in scope is searchable here
    bool searchIndexWhole = true;        // no search index an earlier version made waits
    std::uint64_t asked = 0;             // the reload's stamp
};

bool AppModel::isSplitInbox() const { return isInboxRole(mailbox_) && prefs_.splitInbox(); }

std::vector<ThreadSummary> AppModel::inScope(std::vector<ThreadSummary> threads,
                                             const std::optional<std::string>& filter) const {
    if (!filter) return threads;
    std::erase_if(threads, [&](const ThreadSummary& t) { return t.accountID != *filter; });
    return threads;
}

void AppModel::reload(std::function<void()> done) {
    // Only the latest request's result lands: a slower earlier read (another mailbox,
    // another tab) must never replace what a later one showed.
    const std::uint64_t generation = ++reloadGeneration_;
    if (done) reloadWaiters_.push_back(std::move(done));
    ReloadRequest request;
    request.accountFilter = accountFilter_;
    request.mailbox = mailbox_;
    request.limit = (mailbox_.searchValue() ? searchLimit : listLimit) * listPages_;
    if (isSplitInbox()) {
        request.category = category(tab_);
        request.otherCategory = category(tab_ == InboxTab::important ? InboxTab::other : InboxTab::important);
    }
    request.startOfToday = calendar_->startOfDay(now());
    request.readFollowUps = !followUps_.empty();
    if (const auto* search = mailbox_.searchValue(); search && search->text == serverSearch_.text)
        request.serverHits = serverSearch_.messageIDs;
    request.folders = folders_;

    background(
        [service = service_, request] {
            Store& store = *service->store();
            ReloadSnapshot s;
            s.accounts = store.accounts();
            s.accountFilter = request.accountFilter;
            if (s.accountFilter && std::none_of(s.accounts.begin(), s.accounts.end(),
                                                [&](const Account& a) { return a.id == *s.accountFilter; }))
                s.accountFilter.reset();
            // The stamp before the folders: a change while they are read is read again next time.
            if (const std::uint64_t stamp = store.folderListStamp(); !request.folders->current(stamp, s.accounts)) {
                std::map<std::string, std::vector<Folder>> folders;
                for (const auto& account : s.accounts) folders[account.id] = store.folders(account.id);
                s.folders = FolderList::make(stamp, s.accounts, std::move(folders));
            }
            s.states = service->states();
            s.searchIndexWhole = store.searchIndexIsWhole();
            if (const auto* search = request.mailbox.searchValue()) {
                s.list = store.search(search->text, request.limit, request.serverHits);
                s.searchComplete = service->searchIsComplete(s.accountFilter);
            }
            else
                s.list = store.threads(*request.mailbox.scopeValue(), request.category, request.limit);
            s.listFull = std::int64_t(s.list.size()) >= request.limit;
            if (const auto* search = request.mailbox.searchValue(); search && search->opened) {
                const auto& [accountID, threadKey] = *search->opened;
                if (std::none_of(s.list.begin(), s.list.end(), [&](const ThreadSummary& t) {
                        return t.accountID == accountID && t.threadKey == threadKey;
                    }))
                    if (auto opened = store.thread(accountID, threadKey)) s.list.insert(s.list.begin(), std::move(*opened));
            }
            s.unread = store.unreadCounts();
            s.needsReply = store.threads(MailboxScope::needsReply(), std::nullopt, listLimit);
            s.flagged = store.threads(MailboxScope::flagged(), std::nullopt, listLimit);
            s.snoozed = store.threads(MailboxScope::snoozed(), std::nullopt, listLimit);
            if (request.otherCategory)
                s.otherTab = store.threads(*request.mailbox.scopeValue(), request.otherCategory, listLimit);
            s.upcoming = store.upcoming(request.startOfToday, s.accountFilter, upcomingLimit);
            if (request.readFollowUps) s.followUps = store.followUps();
            return s;
        },
        [this, generation](Outcome<ReloadSnapshot> snapshot) {
            if (generation != reloadGeneration_) return;  // its waiters are answered by the latest
            auto finished = [this, generation] {
                if (generation != reloadGeneration_) return;  // a newer reload is under way
                for (auto& waiter : std::exchange(reloadWaiters_, {})) waiter();
            };
            if (!snapshot.ok()) {
                assign(listAnswered_, true, &AppModel::listAnsweredChanged);
                finished();
                return;
            }
            snapshot.value->asked = snapshot.asked;
            applyReload(std::move(*snapshot.value), std::move(finished));
        });
}

void AppModel::applyReload(ReloadSnapshot s, std::function<void()> done) {
    setAccounts(s.accounts);
    adoptOrphanDrafts();
    if (accountFilter_ && !account(*accountFilter_)) assign(accountFilter_, std::optional<std::string>(),
                                                              &AppModel::accountFilterChanged);
    if (s.folders) {
        auto before = std::exchange(folders_, std::move(s.folders));
        emit foldersChanged();
        releaseOffThread(std::move(before));
    }
    // The states, the list and the cards are set elsewhere too (a read after each change of
    // status, a row taken out at once, the outbox's own read): what this reload read gives
    // way to what was set since it was asked for.
    if (fresh_.states.admits(s.asked)) setSyncStates(s.states);
    if (!lastUpdated_ && !syncStates_.empty() &&
        std::all_of(syncStates_.begin(), syncStates_.end(),
                    [](const auto& entry) { return entry.second.kind == SyncState::Kind::idle; }))
        setLastUpdated(now());

    // The note goes as soon as the downloads have made every mail searchable here.
    if (s.searchComplete && fresh_.searchComplete.admits(s.asked)) setSearchComplete(*s.searchComplete);
    setSearchIndexWhole(s.searchIndexWhole);
    const auto& filter = accountFilter_;
    if (fresh_.list.admits(s.asked)) {
        listMayGoOn_ = s.listFull;
        // Handed over, not copied: after scrolling far a list holds tens of thousands of rows.
        std::vector<ThreadSummary> list = inScope(std::move(s.list), filter);
        switch (listFilter_) {
            case ListFilter::all: break;
            case ListFilter::unread:
                std::erase_if(list, [&](const ThreadSummary& t) {
                    return t.unreadCount <= 0 && !(selectedThreadID_ && t.id() == *selectedThreadID_);
                });
                break;
            case ListFilter::starred: std::erase_if(list, [](const ThreadSummary& t) { return !t.flagged; }); break;
            case ListFilter::attachments:
                std::erase_if(list, [](const ThreadSummary& t) { return !t.hasAttachments; });
                break;
        }
        setThreads(std::move(list));
    }
    assign(listAnswered_, true, &AppModel::listAnsweredChanged);

    assign(unreadCounts_, s.unread, &AppModel::unreadCountsChanged);
    assign(needsReplyCount_, qint64(inScope(s.needsReply, filter).size()), &AppModel::needsReplyCountChanged);
    assign(starredCount_, qint64(inScope(s.flagged, filter).size()), &AppModel::starredCountChanged);
    assign(snoozedCount_, qint64(inScope(s.snoozed, filter).size()), &AppModel::snoozedCountChanged);
    if (s.otherTab && isSplitInbox()) {
        const auto other = inScope(*s.otherTab, filter);
        assign(otherTabCount_, qint64(std::count_if(other.begin(), other.end(),
                                                    [](const ThreadSummary& t) { return t.unreadCount > 0; })),
               &AppModel::otherTabCountChanged);
    }

    if (environment_.setBadge) {
        const qint64 total = totalUnread();
        environment_.setBadge(prefs_.dockBadge() && total > 0 ? std::optional<std::int64_t>(total) : std::nullopt);
    }

    if (selectedThreadID_ && !selectedThread()) setSelectedThreadID(std::nullopt);

    auto upcoming = s.upcoming;
    auto followUps = s.followUps;
    loadConversation([this, generation = reloadGeneration_, asked = s.asked, upcoming = std::move(upcoming),
                      followUps = std::move(followUps), done = std::move(done)]() mutable {
        if (generation == reloadGeneration_) {
            scheduleSnoozeWake();
            if (fresh_.upcoming.admits(asked)) assign(upcoming_, std::move(upcoming), &AppModel::upcomingChanged);
            if (followUps && !followUps_.empty() && fresh_.followUps.admits(asked))
                assign(followUps_, std::move(*followUps), &AppModel::followUpsChanged);
        }
        if (done) done();
    });
}

void AppModel::loadNextPage() {
    // One page at a time: the next is asked for only once this one has landed.
    if (!listMayGoOn_) return;
    listMayGoOn_ = false;
    ++listPages_;
    reload();
}

void AppModel::scheduleReload() {
    reloadTask_.start(*clock_, reloadDebounce, [this] { reload(); });
}

void AppModel::scheduleSnoozeWake() {
    // The wake is armed once the next snooze end is known.
    const std::uint64_t generation = snoozeTimer_.begin();
    background([service = service_] { return service->store()->nextSnoozeDate(); },
               [this, generation](Outcome<std::optional<Date>> next) {
                   if (!snoozeTimer_.isCurrent(generation)) return;
                   if (!next.ok() || !*next.value) {
                       snoozeTimer_.finish(generation);
                       return;
                   }
                   const double wait =
                       std::max(next.value->value().timeIntervalSince(now()) + snoozeSlack, shortestSnoozeSleep);
                   snoozeTimer_.start(*clock_, wait, [this] { reload(); });
               });
}

}  // namespace nimbra::app

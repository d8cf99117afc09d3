// Mail actions on the user's behalf: optimistic moves with Undo, read and star toggles,
// snoozing, marking a list read, swipe actions and the hourly automatic archiving of old
// unopened promotions.
#include <algorithm>

#include "dates/Dates.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {

// In seconds. autoArchiveIfDue runs only when strictly more than this has passed, so a call
// exactly 3600 seconds after the last run still waits.
constexpr double autoArchiveInterval = 3600;

// In these lists archiving is a no-op: both archiveSelected and the archive swipe stop here, so no
// row disappears and no message claims a move.
bool isArchiveList(const Mailbox& mailbox) {
    const auto role = mailbox.role();
    return role == FolderRole::archive || role == FolderRole::all;
}

// Adds a plain "s" for every count but 1: 1 gives "1 conversation", 0 gives "0 conversations".
// Pass a word whose plural is formed that way.
std::string plural(std::int64_t count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

// Source and delay are fixed at the moment of the action, because the work runs later on a worker,
// when the user may already have opened another mailbox. A mailbox without a scope value counts as
// the inbox.
void AppModel::move(ThreadSummary thread, FolderRole role, const std::string& verb) {
    const MailboxScope source =
        mailbox_.scopeValue() ? *mailbox_.scopeValue() : MailboxScope::role(FolderRole::inbox);
    const double delay = prefs_.undoSeconds();
    takeOut(std::move(thread), verb, [role, source, delay](MailService& service, const ThreadSummary& thread) {
        return service.move(thread, role, source, delay);
    });
}

// Shared path of moves and permanent deletion: the row leaves the list at once, then work runs in
// the background and returns a group id, which is what Undo needs. The thread is taken by value
// because the row it may come from is erased here.
void AppModel::takeOut(ThreadSummary thread, const std::string& verb,
                       std::function<std::string(MailService&, const ThreadSummary&)> work) {
    const std::string id = thread.id();
    const bool wasSelected = selectedThreadID_ == id;
    std::optional<std::string> neighbour;
    // The neighbour must be found while the row is still in the list. With rows A, B, C, taking
    // out B selects C, taking out C selects B, and taking out a lone row leaves nothing selected.
    if (wasSelected) {
        const auto found = std::find_if(threads().begin(), threads().end(),
                                        [&](const ThreadSummary& t) { return t.id() == id; });
        const std::size_t position = found == threads().end() ? 0 : static_cast<std::size_t>(found - threads().begin());
        if (position + 1 < threads().size()) neighbour = threads()[position + 1].id();
        else if (position > 0) neighbour = threads()[position - 1].id();
    }
    const double delay = prefs_.undoSeconds();

    auto rows = threads();
    std::erase_if(rows, [&](const ThreadSummary& t) { return t.id() == id; });
    changedHere(fresh_.list);
    setThreads(std::move(rows));
    // Selected after the new rows are set, so the neighbour is looked for in the list as it now
    // stands. If another thread was selected, the selection is left alone.
    if (wasSelected) select(neighbour);

    background([service = service_, thread, work = std::move(work)] { return work(*service, thread); },
               [this, verb, delay](Outcome<std::string> group) {
                   if (group.ok()) {
                       // A group is passed on only if there is an undo time and the service
                       // returned a non-empty id; otherwise the message appears without one.
                       show(verb, delay > 0 && !group.value->empty() ? std::vector<std::string>{*group.value}
                                                                     : std::vector<std::string>{});
                   } else {
                       show(group.error, {}, std::nullopt, true);
                       reload();  // the row comes back
                   }
               });
}

void AppModel::archiveSelected() {
    const auto thread = selectedThread();
    if (!thread || isArchiveList(mailbox_)) return;
    move(*thread, FolderRole::archive, "Archived");
}

void AppModel::trashSelected() {
    if (const auto thread = selectedThread()) trash(*thread);
}

void AppModel::trash(ThreadSummary thread) {
    // The mailbox on show decides, not the folder of the thread: the same thread is moved when
    // trashed from elsewhere and deleted when trashed from the Trash.
    if (mailbox_.role() != FolderRole::trash) {
        move(std::move(thread), FolderRole::trash, "Moved to Trash");
        return;
    }
    // Trashing what is in the Trash removes it from the server for good, after the same
    // undo time as a move.
    const double delay = prefs_.undoSeconds();
    takeOut(std::move(thread), "Deleted forever", [delay](MailService& service, const ThreadSummary& thread) {
        return service.deleteForever(thread, delay);
    });
}

void AppModel::toggleReadSelected() {
    const auto thread = selectedThread();
    if (!thread) return;
    // A pending timer from scheduleMarkRead would set the thread read again shortly after the user
    // marked it unread, so it is cancelled first.
    markReadTask_.cancel();
    // One unread message is enough to make the toggle mean "read": 3 unread passes true, 0 unread
    // passes false and marks the thread unread.
    background([service = service_, thread = *thread] { service->setRead(thread.unreadCount > 0, thread); },
               [](Outcome<std::monostate>) {});
}

void AppModel::toggleStarSelected() {
    const auto thread = selectedThread();
    if (!thread) return;
    background([service = service_, thread = *thread] { service->setFlagged(!thread.flagged, thread); },
               [](Outcome<std::monostate>) {});
}

void AppModel::unsnoozeSelected() {
    const auto thread = selectedThread();
    if (!thread) return;
    // Snoozing without a date is how a snooze is lifted.
    background([service = service_, thread = *thread] { service->snooze(thread, std::nullopt); },
               [](Outcome<std::monostate>) {});
}

void AppModel::snoozeSelected(SnoozeOption option) {
    const auto thread = selectedThread();
    if (!thread) return;
    // Unlike takeOut, this looks only forward: snoozing the last row clears the selection instead
    // of stepping back. The row itself is not removed here.
    const auto found = std::find_if(threads().begin(), threads().end(),
                                    [&](const ThreadSummary& t) { return t.id() == thread->id(); });
    const auto next = found == threads().end() ? threads().end() : std::next(found);
    select(next == threads().end() ? std::nullopt : std::optional<std::string>(next->id()));

    const Date until = date(option, now(), *calendar_);
    background([service = service_, thread = *thread, until] { service->snooze(thread, until); },
               [this, option](Outcome<std::monostate>) {
                   show("Snoozed until " + fullDate(date(option, now(), *calendar_)));
               });
}

void AppModel::markAllRead() {
    // Covers the rows currently in the list, not everything the mailbox may hold. With none unread
    // it ends without a message.
    std::vector<ThreadSummary> unread;
    std::copy_if(threads().begin(), threads().end(), std::back_inserter(unread),
                 [](const ThreadSummary& t) { return t.unreadCount > 0; });
    if (unread.empty()) return;
    const auto count = static_cast<std::int64_t>(unread.size());
    background([service = service_, unread] { service->markAllRead(unread); },
               [this, count](Outcome<std::monostate>) { show("Marked " + plural(count, "conversation") + " as read"); });
}

// Acts on the swiped row, which need not be the selected one, so the thread comes as an argument
// instead of from selectedThread.
void AppModel::perform(SwipeAction action, ThreadSummary thread) {
    switch (action) {
        case SwipeAction::none: return;
        case SwipeAction::archive:
            if (!isArchiveList(mailbox_)) move(thread, FolderRole::archive, "Archived");
            return;
        case SwipeAction::trash: trash(std::move(thread)); return;
        case SwipeAction::read:
            background([service = service_, thread] { service->setRead(thread.unreadCount > 0, thread); },
                       [](Outcome<std::monostate>) {});
            return;
        case SwipeAction::star:
            background([service = service_, thread] { service->setFlagged(!thread.flagged, thread); },
                       [](Outcome<std::monostate>) {});
            return;
        case SwipeAction::snooze: {
            // A swipe closes the reader if it showed this thread and does not open a neighbour,
            // unlike takeOut and snoozeSelected.
            if (selectedThreadID_ == thread.id()) select(std::nullopt);
            auto rows = threads();
            std::erase_if(rows, [&](const ThreadSummary& t) { return t.id() == thread.id(); });
            changedHere(fresh_.list);
            setThreads(std::move(rows));
            // A swipe offers no choice of time, so it always means tomorrow.
            const Date until = date(SnoozeOption::tomorrow, now(), *calendar_);
            background([service = service_, thread, until] { service->snooze(thread, until); },
                       [this](Outcome<std::monostate>) {
                           show("Snoozed until " + fullDate(date(SnoozeOption::tomorrow, now(), *calendar_)));
                       });
            return;
        }
        case SwipeAction::spam: move(thread, FolderRole::junk, "Marked as spam"); return;
    }
}

void AppModel::autoArchiveIfDue() {
    const std::int64_t days = prefs_.autoArchiveDays();
    // Zero or a negative number of days turns automatic archiving off.
    if (days < 1) return;
    const Date moment = now();
    if (moment.timeIntervalSince(lastAutoArchive_) <= autoArchiveInterval) return;
    // Set before the work starts, so a call made while it is still running is turned away; a
    // failed run also waits out the full interval.
    lastAutoArchive_ = moment;
    background([service = service_, days] { return service->archiveUnopenedOffers(days); },
               [this](Outcome<MailService::Archived> archived) {
                   // Nobody asked for this run, so a failure or an empty result stays silent.
                   if (!archived.ok() || archived.value->count < 1) return;
                   show("Archived " + plural(archived.value->count, "unopened promotion") + " and newsletters",
                        prefs_.undoSeconds() > 0 ? archived.value->groups : std::vector<std::string>{});
               });
}

}  // namespace nimbra::app

// MailService: the mail actions. The store changes the rows at once and queues the server
// operations; the account's session is then woken to replay them when they fall due.
#include <algorithm>
#include <set>

#include "net/MailError.h"
#include "platform/Text.h"
#include "sync/MailService.h"

namespace nimbra {
namespace {

// Each batch becomes its own undo group: 600 messages go out as 250, 250 and 100, which gives
// three groups.
constexpr std::size_t archiveBatchSize = 250;

bool outsideTrashAndJunk(const MessageSummary& m) {
    return m.folderRole != FolderRole::trash && m.folderRole != FolderRole::junk;
}

// Takes the list by value and filters it in place. The remaining copies keep their order, which
// newestMessage relies on.
std::vector<MessageSummary> outsideTrashAndJunk(std::vector<MessageSummary> copies) {
    std::erase_if(copies, [](const MessageSummary& m) { return !outsideTrashAndJunk(m); });
    return copies;
}

// Every copy of the conversation's newest message, and no other message: one that only
// shares its Message-ID is left alone.
std::vector<MessageSummary> newestMessage(const std::vector<MessageSummary>& copies) {
    // Calling back() on an empty list is undefined, so a conversation with no remaining copies
    // ends here.
    if (copies.empty()) return {};
    // The last element counts as the newest, so callers must pass the copies oldest first.
    const auto& last = copies.back();
    std::vector<MessageSummary> result;
    // The id test keeps the last row itself, whatever isCopyOf answers; isCopyOf adds its copies
    // in other folders.
    for (const auto& m : copies)
        if (m.id == last.id || m.isCopyOf(last)) result.push_back(m);
    return result;
}

bool inRole(const MessageSummary& m, std::initializer_list<FolderRole> roles) {
    for (auto r : roles)
        if (m.folderRole == r) return true;
    return false;
}

// The copies a list of this scope shows.
std::vector<MessageSummary> copiesInScope(const std::vector<MessageSummary>& copies, const MailboxScope& scope) {
    std::vector<MessageSummary> chosen;
    // Appends matches in the order of the input. A second call could add a row twice, so inboxLike
    // makes one only while nothing has been chosen.
    const auto keep = [&](auto&& predicate) {
        for (const auto& m : copies)
            if (predicate(m)) chosen.push_back(m);
    };
    // Without an inbox copy, falls back to every copy outside sent, drafts, trash and junk. With
    // one copy in the archive and one in sent, only the archived one is chosen.
    const auto inboxLike = [&] {
        keep([](const MessageSummary& m) { return m.folderRole == FolderRole::inbox; });
        if (chosen.empty())
            keep([](const MessageSummary& m) {
                return !inRole(m, {FolderRole::sent, FolderRole::drafts, FolderRole::trash, FolderRole::junk});
            });
    };
    if (const auto* folder = std::get_if<MailboxScope::InFolder>(&scope.value)) {
        keep([&](const MessageSummary& m) { return m.folderID == folder->folderID; });
    } else if (const auto* role = std::get_if<MailboxScope::Role>(&scope.value)) {
        // Inbox and archive are wider than an exact match: inbox has the fallback above, and
        // archive also takes copies in a folder with the role all. Any other role matches only
        // itself and may choose nothing.
        if (role->role == FolderRole::inbox) inboxLike();
        else if (role->role == FolderRole::archive)
            keep([](const MessageSummary& m) { return inRole(m, {FolderRole::archive, FolderRole::all}); });
        else keep([&](const MessageSummary& m) { return m.folderRole == role->role; });
    } else {
        inboxLike();  // starred, snoozed and needs-reply lists
    }
    return chosen;
}

}  // namespace

void MailService::markAllRead(const std::vector<ThreadSummary>& threads) {
    std::set<std::string> accounts;
    for (const auto& thread : threads) {
        // Threads the summary shows as fully read cost no store access and do not get their
        // account woken.
        if (thread.unreadCount <= 0) continue;
        store_->setSeen(true, outsideTrashAndJunk(store_->allCopies(thread.accountID, thread.threadKey)));
        accounts.insert(thread.accountID);
    }
    // Woken after all the rows are changed, and once per account however many of its threads were
    // touched.
    for (const auto& id : accounts) wake(id);
}

namespace {

// Whether setting the flag to `value` changes any of the copies.
bool changes(const std::vector<MessageSummary>& copies, bool value, bool MessageSummary::*field) {
    // The field is a pointer to member, so one test serves both seen and flagged. An empty list
    // gives false.
    return std::any_of(copies.begin(), copies.end(), [&](const MessageSummary& m) { return m.*field != value; });
}

}  // namespace

// Returns whether any copy really changed. The store call and the wake happen either way.
bool MailService::setRead(bool read, const ThreadSummary& thread) {
    const auto kept = outsideTrashAndJunk(store_->allCopies(thread.accountID, thread.threadKey));
    // Only the newest message turns unread: the conversation shows one unread message.
    const auto changing = read ? kept : newestMessage(kept);
    const bool changed = changes(changing, read, &MessageSummary::seen);
    store_->setSeen(read, changing);
    wake(thread.accountID);
    return changed;
}

bool MailService::setFlagged(bool flagged, const ThreadSummary& thread) {
    const auto kept = outsideTrashAndJunk(store_->allCopies(thread.accountID, thread.threadKey));
    // The reverse of setRead: setting the flag touches only the newest message, while clearing it
    // covers every kept copy, so no older message stays flagged.
    const auto changing = flagged ? newestMessage(kept) : kept;
    const bool changed = changes(changing, flagged, &MessageSummary::flagged);
    store_->setFlagged(flagged, changing);
    wake(thread.accountID);
    return changed;
}

// Returns the undo group, or an empty string when nothing is left to move. Only copies the list
// shows are moved: archiving from the inbox leaves the conversation's sent copies where they are.
std::string MailService::move(const ThreadSummary& thread, FolderRole to, const MailboxScope& from,
                              std::optional<double> delay) {
    auto chosen = copiesInScope(store_->allCopies(thread.accountID, thread.threadKey), from);
    // Copies already in a folder of the target role need no move and would otherwise be queued for
    // one.
    std::erase_if(chosen, [to](const MessageSummary& m) { return m.folderRole == to; });
    if (chosen.empty()) return {};
    // Only an absent delay falls back to the undo window; an explicit zero is passed on as zero.
    const std::string group = store_->move(chosen, to, delay.value_or(undoWindow_));
    wake(thread.accountID);
    return group;
}

std::string MailService::deleteForever(const ThreadSummary& thread, std::optional<double> delay) {
    const auto chosen =
        copiesInScope(store_->allCopies(thread.accountID, thread.threadKey), MailboxScope::role(FolderRole::trash));
    // Unlike move, an empty choice is an error here: only copies in the trash may be expunged,
    // never those in other folders.
    if (chosen.empty()) throw MailError::notConfigured(nothingToDeleteForever);
    const std::string group = store_->expunge(chosen, delay.value_or(undoWindow_));
    wake(thread.accountID);
    return group;
}

namespace {

MailService::Archived archiveInBatches(Store& store, const std::vector<MessageSummary>& messages, double delay) {
    MailService::Archived result;
    // Counts messages, not batches, so it can be far larger than the number of groups.
    result.count = static_cast<std::int64_t>(messages.size());
    for (std::size_t at = 0; at < messages.size(); at += archiveBatchSize) {
        // Cuts the last batch at the end of the list: with 600 messages the third runs from 500 to
        // 600, not 750.
        const auto end = std::min(messages.size(), at + archiveBatchSize);
        const std::vector<MessageSummary> batch(messages.begin() + static_cast<std::ptrdiff_t>(at),
                                                messages.begin() + static_cast<std::ptrdiff_t>(end));
        result.groups.push_back(store.move(batch, FolderRole::archive, delay));
    }
    return result;
}

}  // namespace

MailService::Archived MailService::archiveAll(const std::string& from, const std::optional<std::string>& accountID) {
    const auto messages = store_->inboxMessages(from, accountID);
    auto result = archiveInBatches(*store_, messages, undoWindow_);
    // The messages may belong to several accounts; the set wakes each one once, after all batches
    // are stored.
    std::set<std::string> accounts;
    for (const auto& m : messages) accounts.insert(m.accountID);
    for (const auto& id : accounts) wake(id);
    return result;
}

MailService::Archived MailService::archiveUnopenedOffers(std::int64_t olderThanDays) {
    // Age is measured against the service's own clock, the one handed in at construction if there
    // was one.
    const auto messages = store_->unopenedOffers(olderThanDays, clock_->now());
    auto result = archiveInBatches(*store_, messages, undoWindow_);
    std::set<std::string> accounts;
    for (const auto& m : messages) accounts.insert(m.accountID);
    for (const auto& id : accounts) wake(id);
    return result;
}

void MailService::setMuted(bool muted, const std::string& sender) { store_->setMuted(muted, sender); }

bool MailService::undo(const std::string& group) {
    // A group may span accounts (bulk archives). Every replay is held between two
    // operations while the group is taken back, so an operation is either carried out or
    // taken back, never both. Sessions are held in the map's order: no two undos deadlock.
    const auto sessions = sessionList();
    // Declared after the session list, so the locks are released before the list lets go of its
    // sessions. A session removed from the map meanwhile stays alive while its lock is held.
    std::vector<std::unique_lock<std::mutex>> held;
    held.reserve(sessions.size());
    for (const auto& s : sessions) held.push_back(s->holdReplay());
    return store_->undo(group);
}

void MailService::snooze(const ThreadSummary& thread, std::optional<Date> until) {
    store_->snooze(thread.accountID, thread.threadKey, until);
}

std::vector<ThreadSummary> MailService::inboxThreads(const std::string& from, const std::string& accountID) {
    const std::string wanted = text::lowercased(from);
    auto threads = store_->threads(MailboxScope::role(FolderRole::inbox, accountID), std::nullopt, 2000);
    // Both sides are lowercased, so addresses differing only in case match. Only the thread
    // summary's own sender is compared.
    std::erase_if(threads, [&](const ThreadSummary& t) { return text::lowercased(t.from.email) != wanted; });
    return threads;
}

}  // namespace nimbra

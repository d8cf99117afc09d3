/*
 * Turns mailbox, account and sync state into the words and numbers the window shows. The functions
 * keep no state and work from their arguments alone. A mailbox is handled as either a search or a
 * scope: searches are dealt with first, and the rest goes through one shared naming of scopes, so
 * the list title and the search field use the same words. Where several texts could apply, the
 * order of the checks decides which one wins.
 */
#include "list/ListTexts.h"

#include <algorithm>

#include "theme/Names.h"

namespace nimbra::app {

namespace {

// A folder id that is not in the list still gets a name, the plain word "Folder".
std::string folderName(std::int64_t id, const FolderList& folders) {
    const Folder* folder = folders.find(id);
    return folder ? folderTitle(folder->name) : "Folder";
}

// The title of a scope; searches are handled by the callers.
std::string scopeTitle(const MailboxScope& scope, const FolderList& folders) {
    // One overload for each kind of scope: std::visit does not compile if a kind has none, so a
    // new kind cannot be left without a title by accident.
    struct Visitor {
        const FolderList& folders;
        std::string operator()(const MailboxScope::Role& r) const { return roleTitle(r.role); }
        std::string operator()(const MailboxScope::InFolder& f) const { return folderName(f.folderID, folders); }
        std::string operator()(const MailboxScope::Flagged&) const { return "Starred"; }
        std::string operator()(const MailboxScope::Snoozed&) const { return "Snoozed"; }
        std::string operator()(const MailboxScope::NeedsReply&) const { return "Needs You"; }
    };
    return std::visit(Visitor{folders}, scope.value);
}

}  // namespace

std::string roleTitle(FolderRole role) {
    switch (role) {
        case FolderRole::inbox: return "Inbox";
        case FolderRole::sent: return "Sent";
        case FolderRole::drafts: return "Drafts";
        case FolderRole::archive:
        case FolderRole::all: return "Archive";
        case FolderRole::trash: return "Trash";
        case FolderRole::junk: return "Spam";
        case FolderRole::other: return "Folder";
    }
    // Reached only by a value outside the cases above; without it the function would end without
    // returning a string.
    return "Folder";
}

bool isInbox(const Mailbox& mailbox) { return mailbox.role() == FolderRole::inbox; }

// A search has no scope value, so the null test makes it answer false.
bool isNeedsReply(const Mailbox& mailbox) {
    const auto* scope = mailbox.scopeValue();
    return scope && std::holds_alternative<MailboxScope::NeedsReply>(scope->value);
}

std::string listTitle(const Mailbox& mailbox, const FolderList& folders) {
    if (const auto* search = mailbox.searchValue()) return "\u201C" + search->text + "\u201D";
    // Relies on a mailbox that is not a search having a scope; the pointer is not tested.
    return scopeTitle(*mailbox.scopeValue(), folders);
}

// Three listed conversations with 0, 2 and 5 unread messages count as 3 in a search and as 2 in a
// folder, since conversations are counted and not their messages. The inbox ignores the list and
// takes the number passed in.
std::int64_t listCount(const Mailbox& mailbox, std::int64_t scopedUnread, const std::vector<ThreadSummary>& listed) {
    if (mailbox.searchValue()) return std::int64_t(listed.size());
    if (isInbox(mailbox)) return scopedUnread;
    return std::count_if(listed.begin(), listed.end(), [](const ThreadSummary& t) { return t.unreadCount > 0; });
}

std::string placeName(AppSection section, bool assistantOpen, bool hasSelection, const Mailbox& mailbox,
                      const FolderList& folders) {
    switch (section) {
        case AppSection::mail: break;
        case AppSection::contacts: return "Contacts";
        case AppSection::notes: return "Notes";
        case AppSection::templates: return "Templates";
        case AppSection::calendar: return "Calendar";
        case AppSection::files: return "Files";
        case AppSection::cleanup: return "Cleanup";
    }
    // The assistant hides the mailbox's name only while no conversation is selected; with a
    // selection the scope is named as usual.
    if (assistantOpen && !hasSelection) return "Mail";
    if (mailbox.searchValue()) return "Mail";
    return scopeTitle(*mailbox.scopeValue(), folders);
}

EmptyListMessage emptyListMessage(const EmptyListInputs& in) {
    // Until the first load the window knows neither the accounts nor the mail: it says nothing.
    if (!in.hasLoaded || !in.answered) return {};
    if (in.noAccounts) return {"envelope.badge", "Add an account to begin", "Your mail stays on this computer."};
    // Comes before the check for accounts in trouble, so a filtered list speaks of its filter even
    // when an account cannot be reached.
    if (in.filter != ListFilter::all)
        return {"line.3.horizontal.decrease", "Nothing matches this filter", "Choose All Mail to see everything."};
    // A search or a filter says what it found in the mail that is here; any other empty
    // list would speak of mail an account in trouble may hold.
    if (in.troubled && !in.mailbox.searchValue()) return {"exclamationmark.icloud", "", "", true};
    // Must come before the inbox text below: an inbox that is empty during a sync, with no unread
    // mail known, would otherwise claim "Inbox zero" while mail may still be arriving.
    if (in.anySyncing && in.totalUnread == 0 && isInbox(in.mailbox))
        return {"arrow.triangle.2.circlepath", "Fetching your mail\u2026", "The first sync takes a moment."};
    if (in.mailbox.searchValue()) return {"magnifyingglass", "No matches", "Try fewer or different words."};
    if (isInbox(in.mailbox)) return {"checkmark.circle", "Inbox zero", "Nothing left here."};
    if (isNeedsReply(in.mailbox)) return {"checkmark.circle", "Nothing needs you", "You are all caught up."};
    return {"tray", "Nothing here", ""};
}

std::vector<Account> accountsInView(const std::vector<Account>& accounts, const std::optional<std::string>& filter,
                                    const Mailbox& mailbox, const FolderList& folders) {
    std::optional<std::string> only = filter;
    // A folder belongs to one account, which replaces the filter: with the filter on "a" and a
    // folder of "b" open, only "b" is in view. A folder that is not found leaves the filter in
    // force.
    if (const auto* scope = mailbox.scopeValue())
        if (const auto* inFolder = std::get_if<MailboxScope::InFolder>(&scope->value))
            if (const Folder* folder = folders.find(inFolder->folderID)) only = folder->accountID;
    std::vector<Account> inView;
    // With neither a filter nor a known folder, all accounts pass.
    for (const Account& account : accounts)
        if (!only || account.id == *only) inView.push_back(account);
    return inView;
}

std::vector<AccountNotice> accountNotices(const std::vector<Account>& inView,
                                          const std::map<std::string, SyncState>& troubles) {
    std::vector<AccountNotice> notices;
    for (const Account& account : inView) {
        const auto found = troubles.find(account.id);
        if (found == troubles.end()) continue;
        const SyncState& state = found->second;
        const std::string name = accountTitle(account);
        // Only a failed sign-in and an unreachable account make a notice; an entry in another
        // state is passed over. The last value offers signing in again, which is set for the
        // failed sign-in alone.
        if (state.kind == SyncState::Kind::authFailed)
            notices.push_back({account.id, name + " needs you to sign in again", state.message, true});
        else if (state.kind == SyncState::Kind::offline)
            notices.push_back({account.id, "Can't reach " + name, state.message, false});
    }
    return notices;
}

}  // namespace nimbra::app

#pragma once
// The words the main window derives from the model's state: the name of the mailbox shown,
// the number beside it, the place the toolbar search names, and what an empty list says.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/Account.h"
#include "model/AppModelTypes.h"
#include "model/Folder.h"
#include "shell/FolderList.h"
#include "sync/SyncState.h"

namespace nimbra::app {

// The name of a folder role as the window shows it; archive and all mail are both "Archive".
std::string roleTitle(FolderRole role);
// The thread list's title: the role's or folder's name, "Starred", "Snoozed", "Needs You",
// or a search text between typographic quotes.
std::string listTitle(const Mailbox& mailbox, const FolderList& folders);
// The number beside the title. A mailbox counts its conversations with unread mail: an
// inbox all of its own (`scopedUnread`), any other the conversations it has loaded. A
// search counts its results, which reading them does not change.
std::int64_t listCount(const Mailbox& mailbox, std::int64_t scopedUnread, const std::vector<ThreadSummary>& listed);
// What the toolbar search field says it searches ("Search " comes before it).
std::string placeName(AppSection section, bool assistantOpen, bool hasSelection, const Mailbox& mailbox,
                      const FolderList& folders);

struct EmptyListInputs {
    bool noAccounts = false;
    ListFilter filter = ListFilter::all;
    bool hasLoaded = false;
    bool anySyncing = false;
    std::int64_t totalUnread = 0;
    Mailbox mailbox;
    // The rows on show answer the mailbox on show (false while a newly opened one is read).
    bool answered = true;
    // An account in view could not be reached or signed in to (its notices are shown).
    bool troubled = false;
};

struct EmptyListMessage {
    std::string icon;
    std::string title;
    std::string detail;
    // Nothing is said of mail not known to be gone: the notices of the accounts in trouble
    // stand in its place ("Inbox zero" is no answer for an account never reached).
    bool byNotices = false;
    friend bool operator==(const EmptyListMessage&, const EmptyListMessage&) = default;
};

// What an empty list says; nothing (all texts empty) before the first load and while the
// list of a newly opened mailbox or search is still being read.
EmptyListMessage emptyListMessage(const EmptyListInputs& in);

// An account whose mail the list would show and that could not be reached or signed in
// to: said where its mail would be, above the rows or in place of an empty list.
struct AccountNotice {
    std::string accountID;
    std::string title;   // "Can't reach Work", "Work needs you to sign in again"
    std::string detail;  // why, in the sync engine's words
    bool signIn = false;  // Sign In Again is the cure
    friend bool operator==(const AccountNotice&, const AccountNotice&) = default;
};

// The accounts whose mail the mailbox shows: the filtered one, a folder's own, or all.
std::vector<Account> accountsInView(const std::vector<Account>& accounts, const std::optional<std::string>& filter,
                                    const Mailbox& mailbox, const FolderList& folders);
// A notice for each of `inView` in trouble, in their order.
std::vector<AccountNotice> accountNotices(const std::vector<Account>& inView,
                                          const std::map<std::string, SyncState>& troubles);

bool isInbox(const Mailbox& mailbox);
bool isNeedsReply(const Mailbox& mailbox);

}  // namespace nimbra::app

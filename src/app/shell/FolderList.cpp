/*
 * Builds the sorted, searchable view of all accounts' folders once, so that later lookups are
 * binary searches or map lookups. make() takes ownership of the folders first, then collects
 * pointers to them, sorts the pointers by name, and has rowsOf() work out for each view where
 * names may be cut. Rows and the id index point into byAccount, which must therefore not change
 * after make() returns.
 */
#include "shell/FolderList.h"

#include <QCollator>
#include <QString>
#include <algorithm>

#include "model/Background.h"
#include "theme/Names.h"

namespace nimbra::app {

namespace {

std::vector<std::string> idsOf(const std::vector<Account>& accounts) {
    std::vector<std::string> ids;
    ids.reserve(accounts.size());
    for (const Account& account : accounts) ids.push_back(account.id);
    return ids;
}

std::size_t commonPrefix(std::string_view a, std::string_view b) {
    // The comparison stops at the shorter length, so "Work" and "Work/2024" share 4 bytes and
    // neither is read past its end.
    return std::size_t(std::mismatch(a.begin(), a.begin() + std::ptrdiff_t(std::min(a.size(), b.size())), b.begin()).first -
                       a.begin());
}

bool endsWord(char c) { return std::string_view(" /.-_:").find(c) != std::string_view::npos; }

// For each run of rows of one name, its account names cut as folder names are: each against
// the nearest of the others in the run, whatever the order of the accounts.
std::vector<std::size_t> accountCutsOf(const std::vector<std::string_view>& names,
                                       const std::vector<std::string_view>& accounts) {
    std::vector<std::size_t> cuts(names.size(), 0);
    for (std::size_t first = 0, end = 0; first < names.size(); first = end) {
        for (end = first + 1; end < names.size() && names[end] == names[first];) ++end;
        // A name that stands alone already tells its row apart, so its account cut stays 0.
        if (end - first < 2) continue;
        std::vector<std::size_t> order(end - first);
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = first + i;
        // distinctStarts compares neighbours only, so the account names are sorted first; order
        // remembers which row each came from.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return accounts[a] < accounts[b]; });
        std::vector<std::string_view> sorted;
        sorted.reserve(order.size());
        for (const std::size_t row : order) sorted.push_back(accounts[row]);
        const std::vector<std::size_t> starts = distinctStarts(sorted);
        // The starts come back in sorted order and are mapped to rows again. With rows 4 and 5 of
        // accounts "zoe" and "amy", order is {5, 4}, so starts[0] belongs to row 5.
        for (std::size_t i = 0; i < order.size(); ++i) cuts[order[i]] = starts[i];
    }
    return cuts;
}

FolderList::Rows rowsOf(std::vector<const Folder*> folders, const FolderList& list) {
    FolderList::Rows rows;
    std::vector<std::string_view> names;
    names.reserve(folders.size());
    rows.rowOfID.reserve(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        names.push_back(folders[i]->name);
        rows.rowOfID.emplace_back(folders[i]->id, i);
        rows.severalAccounts = rows.severalAccounts || folders[i]->accountID != folders.front()->accountID;
    }
    // Pairs were added in row order; rowOf() searches by id and needs them sorted.
    std::sort(rows.rowOfID.begin(), rows.rowOfID.end());
    rows.cuts = distinctStarts(names);
    if (rows.severalAccounts) {
        std::vector<std::string_view> accounts;
        accounts.reserve(folders.size());
        // accountWord() reads accountTitles, so make() must fill those before it builds any rows.
        for (const Folder* folder : folders) accounts.push_back(list.accountWord(*folder));
        rows.accountCuts = accountCutsOf(names, accounts);
    }
    rows.folders = std::move(folders);
    return rows;
}

}  // namespace

std::vector<std::size_t> distinctStarts(const std::vector<std::string_view>& names) {
    // "Reports/2023" next to "Reports/2024" shares 11 bytes; stepping back to the slash gives 7,
    // so the part kept in sight is "/2023".
    std::vector<std::size_t> starts(names.size(), 0);
    // Names alike (two accounts' "Receipts") are told apart by their accounts, not by their
    // names: each is cut against the nearest different names around the run they make.
    for (std::size_t first = 0, end = 0; first < names.size(); first = end) {
        const std::string_view name = names[first];
        for (end = first + 1; end < names.size() && names[end] == name;) ++end;
        std::size_t shared = 0;
        if (first > 0) shared = commonPrefix(name, names[first - 1]);
        // The longer of the two shared beginnings counts, so that the part kept differs from both
        // neighbours. With no neighbour on either side it stays 0.
        if (end < names.size()) shared = std::max(shared, commonPrefix(name, names[end]));
        // Back to the start of the word the difference falls in, its separator included.
        std::size_t start = shared;
        // When the first differing byte is itself a separator, the word starts right there:
        // "Work/2024" after "Work" is cut at 4. "Work" itself ends at 4, so it goes back to 0 and
        // is kept whole.
        if (!(shared < name.size() && endsWord(name[shared]))) {
            while (shared > 0 && !endsWord(name[shared - 1])) --shared;
            // The cut falls on a one-byte separator or on 0, so it never splits a UTF-8 character,
            // even when the names first differ inside one.
            start = shared > 0 ? shared - 1 : 0;
        }
        std::fill(starts.begin() + std::ptrdiff_t(first), starts.begin() + std::ptrdiff_t(end), start);
    }
    return starts;
}

std::optional<std::size_t> FolderList::Rows::rowOf(std::int64_t folderID) const {
    // Row 0 is the smallest second value, so the search lands on the id's own pair if there is
    // one.
    const auto found = std::lower_bound(rowOfID.begin(), rowOfID.end(), std::pair(folderID, std::size_t(0)));
    if (found == rowOfID.end() || found->first != folderID) return std::nullopt;
    return found->second;
}

std::shared_ptr<const FolderList> FolderList::make(std::uint64_t stamp, const std::vector<Account>& accounts,
                                                   std::map<std::string, std::vector<Folder>> byAccount) {
    auto list = std::make_shared<FolderList>();
    list->stamp = stamp;
    list->accountOrder = idsOf(accounts);
    // Moved in before any pointer is taken: the rows and byID_ must point at the folders this list
    // owns.
    list->byAccount = std::move(byAccount);
    for (const Account& account : accounts) list->accountTitles[account.id] = app::accountTitle(account);

    struct Keyed {
        QCollatorSortKey key;
        const Folder* folder;
    };
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<Keyed> keyed;
    std::map<std::string, std::vector<const Folder*>> own;
    for (const std::string& id : list->accountOrder) {
        // Creates the entry even when the account has no folders, so that it still gets its own,
        // empty rows.
        own[id];
        const auto found = list->byAccount.find(id);
        if (found == list->byAccount.end()) continue;
        for (const Folder& folder : found->second) {
            // Folders of every role can be found by id, while only those of role "other" become
            // sidebar rows.
            list->byID_.push_back(&folder);
            if (folder.role == FolderRole::other)
                keyed.push_back({collator.sortKey(QString::fromStdString(folder.name)), &folder});
        }
    }
    std::sort(list->byID_.begin(), list->byID_.end(), [](const Folder* a, const Folder* b) { return a->id < b->id; });
    // One key per name, made once: comparing through the collator would convert and fold
    // both names at each of the n log n comparisons.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key.compare(b.key) < 0; });
    std::vector<const Folder*> sorted;
    sorted.reserve(keyed.size());
    for (const Keyed& k : keyed) sorted.push_back(k.folder);
    // The sort keys are no longer needed and are freed before the rows are built.
    keyed = {};
    // Each account's rows in one walk through the sorted folders, whatever the number of accounts.
    for (const Folder* folder : sorted) own[folder->accountID].push_back(folder);
    for (auto& [id, folders] : own) list->ofAccount[id] = rowsOf(std::move(folders), *list);
    // Built last because it moves sorted away, which the loop over the accounts' own rows still
    // had to read.
    list->all = rowsOf(std::move(sorted), *list);
    return list;
}

bool FolderList::current(std::uint64_t storeStamp, const std::vector<Account>& accounts) const {
    // The ids are compared in order, so adding, removing or reordering accounts also makes the
    // list out of date.
    return stamp == storeStamp && accountOrder == idsOf(accounts);
}

const FolderList::Rows& FolderList::rowsInView(const std::optional<std::string>& accountFilter) const {
    // Static because a reference to it is returned; an account the list does not know shows no
    // rows.
    static const Rows none;
    if (!accountFilter) return all;
    const auto found = ofAccount.find(*accountFilter);
    return found == ofAccount.end() ? none : found->second;
}

const Folder* FolderList::find(std::int64_t folderID) const {
    const auto found = std::lower_bound(byID_.begin(), byID_.end(), folderID,
                                        [](const Folder* folder, std::int64_t id) { return folder->id < id; });
    return found != byID_.end() && (*found)->id == folderID ? *found : nullptr;
}

const std::string& FolderList::accountWord(const Folder& folder) const {
    static const std::string none;
    const auto found = accountTitles.find(folder.accountID);
    return found == accountTitles.end() ? none : found->second;
}

void releaseOffThread(std::shared_ptr<const FolderList> list) {
    if (!list) return;
    // The reset happens inside the task, so the worker drops this reference. The folders are freed
    // there only if no other owner is left, so callers should move their pointer in.
    workerPool().start([list = std::move(list)]() mutable { list.reset(); });
}

}  // namespace nimbra::app

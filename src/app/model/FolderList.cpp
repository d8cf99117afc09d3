/*
 * Builds an immutable snapshot of the folders whose role is `other`, sorted by name without regard
 * to case, for all accounts together and for each one alone. Each set of rows pairs its folders
 * with the offset where a name starts to differ from its neighbours. The rows point into the
 * folder map held by the same snapshot, so they live as long as it does. A caller checks the stamp
 * and account order to learn whether a snapshot still holds, and makes a new one if not.
 */
#include "model/FolderList.h"

#include <QCollator>
#include <QString>
#include <algorithm>

namespace nimbra::app {

namespace {

std::vector<std::string> idsOf(const std::vector<Account>& accounts) {
    std::vector<std::string> ids;
    ids.reserve(accounts.size());
    for (const Account& account : accounts) ids.push_back(account.id);
    return ids;
}

std::size_t commonPrefix(std::string_view a, std::string_view b) {
    return std::size_t(std::mismatch(a.begin(), a.begin() + std::ptrdiff_t(std::min(a.size(), b.size())), b.begin()).first -
                       a.begin());
}

bool endsWord(char c) { return std::string_view(" /.-_:").find(c) != std::string_view::npos; }

FolderList::Rows rowsOf(std::vector<const Folder*> folders) {
    std::vector<std::string_view> names;
    names.reserve(folders.size());
    for (const Folder* folder : folders) names.push_back(folder->name);
    // The views point at the folders' own strings, not into the vector, so moving it first leaves
    // them valid.
    return {std::move(folders), distinctStarts(names)};
}

}  // namespace

// Gives the byte offset in each name where its distinct part begins, judged against the names just
// before and after it, so the order matters. "Projects/Alpha" beside "Projects/Beta" shares 9
// bytes and gets 8, leaving "/Alpha". "Work/Old" after "Work" gets 4, while "Work" itself gets 0.
// An offset is 0 or the place of an ASCII separator, so it does not split a UTF-8 character.
std::vector<std::size_t> distinctStarts(const std::vector<std::string_view>& names) {
    std::vector<std::size_t> starts(names.size(), 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::size_t shared = 0;
        if (i > 0) shared = commonPrefix(names[i], names[i - 1]);
        if (i + 1 < names.size()) shared = std::max(shared, commonPrefix(names[i], names[i + 1]));
        // Back to the start of the word the difference falls in, its separator included.
        const std::string_view name = names[i];
        if (shared < name.size() && endsWord(name[shared])) {
            starts[i] = shared;
            continue;
        }
        while (shared > 0 && !endsWord(name[shared - 1])) --shared;
        starts[i] = shared > 0 ? shared - 1 : 0;
    }
    return starts;
}

std::shared_ptr<const FolderList> FolderList::make(std::uint64_t stamp, const std::vector<Account>& accounts,
                                                   std::map<std::string, std::vector<Folder>> byAccount) {
    auto list = std::make_shared<FolderList>();
    list->stamp = stamp;
    list->accountOrder = idsOf(accounts);
    // Must come before the pointers below are taken: they point into this map.
    list->byAccount = std::move(byAccount);

    struct Keyed {
        QCollatorSortKey key;
        const Folder* folder;
    };
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<Keyed> keyed;
    for (const std::string& id : list->accountOrder) {
        const auto found = list->byAccount.find(id);
        if (found == list->byAccount.end()) continue;
        for (const Folder& folder : found->second)
            if (folder.role == FolderRole::other)
                keyed.push_back({collator.sortKey(QString::fromStdString(folder.name)), &folder});
    }
    // One key per name, made once: comparing through the collator would convert and fold
    // both names at each of the n log n comparisons.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key.compare(b.key) < 0; });
    std::vector<const Folder*> sorted;
    sorted.reserve(keyed.size());
    for (const Keyed& k : keyed) sorted.push_back(k.folder);
    // Filtering the sorted list keeps its order. The starts are worked out anew, as a folder's
    // neighbours differ within one account.
    for (const std::string& id : list->accountOrder) {
        std::vector<const Folder*> own;
        for (const Folder* folder : sorted)
            if (folder->accountID == id) own.push_back(folder);
        list->ofAccount[id] = rowsOf(std::move(own));
    }
    list->all = rowsOf(std::move(sorted));
    return list;
}

bool FolderList::current(std::uint64_t storeStamp, const std::vector<Account>& accounts) const {
    return stamp == storeStamp && accountOrder == idsOf(accounts);
}

const FolderList::Rows& FolderList::rowsInView(const std::optional<std::string>& accountFilter) const {
    static const Rows none;
    // An account without an entry gets the shared empty rows.
    if (!accountFilter) return all;
    const auto found = ofAccount.find(*accountFilter);
    return found == ofAccount.end() ? none : found->second;
}

}  // namespace nimbra::app

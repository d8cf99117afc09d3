#pragma once
// The accounts' folders as the window knows them. Read from the store only when its folder
// list changed (a folder's sync state changes nothing the window shows), sorted and cut for
// the sidebar on the worker that read them, and then shared read-only: an account of tens
// of thousands of folders is neither copied, sorted, cut nor searched again on the GUI
// thread, and a list the window lets go is freed on a worker.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Account.h"
#include "model/Folder.h"

namespace nimbra::app {

// For each name of a sorted list, the byte where the word that tells it from the names
// before and after it begins (0 when they differ from the first byte): a row cut short
// keeps that part in sight, not the beginning that many rows share ("Projects/Cl…").
// Words end before a space, "/", ".", "-", "_" or ":".
std::vector<std::size_t> distinctStarts(const std::vector<std::string_view>& names);

struct FolderList {
    // The sidebar's folder rows of one view: folders of role "other" sorted by name without
    // regard to case (equal names keep account order, then stored order), each with the
    // byte of its name where its distinct part starts. They point into byAccount.
    struct Rows {
        std::vector<const Folder*> folders;
        std::vector<std::size_t> cuts;
        // Where rows of several accounts are listed, the byte of each row's account name
        // where its distinct part starts among the rows of the same folder name: two
        // accounts whose addresses begin alike keep in sight what tells their "Projects"
        // apart. 0 where the name alone tells a row apart; empty for one account's rows.
        std::vector<std::size_t> accountCuts;
        // (folder id, row) by id: a folder's row is found without a walk through the rows.
        std::vector<std::pair<std::int64_t, std::size_t>> rowOfID;
        // The rows hold folders of more than one account, so each says whose it is.
        bool severalAccounts = false;

        // The row of the folder, or none when it is not among these rows.
        std::optional<std::size_t> rowOf(std::int64_t folderID) const;
    };

    std::uint64_t stamp = 0;                // the store's folder-list stamp they were read under
    std::vector<std::string> accountOrder;  // the ids of the accounts they were read for, in order
    std::map<std::string, std::vector<Folder>> byAccount;
    std::map<std::string, std::string> accountTitles;  // the name each account goes by in the window
    Rows all;                               // of every account
    std::map<std::string, Rows> ofAccount;  // of each account alone

    FolderList() = default;
    FolderList(const FolderList&) = delete;  // the rows point into this one's byAccount
    FolderList& operator=(const FolderList&) = delete;

    static std::shared_ptr<const FolderList> make(std::uint64_t stamp, const std::vector<Account>& accounts,
                                                  std::map<std::string, std::vector<Folder>> byAccount);
    // Whether this list is the one to show for the store's stamp and these accounts.
    bool current(std::uint64_t storeStamp, const std::vector<Account>& accounts) const;
    // The rows of the filtered account, or of all accounts without a filter.
    const Rows& rowsInView(const std::optional<std::string>& accountFilter) const;
    // The folder of that id, of any account; none when no account has it.
    const Folder* find(std::int64_t folderID) const;
    // The name of the folder's account as rows of several accounts show it: its short
    // name, or its address.
    const std::string& accountWord(const Folder& folder) const;

private:
    std::vector<const Folder*> byID_;  // every folder, by id
};

// Lets go of a list on a worker: the last owner of a list of tens of thousands of folders
// would otherwise free them on the GUI thread.
void releaseOffThread(std::shared_ptr<const FolderList> list);

}  // namespace nimbra::app

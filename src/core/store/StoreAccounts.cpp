// Accounts, their server folders and the folders' UID watermarks.
#include <algorithm>
#include <unordered_set>

#include "platform/Json.h"
#include "store/PrivateFiles.h"
#include "store/Store.h"
#include "store/StoreRows.h"

namespace fs = std::filesystem;

namespace nimbra {
namespace {

const char* const folderColumns = "id, account_id, path, name, role, uid_validity, highest_uid, lowest_uid, highest_modseq";

Folder readFolder(const DBRow& row) {
    Folder f;
    f.id = row.integer(0);
    f.accountID = row.text(1);
    f.path = row.text(2);
    f.name = row.text(3);
    f.role = storerows::folderRole(row.text(4));
    f.uidValidity = static_cast<std::uint32_t>(row.integer(5));
    f.highestUID = static_cast<std::uint32_t>(row.integer(6));
    f.lowestUID = static_cast<std::uint32_t>(row.integer(7));
    f.highestModSeq = static_cast<std::uint64_t>(row.integer(8));
    return f;
}

}  // namespace

std::vector<Account> Store::accountsLocked() {
    std::vector<Account> out;
    try {
        db_->each("SELECT json FROM accounts ORDER BY position, rowid", {}, [&](const DBRow& row) {
            try {
                out.push_back(json::parse(row.text(0)).get<Account>());
            } catch (...) {
                // A row that no longer decodes is left out.
            }
        });
    } catch (const DBError&) {
        return {};
    }
    return out;
}

std::vector<Account> Store::accounts() {
    Lock lock(mutex_);
    return accountsLocked();
}

void Store::save(const Account& account) {
    std::string text = json::Json(account).dump(-1, ' ', false, json::Json::error_handler_t::replace);
    {
        Lock lock(mutex_);
        db_->run("INSERT INTO accounts (id, json, position) VALUES (?, ?, (SELECT COUNT(*) FROM accounts)) "
                 "ON CONFLICT(id) DO UPDATE SET json = excluded.json",
                 {account.id, text});
    }
    postStoreChanged();
}

void Store::deleteAccount(const std::string& accountID) {
    std::vector<fs::path> files;
    {
        Lock lock(mutex_);
        db_->transaction([&] {
            // Files to remove once the rows are gone: the staged Sent copies and the outbox
            // entries (the raw messages go with their rows).
            db_->each("SELECT argument FROM ops WHERE account_id = ? AND kind = 'append'", {accountID},
                      [&](const DBRow& row) { files.emplace_back(row.text(0)); });
            db_->each("SELECT path FROM scheduled WHERE account_id = ?", {accountID},
                      [&](const DBRow& row) { files.emplace_back(row.text(0)); });

            deleteMessagesLocked("account_id = ?", {accountID});
            db_->run("DELETE FROM header_failures WHERE folder_id IN (SELECT id FROM folders WHERE account_id = ?)",
                     {accountID});
            db_->run("DELETE FROM folders WHERE account_id = ?", {accountID});
            db_->run("DELETE FROM ops WHERE account_id = ?", {accountID});
            db_->run("DELETE FROM triage WHERE account_id = ?", {accountID});
            db_->run("DELETE FROM invites WHERE account_id = ?", {accountID});
            db_->run("DELETE FROM scheduled WHERE account_id = ?", {accountID});
            db_->run("DELETE FROM followups WHERE account_id = ?", {accountID});
            // The drafts stay: they are the user's writing, not mail downloaded from the
            // server. The app gives them a sender of another account.
            db_->run("DELETE FROM kv WHERE key LIKE ? ESCAPE '\\'",
                     {"summary." + storerows::containsPattern(accountID + "|").substr(1)});
            db_->run("DELETE FROM accounts WHERE id = ?", {accountID});
        });
        ++folderListStamp_;
    }
    for (const fs::path& file : files) privatefiles::removeInside(file, rawDirectory_);
    postStoreChanged();
}

std::vector<Folder> Store::foldersLocked(const std::string& accountID) {
    try {
        return db_->query(std::string("SELECT ") + folderColumns +
                              " FROM folders WHERE account_id = ? ORDER BY name COLLATE NOCASE",
                          {accountID}, readFolder);
    } catch (const DBError&) {
        return {};
    }
}

std::vector<Folder> Store::folders(const std::string& accountID) {
    Lock lock(mutex_);
    return foldersLocked(accountID);
}

std::optional<Folder> Store::folder(std::int64_t id) {
    Lock lock(mutex_);
    try {
        auto rows = db_->query(std::string("SELECT ") + folderColumns + " FROM folders WHERE id = ?", {id}, readFolder);
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const DBError&) {
        return std::nullopt;
    }
}

std::optional<Folder> Store::folderOfStoredCopy(const MessageSummary& message) {
    Lock lock(mutex_);
    try {
        auto rows = db_->query(std::string("SELECT ") + folderColumns +
                                   " FROM folders WHERE id = ? AND EXISTS (SELECT 1 FROM messages "
                                   "WHERE id = ? AND account_id = ? AND folder_id = folders.id AND uid = ?)",
                               {message.folderID, message.id, message.accountID, message.uid}, readFolder);
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const DBError&) {
        return std::nullopt;
    }
}

std::optional<Folder> Store::folder(const std::string& accountID, FolderRole role) {
    Lock lock(mutex_);
    for (Folder& f : foldersLocked(accountID))
        if (f.role == role) return std::move(f);
    return std::nullopt;
}

std::vector<Folder> Store::syncFolders(const std::string& accountID, const std::vector<ListedMailbox>& mailboxes) {
    std::vector<Folder> after;
    bool changed = false;
    {
        Lock lock(mutex_);
        const std::vector<Folder> before = foldersLocked(accountID);
        db_->transaction([&] {
            std::unordered_set<std::string> listed;
            for (const ListedMailbox& m : mailboxes) {
                listed.insert(m.path);
                db_->run("INSERT INTO folders (account_id, path, name, role) VALUES (?, ?, ?, ?) "
                         "ON CONFLICT(account_id, path) DO UPDATE SET name = excluded.name, role = excluded.role",
                         {accountID, m.path, m.name, rawValue(m.role)});
            }
            for (const Folder& f : db_->query(std::string("SELECT ") + folderColumns + " FROM folders WHERE account_id = ?",
                                              {accountID}, readFolder)) {
                if (listed.count(f.path)) continue;
                deleteMessagesLocked("folder_id = ?", {f.id});
                db_->run("DELETE FROM header_failures WHERE folder_id = ?", {f.id});
                db_->run("DELETE FROM ops WHERE folder_id = ? AND kind != 'append'", {f.id});
                // Its Sent copies name no folder (0 is no row's id), so a folder made later
                // with the same id never receives them.
                db_->run("UPDATE ops SET folder_id = 0 WHERE folder_id = ? AND kind = 'append'", {f.id});
                db_->run("DELETE FROM folders WHERE id = ?", {f.id});
            }
            // Sent copies without a folder go to the account's Sent folder of this listing,
            // those given up while there was none included.
            const std::string sent = rawValue(FolderRole::sent);
            db_->run("UPDATE ops SET folder_id = (SELECT id FROM folders WHERE account_id = ? AND role = ? "
                     "ORDER BY name COLLATE NOCASE LIMIT 1), attempts = 0, not_before = 0 "
                     "WHERE account_id = ? AND kind = 'append' AND folder_id NOT IN (SELECT id FROM folders) "
                     "AND EXISTS (SELECT 1 FROM folders WHERE account_id = ? AND role = ?)",
                     {accountID, sent, accountID, accountID, sent});
        });
        after = foldersLocked(accountID);
        changed = after != before;
        if (changed) ++folderListStamp_;
    }
    // The window lists the folders: one made, renamed or removed on the server shows at once.
    if (changed) postStoreChanged();
    return after;
}

void Store::updateFolder(std::int64_t id, std::uint32_t uidValidity, std::uint32_t highestUID, std::uint32_t lowestUID) {
    Lock lock(mutex_);
    db_->run("UPDATE folders SET uid_validity = ?, highest_uid = ?, lowest_uid = ?, highest_modseq = 0 WHERE id = ?",
             {uidValidity, highestUID, lowestUID, id});
}

void Store::recordSync(std::int64_t folderID, std::uint32_t uidValidity, std::uint32_t highestUID,
                       std::uint32_t lowestUID) {
    Lock lock(mutex_);
    db_->run("UPDATE folders SET uid_validity = ?, highest_uid = MAX(highest_uid, ?), "
             "lowest_uid = CASE WHEN lowest_uid = 0 OR lowest_uid > ? THEN ? ELSE lowest_uid END WHERE id = ?",
             {uidValidity, highestUID, lowestUID, lowestUID, folderID});
}

void Store::extendDownward(std::int64_t folderID, std::uint32_t uidValidity, std::uint32_t below,
                           std::uint32_t lowestUID) {
    Lock lock(mutex_);
    db_->run("UPDATE folders SET lowest_uid = ? WHERE id = ? AND uid_validity = ? AND lowest_uid != 0 AND "
             "lowest_uid <= ? AND lowest_uid > ?",
             {lowestUID, folderID, uidValidity, below, lowestUID});
}

void Store::recordModSeq(std::int64_t folderID, std::uint64_t modSeq) {
    Lock lock(mutex_);
    // Mod-sequences fit SQLite's signed integers (RFC 7162 keeps them below 2^63).
    db_->run("UPDATE folders SET highest_modseq = ? WHERE id = ?",
             {static_cast<std::int64_t>(std::min<std::uint64_t>(modSeq, INT64_MAX)), folderID});
}

void Store::resetFolder(std::int64_t id) {
    // Queued operations follow their messages to new UIDs by their bytes: bodies they name
    // that were stored without a digest get it from their files first.
    std::vector<StoredCopy> undigested;
    {
        Lock lock(mutex_);
        undigested = db_->query(std::string("SELECT ") + storedCopyColumns +
                                    " FROM messages m WHERE folder_id = ? AND has_body = 1 AND raw_digest IS NULL AND "
                                    "EXISTS (SELECT 1 FROM ops o, json_each('[' || o.uids || ']') u "
                                    "WHERE o.folder_id = m.folder_id AND o.uids != '' AND u.value = m.uid)",
                                {id}, readStoredCopy);
    }
    digestFromFiles(undigested, WithoutFile::keepBody);
    {
        Lock lock(mutex_);
        db_->transaction([&] {
            // The UIDs of queued operations named messages of the old UIDVALIDITY: they keep
            // what identifies those messages instead.
            keepOpTargetsLocked(id);
            deleteMessagesLocked("folder_id = ?", {id});
            db_->run("DELETE FROM header_failures WHERE folder_id = ?", {id});
            db_->run("UPDATE folders SET uid_validity = 0, highest_uid = 0, lowest_uid = 0, highest_modseq = 0 WHERE id = ?",
                     {id});
        });
    }
    postStoreChanged();
}

void Store::deleteMessagesLocked(const std::string& condition, const DBValues& values) {
    // Mail gone from the server must not stay readable on disk: the raw files go first,
    // so a crash in between leaves rows without files (fetched again on demand), never
    // files without rows.
    db_->each("SELECT account_id, folder_id, uid FROM messages WHERE " + condition, values, [&](const DBRow& row) {
        privatefiles::removeInside(rawURL(row.text(0), row.integer(1), static_cast<std::uint32_t>(row.integer(2))),
                                   rawDirectory_);
    });
    // Dependent rows first, while the message rows that name them still exist. An index set
    // aside after an upgrade holds the message's text too until its rows are carried over.
    db_->run("DELETE FROM messages_fts WHERE rowid IN (SELECT id FROM messages WHERE " + condition + ")", values);
    for (const std::string& aside : earlierSearchIndexes_)
        db_->run("DELETE FROM " + aside + " WHERE rowid IN (SELECT id FROM messages WHERE " + condition + ")", values);
    db_->run("DELETE FROM attachments WHERE message_id IN (SELECT id FROM messages WHERE " + condition + ")", values);
    db_->run("DELETE FROM messages WHERE " + condition, values);
}

}  // namespace nimbra

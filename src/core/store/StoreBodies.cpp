// Raw message files, the index a body adds to the database, and the attachment index.
#include <unordered_set>

#include "mime/BodyText.h"
#include "mime/MIMEParser.h"
#include "platform/Crypto.h"
#include "platform/Text.h"
#include "store/PrivateFiles.h"
#include "store/Store.h"
#include "store/StoreRows.h"

namespace fs = std::filesystem;

namespace nimbra {

// Parses the raw bytes once and derives everything writeIndexLocked stores for a body. It uses no
// database and takes no lock, so saveBody can run it between its two locked sections.
Store::BodyIndex Store::indexInfo(std::string_view raw) {
    ParsedMessage parsed = MIMEParser::parse(raw);
    std::string body = parsed.plainText();
    BodyIndex info;
    info.snippet = makeSnippet(body, 220);
    // Only this prefix reaches messages_fts, so a word that occurs only after the cut is not found
    // by a search of the body.
    info.text = text::prefixGraphemes(body, 20000);
    auto listed = parsed.listedAttachments();
    // Counts attachments without a name too, while the loop below keeps only named ones. A message
    // with one unnamed attachment gets has_attachments = 1 and no row in the attachments table.
    info.hasAttachments = !listed.empty();
    for (const Attachment& a : listed)
        if (!a.filename.empty())
            info.files.push_back({a.filename, a.mimeType, static_cast<std::int64_t>(a.data.size())});
    return info;
}

// The path is computed afresh from account, folder and UID each time and is not stored in the
// message row. A change to the key or the layout would leave existing files where no lookup finds
// them.
fs::path Store::rawURL(const std::string& accountID, std::int64_t folderID, std::uint32_t uid) const {
    // One file per stored copy: a message's Message-ID is chosen by its sender, so copies
    // that share one are not known to be the same message.
    const std::string key = accountID + "/" + std::to_string(folderID) + "/" + std::to_string(uid);
    // Hashing gives a fixed-length name of hex digits whatever characters the account ID holds.
    // The first two digits name the subdirectory, which spreads the files over at most 256 of
    // them.
    std::string digest = crypto::sha256Hex(key);
    return rawDirectory_ / digest.substr(0, 2) / (digest + ".eml");
}

// Collects the rows under the lock, then looks for their files after releasing it, so slow disk
// checks do not hold up other users of the store. A database error gives an empty list.
std::vector<Store::BodyRequest> Store::messagesNeedingBody(std::int64_t folderID, std::int64_t limit,
                                                           std::int64_t maxSize, std::optional<std::int64_t> recent) {
    // Carries the account ID beside the request, because rawURL needs it once the query is done.
    struct Row {
        BodyRequest request;
        std::string accountID;
    };
    std::vector<Row> rows;
    {
        Lock lock(mutex_);
        try {
            auto read = [](const DBRow& row) {
                return Row{{row.integer(0), static_cast<std::uint32_t>(row.integer(1)), std::nullopt}, row.text(2)};
            };
            // With recent set, the inner query takes the newest messages first and the filters
            // apply only to those. With recent = 100 and 97 of these already holding a body, at
            // most 3 come back, even if older messages lack theirs.
            if (recent) {
                rows = db_->query(
                    "SELECT id, uid, account_id FROM "
                    "(SELECT id, uid, account_id, has_body, size, date, body_failures FROM messages "
                    "WHERE folder_id = ? ORDER BY date DESC LIMIT ?) "
                    "WHERE has_body = 0 AND size <= ? AND body_failures < ? ORDER BY date DESC LIMIT ?",
                    {folderID, *recent, maxSize, maxFetchFailures, limit}, read);
            } else {
                rows = db_->query("SELECT id, uid, account_id FROM messages WHERE folder_id = ? AND has_body = 0 "
                                  "AND size <= ? AND body_failures < ? ORDER BY date DESC LIMIT ?",
                                  {folderID, maxSize, maxFetchFailures, limit}, read);
            }
        } catch (const DBError&) {
            return {};
        }
    }
    std::vector<BodyRequest> out;
    out.reserve(rows.size());
    for (Row& row : rows) {
        // The copy's own file is there when a save stopped before its index was written.
        fs::path path = rawURL(row.accountID, folderID, row.request.uid);
        // The error_code overload does not throw: a path that cannot be examined counts as no
        // file, and the request goes out without cachedPath.
        std::error_code ec;
        if (fs::is_regular_file(path, ec)) row.request.cachedPath = path.string();
        out.push_back(std::move(row.request));
    }
    return out;
}

// Works in three stages: look up the row under the lock, parse and write without it, then check
// the row again and commit under it. A caller that already has the index passes it as info and
// saves the parse. Database errors are not caught here and reach the caller.
void Store::saveBody(std::int64_t messageRowID, std::string_view raw, std::optional<BodyIndex> info) {
    std::vector<MessageSummary> found;
    std::optional<fs::path> sameContent;
    // Serves twice: to find another copy with the same bytes now, and, once recorded below, to let
    // later copies find this one.
    const std::string digest = crypto::sha256Hex(raw);
    {
        Lock lock(mutex_);
        found = messagesLocked({messageRowID});
        if (found.empty()) return;  // the message went meanwhile
        // Copies of one message share one file on disk; only the same bytes make a copy.
        db_->each("SELECT folder_id, uid FROM messages WHERE account_id = ? AND raw_digest = ? AND id != ? LIMIT 1",
                  {found.front().accountID, digest, messageRowID}, [&](const DBRow& row) {
                      sameContent = rawURL(found.front().accountID, row.integer(0),
                                           static_cast<std::uint32_t>(row.integer(1)));
                  });
    }
    const MessageSummary& message = found.front();
    BodyIndex index = info ? std::move(*info) : indexInfo(raw);

    // The bytes are written without the lock; the file takes its place under the lock and
    // only while the row is still there, so a file never outlives the deletion of its row.
    // The file goes first: a crash before the index leaves a body-less row whose next fetch
    // finds the file through cachedPath.
    fs::path path = rawURL(message.accountID, message.folderID, message.uid);
    privatefiles::createDirectories(path.parent_path());
    privatefiles::PendingFile file(path, raw, sameContent);
    {
        Lock lock(mutex_);
        // Folder and UID are compared as well as the id because the path was built from them. A
        // row that has since changed either no longer belongs to this file.
        const bool present = !db_->query("SELECT 1 FROM messages WHERE id = ? AND folder_id = ? AND uid = ?",
                                         {messageRowID, message.folderID, message.uid},
                                         [](const DBRow&) { return true; })
                                  .empty();
        if (!present) return;
        file.commit();
        // Index and digest are written together, so a body saved here is not seen with has_body =
        // 1 and a null raw_digest, the state resetFolder has to repair from files.
        db_->transaction([&] {
            writeIndexLocked(messageRowID, index);
            recordDigestLocked(messageRowID, digest);
        });
    }
    postStoreChanged();
}

// Each failure raises the count by one. When it reaches maxFetchFailures, messagesNeedingBody and
// foldersNeedingBody both pass the message over. Only the latest error text is kept.
void Store::recordBodyFailure(std::int64_t messageRowID, const std::string& error) {
    Lock lock(mutex_);
    db_->run("UPDATE messages SET body_failures = body_failures + 1, body_error = ? WHERE id = ?", {error, messageRowID});
}

// Uses the same size and failure limits as messagesNeedingBody does without recent, so a folder
// named here has at least one message that call would offer. An error discards folders already
// collected.
std::set<std::int64_t> Store::foldersNeedingBody(const std::string& accountID, std::int64_t maxSize) {
    std::set<std::int64_t> out;
    Lock lock(mutex_);
    try {
        db_->each("SELECT f.id FROM folders f WHERE f.account_id = ? AND EXISTS (SELECT 1 FROM messages m "
                  "WHERE m.folder_id = f.id AND m.has_body = 0 AND m.size <= ? AND m.body_failures < ?)",
                  {accountID, maxSize, maxFetchFailures}, [&](const DBRow& row) { out.insert(row.integer(0)); });
    } catch (const DBError&) {
        return {};
    }
    return out;
}

// Indexes a body whose file is already in place, without writing the bytes again. The digest step
// follows outside the lock since it reads files, and has nothing to do when the row already has a
// digest.
void Store::applyIndex(std::int64_t messageRowID, const BodyIndex& info) {
    std::vector<StoredCopy> undigested;
    {
        Lock lock(mutex_);
        applyIndexLocked(messageRowID, info);
        undigested = db_->query(std::string("SELECT ") + storedCopyColumns +
                                    " FROM messages WHERE id = ? AND raw_digest IS NULL",
                                {messageRowID}, readStoredCopy);
    }
    // A body indexed from the file a save left behind: the same file gives its digest.
    digestFromFiles(undigested, WithoutFile::keepBody);
    postStoreChanged();
}

void Store::applyIndexLocked(std::int64_t messageRowID, const BodyIndex& info) {
    // One transaction: a message is never marked as having a body without its text.
    db_->transaction([&] { writeIndexLocked(messageRowID, info); });
}

// Expects the lock to be held and a transaction to be open: saveBody, reindexBodies and
// applyIndexLocked each open one around it. Setting files_indexed and index_version also takes the
// message off the lists of messagesNeedingFileIndex and messagesIndexedBefore.
void Store::writeIndexLocked(std::int64_t messageRowID, const BodyIndex& info) {
    db_->run("UPDATE messages SET has_body = 1, snippet = ?, has_attachments = ?, files_indexed = 1, index_version = ? "
             "WHERE id = ?",
             {info.snippet, info.hasAttachments ? 1 : 0, bodyIndexVersion, messageRowID});
    carrySearchRowLocked(messageRowID);
    // A count of 0 means the message has no search row yet. The insert then builds one, taking
    // subject and sender from the message row and leaving recipients empty.
    if (db_->run("UPDATE messages_fts SET body = ? WHERE rowid = ?", {info.text, messageRowID}) == 0) {
        db_->run("INSERT INTO messages_fts (rowid, subject, sender, recipients, body) "
                 "SELECT id, subject, from_name || ' ' || from_addr, '', ? FROM messages WHERE id = ?",
                 {info.text, messageRowID});
    }
    setFilesLocked(messageRowID, info.files);
}

// The caller passes the lowest id of the previous batch as below. After ids 90, 85 and 70 the next
// call uses 70, and the strict comparison keeps 70 from coming back. The first call needs a value
// above the highest row id.
std::vector<MessageSummary> Store::messagesIndexedBefore(std::int64_t below, std::int64_t limit) {
    Lock lock(mutex_);
    try {
        // Down the row ids from where the last batch ended: the whole catch-up reads each row once.
        auto ids = db_->query("SELECT id FROM messages WHERE id < ? AND has_body = 1 AND index_version < ? "
                              "ORDER BY id DESC LIMIT ?",
                              {below, bodyIndexVersion, limit}, [](const DBRow& row) { return row.integer(0); });
        return messagesLocked(ids);
    } catch (const DBError&) {
        return {};
    }
}

void Store::reindexBodies(const std::vector<std::pair<std::int64_t, std::optional<BodyIndex>>>& bodies) {
    if (bodies.empty()) return;
    {
        Lock lock(mutex_);
        db_->transaction([&] {
            for (const auto& [id, info] : bodies) {
                // An entry without an index only gets the current version: its old snippet, search
                // text and files stay, and messagesIndexedBefore stops offering it.
                if (info) writeIndexLocked(id, *info);
                else db_->run("UPDATE messages SET index_version = ? WHERE id = ?", {bodyIndexVersion, id});
            }
        });
    }
    postStoreChanged();
}

// Replaces the whole list, so an empty one just clears the message's rows. Callers wrap it in a
// transaction, so that a failure between delete and inserts does not lose the old list.
void Store::setFilesLocked(std::int64_t messageRowID, const std::vector<AttachmentFile>& files) {
    db_->run("DELETE FROM attachments WHERE message_id = ?", {messageRowID});
    for (const AttachmentFile& f : files)
        db_->run("INSERT OR REPLACE INTO attachments (message_id, filename, mime, size) VALUES (?, ?, ?, ?)",
                 {messageRowID, f.name, f.mime, f.size});
}

std::vector<MessageSummary> Store::messagesNeedingFileIndex(std::int64_t limit) {
    Lock lock(mutex_);
    try {
        auto ids = db_->query("SELECT id FROM messages WHERE has_body = 1 AND has_attachments = 1 AND "
                              "files_indexed = 0 ORDER BY date DESC LIMIT ?",
                              {limit}, [](const DBRow& row) { return row.integer(0); });
        return messagesLocked(ids);
    } catch (const DBError&) {
        return {};
    }
}

// The flag is set even for an empty list; otherwise a message whose attachments have no names
// would be offered by messagesNeedingFileIndex again and again.
void Store::recordFiles(std::int64_t messageRowID, const std::vector<AttachmentFile>& files) {
    Lock lock(mutex_);
    db_->transaction([&] {
        setFilesLocked(messageRowID, files);
        db_->run("UPDATE messages SET files_indexed = 1 WHERE id = ?", {messageRowID});
    });
}

std::vector<AttachmentItem> Store::attachments(const std::string& matching,
                                               const std::optional<std::string>& accountID, std::int64_t limit) {
    std::string sql =
        "SELECT a.message_id, m.account_id, m.thread_key, a.filename, a.mime, a.size, m.from_name, m.from_addr, "
        "m.subject, m.date, COALESCE(m.copy_of, m.id) FROM attachments a JOIN messages m ON m.id = a.message_id "
        "JOIN folders f ON f.id = m.folder_id WHERE m.hidden = 0 AND f.role NOT IN ('trash', 'junk')";
    DBValues values;
    if (accountID) {
        sql += " AND m.account_id = ?";
        // Values must be pushed in the order of the placeholders: the account, then the four
        // patterns, then the limit.
        values.push_back(*accountID);
    }
    std::string trimmed = text::trimmed(matching);
    if (!trimmed.empty()) {
        // The user's text is matched literally: "%" and "_" are no wildcards.
        sql += " AND (a.filename LIKE ? ESCAPE '\\' OR m.from_name LIKE ? ESCAPE '\\' OR "
               "m.from_addr LIKE ? ESCAPE '\\' OR m.subject LIKE ? ESCAPE '\\')";
        std::string pattern = storerows::containsPattern(trimmed);
        for (int i = 0; i < 4; ++i) values.push_back(pattern);
    }
    sql += " ORDER BY m.date DESC LIMIT ?";
    // Reads twice the limit because copies are dropped below. For a limit of 50, up to 100 rows
    // are read; if 60 of them repeat earlier files, 40 items are returned.
    values.push_back(limit * 2);

    Lock lock(mutex_);
    std::vector<AttachmentItem> out;
    // Keys join the id of the original message and the file name. Row 12 and row 30 with copy_of =
    // 12 both give "12|report.pdf", so only the newer of the two is listed.
    std::unordered_set<std::string> seen;
    try {
        db_->each(sql, values, [&](const DBRow& row) {
            // This leaves only the callback for the current row; the remaining rows are still
            // visited and skipped the same way.
            if (static_cast<std::int64_t>(out.size()) >= limit) return;
            // Copies of one message (MessageSummary::messageKey) list its file once; a
            // message that only shares their Message-ID lists its own.
            if (!seen.insert(std::to_string(row.integer(10)) + "|" + row.text(3)).second) return;
            AttachmentItem item;
            item.messageID = row.integer(0);
            item.accountID = row.text(1);
            item.threadKey = row.text(2);
            // Names indexed before the parser dropped direction controls lose them here.
            item.filename = text::withoutBidiControls(row.text(3));
            item.mimeType = row.text(4);
            item.size = row.integer(5);
            item.from = Address{row.text(6), row.text(7)};
            item.subject = row.text(8);
            item.date = Date{row.real(9)};
            out.push_back(std::move(item));
        });
    } catch (const DBError&) {
        return {};
    }
    return out;
}

std::optional<std::string> Store::rawMessage(const MessageSummary& message) {
    {
        // Only while the copy is stored: a summary read before its folder was renumbered
        // names a UID another message may hold now.
        Lock lock(mutex_);
        try {
            if (db_->query("SELECT 1 FROM messages WHERE id = ? AND account_id = ? AND folder_id = ? AND uid = ?",
                           {message.id, message.accountID, message.folderID, message.uid},
                           [](const DBRow&) { return true; })
                    .empty())
                return std::nullopt;
        } catch (const DBError&) {
            return std::nullopt;
        }
    }
    return privatefiles::read(rawURL(message.accountID, message.folderID, message.uid));
}

// Each call makes a new file, even for identical bytes. The returned path is what an 'append'
// operation keeps as its argument, which is how removeUnqueuedStaged recognises files still in
// use.
std::string Store::stageOutgoing(std::string_view raw) {
    fs::path folder = rawDirectory_ / "outgoing";
    privatefiles::createDirectories(folder);
    fs::path file = folder / (uuid::make() + ".eml");
    privatefiles::writeAtomically(file, raw);
    return file.string();
}

void Store::removeStaged(const std::string& path) { privatefiles::removeInside(path, rawDirectory_ / "outgoing"); }

// Must not run between stageOutgoing and the queuing of its operation, since a file staged but not
// yet named in ops counts as unqueued and is removed.
void Store::removeUnqueuedStaged() {
    std::unordered_set<std::string> queued;
    {
        Lock lock(mutex_);
        try {
            db_->each("SELECT argument FROM ops WHERE kind = 'append'", {},
                      [&](const DBRow& row) { queued.insert(fs::path(row.text(0)).filename().string()); });
        } catch (const DBError&) {
            return;  // without the list nothing can be known to be unqueued
        }
    }
    const fs::path folder = rawDirectory_ / "outgoing";
    // With the error code, a missing outgoing folder yields an empty iteration instead of an
    // exception.
    std::error_code ec;
    // Paths are gathered first and removed afterwards, because the standard leaves open what a
    // directory iterator sees when entries vanish during the walk.
    std::vector<fs::path> unqueued;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (!queued.count(entry.path().filename().string())) unqueued.push_back(entry.path());
    for (const fs::path& file : unqueued) privatefiles::removeInside(file, folder);
}

}  // namespace nimbra

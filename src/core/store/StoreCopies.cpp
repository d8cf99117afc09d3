// Which rows are copies of one message. Only the same bytes make copies, and two rows of
// one folder are never copies (the server holds them as two messages), so the question is
// settled once, when a row's digest is written: the row then names the row that stands for
// its message (copy_of), and every list, count and conversation reads that name.
#include "platform/Crypto.h"
#include "store/PrivateFiles.h"
#include "store/Store.h"

namespace fs = std::filesystem;

namespace nimbra {

bool Store::recordDigestLocked(std::int64_t messageRowID, const std::string& digest) {
    struct Row {
        std::string accountID;
        std::int64_t folderID = 0;
        std::string messageID;
        std::optional<std::string> digest;
        std::optional<std::int64_t> copyOf;
    };
    const auto rows = db_->query("SELECT account_id, folder_id, message_id, raw_digest, copy_of FROM messages WHERE id = ?",
                                 {messageRowID}, [](const DBRow& row) {
                                     return Row{row.text(0), row.integer(1), row.text(2), row.optionalText(3),
                                                row.optionalInteger(4)};
                                 });
    if (rows.empty() || rows.front().digest == digest) return false;
    const Row& row = rows.front();

    // The copies this row stood for under other bytes are still copies of one another: the
    // lowest of them stands for them now.
    if (row.digest && !row.copyOf) {
        const auto copies = db_->query("SELECT id FROM messages WHERE account_id = ? AND raw_digest = ? AND copy_of = ? "
                                       "ORDER BY id LIMIT 1",
                                       {row.accountID, *row.digest, messageRowID},
                                       [](const DBRow& r) { return r.integer(0); });
        if (!copies.empty())
            db_->run("UPDATE messages SET copy_of = NULLIF(?, id) WHERE account_id = ? AND raw_digest = ? AND copy_of = ?",
                     {copies.front(), row.accountID, *row.digest, messageRowID});
    }

    // The earliest message with these bytes that has no copy in this row's folder yet. A
    // message without a Message-ID is never taken for another's copy.
    std::optional<std::int64_t> copyOf;
    if (!row.messageID.empty()) {
        db_->each("SELECT COALESCE(copy_of, id) AS standing FROM messages "
                  "WHERE account_id = ? AND raw_digest = ? AND message_id = ? AND id != ? "
                  "GROUP BY standing HAVING SUM(folder_id = ?) = 0 ORDER BY MIN(id) LIMIT 1",
                  {row.accountID, digest, row.messageID, messageRowID, row.folderID},
                  [&](const DBRow& r) { copyOf = r.integer(0); });
    }
    db_->run("UPDATE messages SET raw_digest = ?, copy_of = ? WHERE id = ?",
             {digest, DBValue::optional(copyOf), messageRowID});
    return copyOf.has_value() || row.copyOf.has_value() || row.digest.has_value();
}

Store::StoredCopy Store::readStoredCopy(const DBRow& row) {
    return StoredCopy{row.integer(0), row.text(1), row.integer(2), static_cast<std::uint32_t>(row.integer(3))};
}

std::optional<std::int64_t> Store::digestStoredBodies(std::int64_t below, std::int64_t limit) {
    std::vector<StoredCopy> rows;
    {
        Lock lock(mutex_);
        try {
            rows = db_->query(std::string("SELECT ") + storedCopyColumns +
                                  " FROM messages INDEXED BY messages_undigested "
                                  "WHERE has_body = 1 AND raw_digest IS NULL AND id < ? ORDER BY id DESC LIMIT ?",
                              {below, limit}, readStoredCopy);
        } catch (const DBError&) {
            return std::nullopt;
        }
    }
    if (rows.empty()) return std::nullopt;
    if (digestFromFiles(rows, WithoutFile::fetchAgain)) postStoreChanged();
    return rows.back().id;
}

bool Store::digestFromFiles(const std::vector<StoredCopy>& rows, WithoutFile withoutFile) {
    // The files are read and hashed without the lock.
    enum class Found { digest, missing, unreadable };
    std::vector<std::pair<Found, std::string>> found;
    found.reserve(rows.size());
    for (const StoredCopy& row : rows) {
        const fs::path path = rawURL(row.accountID, row.folderID, row.uid);
        if (const auto bytes = privatefiles::read(path)) {
            found.emplace_back(Found::digest, crypto::sha256Hex(*bytes));
            continue;
        }
        std::error_code ec;
        found.emplace_back(fs::exists(path, ec) || ec ? Found::unreadable : Found::missing, std::string());
    }

    bool changed = false;
    Lock lock(mutex_);
    db_->transaction([&] {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const StoredCopy& row = rows[i];
            // Only a row still as it was read: a body saved meanwhile came with its digest.
            if (db_->query("SELECT 1 FROM messages WHERE id = ? AND folder_id = ? AND uid = ? AND has_body = 1 "
                           "AND raw_digest IS NULL",
                           {row.id, row.folderID, row.uid}, [](const DBRow&) { return true; })
                    .empty())
                continue;
            switch (found[i].first) {
                case Found::digest: changed = recordDigestLocked(row.id, found[i].second) || changed; break;
                case Found::missing:
                    // Nothing on disk to tell its copies by: the body is fetched again.
                    if (withoutFile == WithoutFile::fetchAgain)
                        db_->run("UPDATE messages SET has_body = 0 WHERE id = ?", {row.id});
                    break;
                case Found::unreadable: break;  // tried again at the next start
            }
        }
    });
    return changed;
}

}  // namespace nimbra

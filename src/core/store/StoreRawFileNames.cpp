// Raw files written by earlier versions were named by account and Message-ID, so messages
// that shared a Message-ID shared one file. Once per store they are renamed to the file of
// each stored copy, and whatever no message claims is removed.
#include <map>
#include <tuple>
#include <unordered_set>

#include "platform/Crypto.h"
#include "store/PrivateFiles.h"
#include "store/Store.h"

namespace fs = std::filesystem;

namespace nimbra {
namespace {

// The database's user version counts the store's file layouts; from 1 on every stored
// copy has its own raw file.
constexpr std::int64_t perCopyLayout = 1;

// A raw folder subfolder: two lowercase hex digits.
bool isShardName(const std::string& name) {
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return name.size() == 2 && hex(name[0]) && hex(name[1]);
}

}  // namespace

void Store::migrateRawFileNamesLocked() {
    const auto layout = db_->query("PRAGMA user_version", {}, [](const DBRow& row) { return row.integer(0); });
    if (!layout.empty() && layout.front() >= perCopyLayout) return;

    struct Row {
        std::int64_t id = 0;
        std::string accountID;
        std::int64_t folderID = 0;
        std::uint32_t uid = 0;
        std::string messageID;
        bool hasBody = false;
        // What copies of one message agree on; the snippet is their stored bodies' own.
        std::tuple<std::string, std::string, std::int64_t, std::string> look;
    };
    std::vector<Row> rows = db_->query(
        "SELECT id, account_id, folder_id, uid, message_id, has_body, lower(from_addr), subject, size, snippet "
        "FROM messages",
        {},
        [](const DBRow& row) {
            return Row{row.integer(0),
                       row.text(1),
                       row.integer(2),
                       static_cast<std::uint32_t>(row.integer(3)),
                       row.text(4),
                       row.integer(5) != 0,
                       {row.text(6), row.text(7), row.integer(8), row.text(9)}};
        });

    // The rows whose bodies were written to a shared file. It is theirs only when they look
    // like copies of one message, their bodies' snippets alike: otherwise it holds the body
    // saved last, and nobody can tell whose. A row without a body never wrote it, and takes
    // nothing from it: its own body is fetched.
    std::map<std::string, std::vector<const Row*>> byOldName;
    for (const Row& row : rows) {
        if (!row.hasBody) continue;
        const std::string key = row.messageID.empty()
                                    ? row.accountID + "|" + std::to_string(row.folderID) + "|" + std::to_string(row.uid)
                                    : row.accountID + "|" + row.messageID;
        byOldName[crypto::sha256Hex(key)].push_back(&row);
    }

    std::unordered_set<std::string> claimed;
    for (const Row& row : rows) claimed.insert(rawURL(row.accountID, row.folderID, row.uid).filename().string());

    // The first start after an upgrade waits for this: each file costs only its link, and
    // each of the 256 subfolders is made once.
    std::unordered_set<std::string> madeFolders;
    std::vector<std::int64_t> unsure;
    for (const auto& [digest, sharing] : byOldName) {
        const fs::path old = rawDirectory_ / digest.substr(0, 2) / (digest + ".eml");
        std::error_code ec;
        if (!fs::is_regular_file(old, ec)) continue;
        bool oneMessage = true;
        for (const Row* row : sharing) oneMessage = oneMessage && row->look == sharing.front()->look;
        if (!oneMessage) {
            for (const Row* row : sharing) unsure.push_back(row->id);
            continue;
        }
        for (const Row* row : sharing) {
            const fs::path copy = rawURL(row->accountID, row->folderID, row->uid);
            if (!madeFolders.count(copy.parent_path().string())) {
                try {
                    privatefiles::createDirectories(copy.parent_path());
                } catch (const fs::filesystem_error&) {
                    continue;  // fetched again when needed
                }
                madeFolders.insert(copy.parent_path().string());
            }
            fs::create_hard_link(old, copy, ec);
            // A copy already there is kept; where no link can be made, the bytes are copied.
            if (ec && ec != std::errc::file_exists) fs::copy_file(old, copy, fs::copy_options::skip_existing, ec);
        }
    }

    // The index of a body that may be another message's is dropped; the body is fetched again.
    db_->transaction([&] {
        for (std::int64_t id : unsure) {
            db_->run("UPDATE messages SET has_body = 0, snippet = '', files_indexed = 0 WHERE id = ?", {id});
            carrySearchRowLocked(id);
            db_->run("UPDATE messages_fts SET body = '' WHERE rowid = ?", {id});
            db_->run("DELETE FROM attachments WHERE message_id = ?", {id});
        }
    });

    // Old names, files of messages deleted before, and leftovers of interrupted writes.
    std::error_code ec;
    for (const fs::directory_entry& shard : fs::directory_iterator(rawDirectory_, ec)) {
        if (!shard.is_directory(ec) || !isShardName(shard.path().filename().string())) continue;
        std::vector<fs::path> unclaimed;
        for (const fs::directory_entry& file : fs::directory_iterator(shard.path(), ec))
            if (!claimed.count(file.path().filename().string())) unclaimed.push_back(file.path());
        for (const fs::path& file : unclaimed) privatefiles::removeInside(file, rawDirectory_);
    }
    db_->exec("PRAGMA user_version = " + std::to_string(perCopyLayout));
}

}  // namespace nimbra

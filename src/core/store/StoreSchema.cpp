// Opening the store: its directory, the database file, the schema and its migrations.
#include <cstdlib>
#include <string>

#include "model/Notifications.h"
#include "platform/NotificationCenter.h"
#include "store/PrivateFiles.h"
#include "store/SearchTokenizer.h"
#include "store/Store.h"

namespace fs = std::filesystem;

namespace nimbra {
namespace {

// Every statement is IF NOT EXISTS, so running the script on an existing database
// changes nothing. There is no schema version: columns added later come as migrations.
const char* const schemaScript = R"SQL(
CREATE TABLE IF NOT EXISTS accounts (
    id TEXT PRIMARY KEY,
    json TEXT NOT NULL,
    position INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS folders (
    id INTEGER PRIMARY KEY,
    account_id TEXT NOT NULL,
    path TEXT NOT NULL,
    name TEXT NOT NULL,
    role TEXT NOT NULL,
    uid_validity INTEGER NOT NULL DEFAULT 0,
    highest_uid INTEGER NOT NULL DEFAULT 0,
    lowest_uid INTEGER NOT NULL DEFAULT 0,
    UNIQUE(account_id, path)
);
CREATE TABLE IF NOT EXISTS messages (
    id INTEGER PRIMARY KEY,
    account_id TEXT NOT NULL,
    folder_id INTEGER NOT NULL,
    uid INTEGER NOT NULL,
    message_id TEXT NOT NULL,
    thread_key TEXT NOT NULL,
    subject TEXT NOT NULL,
    from_name TEXT NOT NULL,
    from_addr TEXT NOT NULL,
    to_json TEXT NOT NULL,
    cc_json TEXT NOT NULL,
    refs TEXT NOT NULL,
    date REAL NOT NULL,
    size INTEGER NOT NULL DEFAULT 0,
    seen INTEGER NOT NULL,
    flagged INTEGER NOT NULL,
    answered INTEGER NOT NULL,
    snippet TEXT NOT NULL DEFAULT '',
    has_attachments INTEGER NOT NULL DEFAULT 0,
    category TEXT NOT NULL DEFAULT 'people',
    unsubscribe TEXT,
    has_body INTEGER NOT NULL DEFAULT 0,
    hidden INTEGER NOT NULL DEFAULT 0,
    snoozed_until REAL,
    UNIQUE(folder_id, uid)
);
CREATE INDEX IF NOT EXISTS messages_thread ON messages(account_id, thread_key);
CREATE INDEX IF NOT EXISTS messages_mid ON messages(account_id, message_id);
CREATE INDEX IF NOT EXISTS messages_folder_date ON messages(folder_id, date);
CREATE INDEX IF NOT EXISTS messages_snoozed ON messages(snoozed_until) WHERE snoozed_until IS NOT NULL;
CREATE INDEX IF NOT EXISTS messages_unseen ON messages(folder_id, thread_key, snoozed_until) WHERE seen = 0 AND hidden = 0;
CREATE INDEX IF NOT EXISTS messages_flagged ON messages(account_id, thread_key) WHERE flagged = 1;
CREATE TABLE IF NOT EXISTS ops (
    id INTEGER PRIMARY KEY,
    account_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    folder_id INTEGER NOT NULL,
    uids TEXT NOT NULL,
    argument TEXT NOT NULL DEFAULT '',
    not_before REAL NOT NULL DEFAULT 0,
    attempts INTEGER NOT NULL DEFAULT 0,
    group_id TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS triage (
    account_id TEXT NOT NULL,
    thread_key TEXT NOT NULL,
    label TEXT NOT NULL,
    reason TEXT NOT NULL,
    priority INTEGER NOT NULL,
    latest REAL NOT NULL,
    PRIMARY KEY(account_id, thread_key)
);
CREATE TABLE IF NOT EXISTS kv (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS attachments (
    message_id INTEGER NOT NULL,
    filename TEXT NOT NULL,
    mime TEXT NOT NULL,
    size INTEGER NOT NULL,
    PRIMARY KEY(message_id, filename)
);
CREATE TABLE IF NOT EXISTS invites (
    account_id TEXT NOT NULL,
    uid TEXT NOT NULL,
    thread_key TEXT NOT NULL,
    title TEXT NOT NULL,
    start REAL NOT NULL,
    ends REAL,
    all_day INTEGER NOT NULL,
    location TEXT NOT NULL,
    status TEXT NOT NULL,
    PRIMARY KEY(account_id, uid)
);
CREATE TABLE IF NOT EXISTS notes (
    id TEXT PRIMARY KEY,
    body TEXT NOT NULL,
    updated REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS scheduled (
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL,
    send_at REAL NOT NULL,
    path TEXT NOT NULL,
    subject TEXT NOT NULL,
    to_json TEXT NOT NULL,
    remind_days INTEGER NOT NULL DEFAULT 0,
    error TEXT,
    sending INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS drafts (
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL,
    saved REAL NOT NULL,
    content TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS draft_files (
    draft_id TEXT NOT NULL,
    position INTEGER NOT NULL,
    id TEXT NOT NULL,
    filename TEXT NOT NULL,
    mime TEXT NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(draft_id, position)
);
-- Messages whose header fetch keeps failing (the server cuts the connection on them):
-- counted, with the last error, and left out once they have failed too often.
CREATE TABLE IF NOT EXISTS header_failures (
    folder_id INTEGER NOT NULL,
    uid INTEGER NOT NULL,
    failures INTEGER NOT NULL,
    error TEXT NOT NULL,
    PRIMARY KEY(folder_id, uid)
);
-- The highest row id a table has given, so that none is given twice (SQLite would give
-- a deleted newest row's id to the next row).
CREATE TABLE IF NOT EXISTS row_ids (
    name TEXT PRIMARY KEY,
    highest INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS followups (
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL,
    message_id TEXT NOT NULL,
    subject TEXT NOT NULL,
    to_json TEXT NOT NULL,
    sent REAL NOT NULL,
    due REAL NOT NULL,
    notified INTEGER NOT NULL DEFAULT 0
);
)SQL";

// Applied in order; on a database that has the column already SQLite reports a
// duplicate column and nothing changes, so failures are ignored.
const char* const migrations[] = {
    "ALTER TABLE triage ADD COLUMN tags TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE messages ADD COLUMN files_indexed INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE triage ADD COLUMN event_kind TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE triage ADD COLUMN event_date REAL NOT NULL DEFAULT 0",
    "ALTER TABLE triage ADD COLUMN event_title TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE triage ADD COLUMN event_amount TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE triage ADD COLUMN event_time INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE triage ADD COLUMN event_done INTEGER NOT NULL DEFAULT 0",
    // The folder's UIDVALIDITY when an operation was queued: its UIDs mean nothing
    // under another one.
    "ALTER TABLE ops ADD COLUMN uid_validity INTEGER NOT NULL DEFAULT 0",
    // After the folder's UIDVALIDITY changed: the Message-ID and date of each message the
    // operation names, until it is pointed at their new UIDs (a JSON list of pairs).
    "ALTER TABLE ops ADD COLUMN targets TEXT NOT NULL DEFAULT ''",
    // Failed background fetches of a message's body, and the last one's error.
    "ALTER TABLE messages ADD COLUMN body_failures INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE messages ADD COLUMN body_error TEXT",
    // The folder's mod-sequence up to which the store holds every change (CONDSTORE).
    "ALTER TABLE folders ADD COLUMN highest_modseq INTEGER NOT NULL DEFAULT 0",
    // The messages still without a body, newest first per folder: the background download
    // of every body walks them page by page.
    "CREATE INDEX IF NOT EXISTS messages_needing_body ON messages(folder_id, date) WHERE has_body = 0",
    // When an attempt of the operation began on the server and was not seen to end: its
    // effect may be there already (an upload whose answer was lost).
    "ALTER TABLE ops ADD COLUMN started INTEGER NOT NULL DEFAULT 0",
    // A Sent copy queued just before its message's final dot: it waits until the server
    // is seen to take the message, or until the next start when the run ended not knowing.
    "ALTER TABLE ops ADD COLUMN awaiting_send INTEGER NOT NULL DEFAULT 0",
    // Replaced by messages_unseen, which holds the snooze time too: the unread counts then
    // read the index alone instead of every unread message's row.
    "DROP INDEX IF EXISTS messages_unread",
    // The version of the index each stored body gave (Store::bodyIndexVersion); bodies
    // stored before it was kept count as the earliest.
    "ALTER TABLE messages ADD COLUMN index_version INTEGER NOT NULL DEFAULT 0",
    // Why a scheduled message past its time has not gone out yet while it is tried again.
    "ALTER TABLE scheduled ADD COLUMN retrying TEXT",
    // How far the last send of a draft went before it was cut short (SavedDraft::Sending).
    "ALTER TABLE drafts ADD COLUMN sending INTEGER NOT NULL DEFAULT 0",
    // SHA-256 of a stored body's raw bytes: copies of one message share one file, and a
    // message that only shares another's Message-ID is told apart by it.
    "ALTER TABLE messages ADD COLUMN raw_digest TEXT",
    "CREATE INDEX IF NOT EXISTS messages_raw_digest ON messages(account_id, raw_digest) WHERE raw_digest IS NOT NULL",
    // The row standing for the message a row is a copy of (the same bytes in another folder),
    // decided when the row's digest is written so that lists count messages by reading it;
    // NULL while the row stands for itself.
    "ALTER TABLE messages ADD COLUMN copy_of INTEGER",
    // Bodies stored without their digest (by an earlier version, or indexed from a file a
    // save left behind): the background reads them again for it.
    "CREATE INDEX IF NOT EXISTS messages_undigested ON messages(id) WHERE has_body = 1 AND raw_digest IS NULL",
};

}  // namespace

Store::Store(fs::path directory, std::shared_ptr<Clock> clock)
    : directory_(fs::absolute(directory)),
      rawDirectory_(directory_ / "messages"),
      clock_(clock ? std::move(clock) : Clock::system()) {
    privatefiles::createDirectories(rawDirectory_);
    fs::path databasePath = directory_ / "nimbra.sqlite";
    privatefiles::ensurePrivateFile(databasePath);  // SQLite gives its WAL files the same mode
    db_ = std::make_unique<Database>(databasePath.string());
    searchtokenizer::registerWith(db_->connection());
    db_->exec(schemaScript);
    openSearchIndex();
    for (const char* migration : migrations) {
        try {
            db_->exec(migration);
        } catch (const DBError&) {
        }
    }
    try {
        Lock lock(mutex_);
        migrateRawFileNamesLocked();
    } catch (const std::exception&) {
        // Tried again at the next opening; until then the bodies are fetched on demand.
    }
}

Store::~Store() = default;

std::size_t Store::cachedStatementCount() {
    Lock lock(mutex_);
    return db_->cachedStatementCount();
}

fs::path Store::defaultDirectory() {
    if (const char* custom = std::getenv("NIMBRA_DATA_DIR"); custom && *custom) return fs::path(custom);
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data && fs::path(data).is_absolute())
        return fs::path(data) / "Nimbra";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/") / ".local" / "share" / "Nimbra";
}

void Store::postStoreChanged() { NotificationCenter::defaultCenter().post(std::string(nimbraStoreChanged)); }

void Store::postOutboxChanged() { NotificationCenter::defaultCenter().post(std::string(nimbraOutboxChanged)); }

}  // namespace nimbra

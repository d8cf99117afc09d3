/*
 * Checks what the store keeps on disk and who owns it. The schema tests open a Store on a
 * temporary directory, then read the database through the sqlite3 command-line tool, so they
 * compare what was written and not what the Store reports. One of them starts from an old database
 * and a body file laid down by hand, and opens it twice to show that migrating is repeatable. The
 * account tests run on the fixture's store and mix its calls with direct SQL, both to plant rows
 * the store would not write itself and to count what is left after a deletion.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <limits>

#include "StoreFixture.h"
#include "platform/Crypto.h"

namespace nimbra {
namespace {

using testing::StoreTest;
using testing::TempDir;

// The mask drops the file type and leaves the permission bits. If stat fails, the zeroed struct
// gives 0, which matches none of the expected modes, so a missing file fails the comparison.
unsigned modeOf(const std::filesystem::path& p) {
    struct stat st {};
    stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// The SQL stands between double quotes in a shell command, so a double quote in it has to arrive
// escaped, and a dollar sign or backtick would be expanded by the shell.
std::string runShell(const std::filesystem::path& db, const std::string& sql) {
    // Error output is merged into the result, so a failing statement shows its message in the
    // comparison.
    std::string command = "sqlite3 -batch '" + db.string() + "' \"" + sql + "\" 2>&1";
    std::string out = testing::commandOutput(command);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // With the final newlines gone, the result compares with a plain literal; a query that yields
    // an empty value gives an empty string.
    return out;
}

// Describes each column as name, type, not-null flag, default and place in the primary key. For
// example "thread_key TEXT 1 - 2" is a required text column without a default, second in the key;
// a last number of 0 means it is not part of the key.
std::string columns(const std::filesystem::path& db, const std::string& table) {
    // NOTNULL is an SQLite keyword, so the column of that name must be quoted. The C++ literal
    // yields a backslash and a quote, and the shell then turns these into the bare quote SQLite
    // needs.
    return runShell(db, "SELECT group_concat(name || ' ' || type || ' ' || \\\"notnull\\\" || ' ' || "
                        "ifnull(dflt_value, '-') || ' ' || pk, ', ') FROM pragma_table_info('" + table + "')");
}

TEST(StoreSchema, NewDirectoryGetsPrivateFoldersFilesAndTheWholeSchema) {
    // Neither "deep" nor "Nimbra" exists yet, so the store has to create the whole chain of
    // directories.
    TempDir parent;
    auto directory = parent.path() / "deep" / "Nimbra";
    Store store(directory);
    EXPECT_TRUE(std::filesystem::is_directory(directory / "messages"));
    EXPECT_EQ(modeOf(directory), 0700u);
    EXPECT_EQ(modeOf(directory / "messages"), 0700u);
    EXPECT_EQ(modeOf(directory / "nimbra.sqlite"), 0600u);
    store.setSetting("k", "v");  // the WAL file exists now
    EXPECT_EQ(modeOf(directory / "nimbra.sqlite-wal"), 0600u);

    auto db = directory / "nimbra.sqlite";
    // The filters leave out SQLite's own objects and the tables FTS5 keeps behind messages_fts.
    // The second pattern needs at least one more character after "messages_fts", so the virtual
    // table itself stays in the list. A new table or index must be added here in sorted order.
    EXPECT_EQ(runShell(db, "SELECT group_concat(type || ':' || name, ' ') FROM (SELECT type, name FROM sqlite_master "
                           "WHERE name NOT LIKE 'sqlite_%' AND name NOT LIKE 'messages_fts_%' ORDER BY type, name)"),
              "index:messages_flagged index:messages_folder_date index:messages_mid index:messages_needing_body "
              "index:messages_raw_digest index:messages_snoozed index:messages_thread index:messages_undigested index:messages_unseen "
              "table:accounts table:attachments table:draft_files table:drafts "
              "table:folders table:followups table:header_failures table:invites table:kv table:messages table:messages_fts "
              "table:notes "
              "table:ops table:row_ids table:scheduled table:triage");
    // WAL mode is recorded in the database file, which is why a separate connection sees it too.
    EXPECT_EQ(runShell(db, "PRAGMA journal_mode"), "wal");

    struct Case {
        const char* table;
        const char* columns;
    };
    // Defaults appear as SQL text: an empty string reads as two quotes and 'people' keeps its
    // quotes, while a dash means no default. The order of the columns counts as well.
    const Case cases[] = {
        {"accounts", "id TEXT 0 - 1, json TEXT 1 - 0, position INTEGER 1 0 0"},
        {"folders", "id INTEGER 0 - 1, account_id TEXT 1 - 0, path TEXT 1 - 0, name TEXT 1 - 0, role TEXT 1 - 0, "
                    "uid_validity INTEGER 1 0 0, highest_uid INTEGER 1 0 0, lowest_uid INTEGER 1 0 0, "
                    "highest_modseq INTEGER 1 0 0"},
        {"messages",
         "id INTEGER 0 - 1, account_id TEXT 1 - 0, folder_id INTEGER 1 - 0, uid INTEGER 1 - 0, message_id TEXT 1 - 0, "
         "thread_key TEXT 1 - 0, subject TEXT 1 - 0, from_name TEXT 1 - 0, from_addr TEXT 1 - 0, to_json TEXT 1 - 0, "
         "cc_json TEXT 1 - 0, refs TEXT 1 - 0, date REAL 1 - 0, size INTEGER 1 0 0, seen INTEGER 1 - 0, "
         "flagged INTEGER 1 - 0, answered INTEGER 1 - 0, snippet TEXT 1 '' 0, has_attachments INTEGER 1 0 0, "
         "category TEXT 1 'people' 0, unsubscribe TEXT 0 - 0, has_body INTEGER 1 0 0, hidden INTEGER 1 0 0, "
         "snoozed_until REAL 0 - 0, files_indexed INTEGER 1 0 0, body_failures INTEGER 1 0 0, body_error TEXT 0 - 0, "
         "index_version INTEGER 1 0 0, raw_digest TEXT 0 - 0, copy_of INTEGER 0 - 0"},
        {"row_ids", "name TEXT 0 - 1, highest INTEGER 1 - 0"},
        {"ops", "id INTEGER 0 - 1, account_id TEXT 1 - 0, kind TEXT 1 - 0, folder_id INTEGER 1 - 0, uids TEXT 1 - 0, "
                "argument TEXT 1 '' 0, not_before REAL 1 0 0, attempts INTEGER 1 0 0, group_id TEXT 1 '' 0, "
                "uid_validity INTEGER 1 0 0, targets TEXT 1 '' 0, started INTEGER 1 0 0, awaiting_send INTEGER 1 0 0"},
        {"triage", "account_id TEXT 1 - 1, thread_key TEXT 1 - 2, label TEXT 1 - 0, reason TEXT 1 - 0, "
                   "priority INTEGER 1 - 0, latest REAL 1 - 0, tags TEXT 1 '' 0, event_kind TEXT 1 '' 0, "
                   "event_date REAL 1 0 0, event_title TEXT 1 '' 0, event_amount TEXT 1 '' 0, "
                   "event_time INTEGER 1 0 0, event_done INTEGER 1 0 0"},
        {"kv", "key TEXT 0 - 1, value TEXT 1 - 0"},
        {"attachments", "message_id INTEGER 1 - 1, filename TEXT 1 - 2, mime TEXT 1 - 0, size INTEGER 1 - 0"},
        {"invites", "account_id TEXT 1 - 1, uid TEXT 1 - 2, thread_key TEXT 1 - 0, title TEXT 1 - 0, start REAL 1 - 0, "
                    "ends REAL 0 - 0, all_day INTEGER 1 - 0, location TEXT 1 - 0, status TEXT 1 - 0"},
        {"notes", "id TEXT 0 - 1, body TEXT 1 - 0, updated REAL 1 - 0"},
        {"scheduled", "id TEXT 0 - 1, account_id TEXT 1 - 0, send_at REAL 1 - 0, path TEXT 1 - 0, subject TEXT 1 - 0, "
                      "to_json TEXT 1 - 0, remind_days INTEGER 1 0 0, error TEXT 0 - 0, sending INTEGER 1 0 0, retrying TEXT 0 - 0"},
        {"followups", "id TEXT 0 - 1, account_id TEXT 1 - 0, message_id TEXT 1 - 0, subject TEXT 1 - 0, "
                      "to_json TEXT 1 - 0, sent REAL 1 - 0, due REAL 1 - 0, notified INTEGER 1 0 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(columns(db, c.table), c.columns) << c.table;

    // SQLite keeps the statement's text, so even a change of spacing in the arguments fails here.
    // Reading that text does not need the tokenizer, which is not one of SQLite's built-in ones.
    EXPECT_EQ(runShell(db, "SELECT sql FROM sqlite_master WHERE name = 'messages_fts'"),
              "CREATE VIRTUAL TABLE messages_fts USING fts5(subject, sender, recipients, body, "
              "tokenize = 'unicode61_cjk remove_diacritics 2', prefix = '2 3')");
    // Gives each index with its columns in key order, since that order decides which lookups an
    // index can serve.
    EXPECT_EQ(runShell(db, "SELECT group_concat(name || '(' || (SELECT group_concat(name) FROM pragma_index_info(i.name)) "
                           "|| ')', ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'messages_%' "
                           "ORDER BY name) i"),
              "messages_flagged(account_id,thread_key) messages_folder_date(folder_id,date) "
              "messages_mid(account_id,message_id) messages_needing_body(folder_id,date) "
              "messages_raw_digest(account_id,raw_digest) messages_snoozed(snoozed_until) "
              "messages_thread(account_id,thread_key) messages_undigested(id) messages_unseen(folder_id,thread_key,snoozed_until)");
}

TEST(StoreSchema, OldDatabaseGainsTheMigrationColumnsWithDefaults) {
    TempDir dir;
    auto db = dir.path() / "nimbra.sqlite";
    // The old tables come from a dump loaded by the tool, because opening a Store first would
    // create today's schema. The macro must be a string literal, as it is joined to its neighbours
    // at compile time.
    std::string load = "sqlite3 '" + db.string() + "' < '" TANDOR_FIXTURES_DIR "/store/old-schema.sql'";
    ASSERT_EQ(std::system(load.c_str()), 0);
    // An index later replaced by a wider one.
    runShell(db, "CREATE INDEX messages_unread ON messages(folder_id, thread_key) WHERE seen = 0 AND hidden = 0");

    // Its body, under the name stores of that time gave it (account and Message-ID).
    const std::string oldName = crypto::sha256Hex("A|old@x");
    // The first two hex digits of the name are also its subfolder, as in messages/ab/ab....eml.
    const auto oldFile = dir.path() / "messages" / oldName.substr(0, 2) / (oldName + ".eml");
    std::filesystem::create_directories(oldFile.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the store opens.
    std::ofstream(oldFile, std::ios::binary) << "From: ann@example.com\r\nSubject: Old mail\r\n\r\nStill here.\r\n";

    {
        Store store(dir.path());
        auto messages = store.messages({1});
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].subject, "Old mail");
        // The migrated row has no digest, yet its body must still be found under the old name.
        EXPECT_EQ(messages[0].contentDigest, "");
        EXPECT_EQ(store.rawMessage(messages[0]), "From: ann@example.com\r\nSubject: Old mail\r\n\r\nStill here.\r\n");
        // Old bodies lack the files index: they are offered for it, and for their text again.
        ASSERT_EQ(store.messagesNeedingFileIndex(10).size(), 1u);
        // With the largest possible version as the bound, a body indexed by any lower version is
        // offered.
        ASSERT_EQ(store.messagesIndexedBefore(std::numeric_limits<std::int64_t>::max(), 10).size(), 1u);
    }
    // Joining with || gives NULL if one part is NULL, so this also shows that every added column
    // was filled. The date prints as 0.0 because its column is REAL.
    EXPECT_EQ(runShell(db, "SELECT tags || '|' || event_kind || '|' || event_date || '|' || event_title || '|' || "
                           "event_amount || '|' || event_time || '|' || event_done FROM triage"),
              "||0.0|||0|0");
    EXPECT_EQ(runShell(db, "SELECT files_indexed FROM messages"), "0");
    EXPECT_EQ(runShell(db, "SELECT uid_validity FROM ops"), "0");
    // Asks for the comparison and not the value: an empty value would print the same as no row at
    // all.
    EXPECT_EQ(runShell(db, "SELECT targets = '' FROM ops"), "1");  // still runnable
    EXPECT_EQ(runShell(db, "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE name IN "
                           "('messages_unread', 'messages_unseen', 'messages_flagged') ORDER BY name)"),
              "messages_flagged messages_unseen");
    // Opening again: the migrations fail quietly and nothing changes.
    Store again(dir.path());
    EXPECT_EQ(again.messages({1}).size(), 1u);
}

TEST(StoreSchema, UnusableDirectoriesAndFilesFailToOpen) {
    TempDir dir;
    {
        // A plain file takes the name of the directory the store needs, so creating that directory
        // fails.
        std::ofstream(dir.path() / "messages") << "a plain file";
        EXPECT_THROW(Store store(dir.path()), std::filesystem::filesystem_error);
    }
    TempDir corrupt;
    // The file needs content: SQLite accepts an empty file as a new database, but not one with a
    // wrong header.
    std::ofstream(corrupt.path() / "nimbra.sqlite") << std::string(8192, 'x');
    EXPECT_THROW(Store store(corrupt.path()), DBError);
}

TEST(StoreSchema, DefaultDirectoryFollowsTheEnvironment) {
    struct Case {
        const char* dataDir;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // The first variable wins and is used as it stands; the other two get a subdirectory appended.
    // An empty value counts as unset, as the last row shows.
    const Case cases[] = {
        {"/custom/place", "/xdg", "/home/u", "/custom/place"},
        {nullptr, "/xdg", "/home/u", "/xdg/Nimbra"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/Nimbra"},
        {nullptr, "relative/xdg", "/home/u", "/home/u/.local/share/Nimbra"},  // XDG values must be absolute
        {"", "", "/home/u", "/home/u/.local/share/Nimbra"},
    };
    // Copies the value, since the pointer from getenv may not survive a later setenv.
    auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    auto saved = std::array{keep("NIMBRA_DATA_DIR"), keep("XDG_DATA_HOME"), keep("HOME")};
    // A null value removes the variable, which keeps "unset" and "set but empty" apart as cases.
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    for (const Case& c : cases) {
        set("NIMBRA_DATA_DIR", c.dataDir);
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(Store::defaultDirectory(), std::filesystem::path(c.expected));
    }
    const char* names[] = {"NIMBRA_DATA_DIR", "XDG_DATA_HOME", "HOME"};
    // The environment belongs to the whole process, so later tests need the old values back. The
    // loop above uses EXPECT, so a mismatch does not skip this.
    for (int i = 0; i < 3; ++i) set(names[i], saved[i] ? saved[i]->c_str() : nullptr);
}

class StoreAccounts : public StoreTest {};

TEST_F(StoreAccounts, AccountsKeepTheirPlaceAndUndecodableRowsAreLeftOut) {
    store->save(testing::account("B", "b@example.com"));
    auto first = testing::account("A", "renamed@example.com");
    // Saving a known id again replaces its data but not its position: A still comes before B,
    // though B was saved earlier in this test.
    store->save(first);
    auto list = store->accounts();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(list[1].id, "B");
    store.reset();
    // The row stays in the table with JSON that cannot be parsed; the list must drop it and still
    // return A.
    shell("UPDATE accounts SET json = '{broken' WHERE id = 'B'");
    open();
    EXPECT_EQ(store->accounts().size(), 1u);
}

TEST_F(StoreAccounts, FolderListingRenamesKeepsAndDeletes) {
    auto inbox = folder(FolderRole::inbox);
    auto projects = folder(FolderRole::other);
    insert(FolderRole::inbox, 1, {.messageID = "a@x"});
    insert(FolderRole::other, 1, {.messageID = "b@x"});
    testing::PostCounter changed(nimbraStoreChanged);
    // The two paths differ only in case and must remain two folders. The projects folder is not
    // listed, so it goes, together with its message and its search entry.
    const std::vector<Store::ListedMailbox> listing = {{"INBOX", "Posteingang", FolderRole::inbox},
                                                       {"inbox", "Other case", FolderRole::other}};
    auto after = store->syncFolders("A", listing);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(changed.count(), 1);  // the window shows new, renamed and removed folders at once
    store->syncFolders("A", listing);
    EXPECT_EQ(changed.count(), 1);  // the same listing again changes nothing
    auto kept = store->folder(inbox.id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->name, "Posteingang");
    EXPECT_FALSE(store->folder(projects.id));
    EXPECT_EQ(shell("SELECT COUNT(*) FROM messages"), "1");
    EXPECT_EQ(indexShell("SELECT COUNT(*) FROM messages_fts"), "1");
    store->syncFolders("A", {});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(store->folders("A").empty());
    // Two counts of "0" joined into one string.
    EXPECT_EQ(shell("SELECT COUNT(*) FROM messages") + indexShell("SELECT COUNT(*) FROM messages_fts"), "00");
}

TEST_F(StoreAccounts, WatermarksOnlyRiseAndFall) {
    auto inbox = folder(FolderRole::inbox);
    struct Step {
        std::uint32_t validity, highest, lowest;
        std::uint32_t expectHighest, expectLowest;
    };
    // The highest UID only goes up and the lowest only down: after 100 and 50, a sync of 80 and 60
    // changes neither. The last step brings a new validity, which is stored, but the highest stays
    // 120, so recordSync does not reset the marks by itself.
    const Step steps[] = {{5, 100, 50, 100, 50}, {5, 80, 60, 100, 50}, {5, 120, 40, 120, 40}, {6, 10, 0, 120, 0}};
    for (const Step& s : steps) {
        store->recordSync(inbox.id, s.validity, s.highest, s.lowest);
        auto f = store->folder(inbox.id);
        EXPECT_EQ(f->uidValidity, s.validity);
        EXPECT_EQ(f->highestUID, s.expectHighest);
        EXPECT_EQ(f->lowestUID, s.expectLowest);
    }
    // Unlike recordSync, this sets the marks outright: the highest falls from 120 to 2.
    store->updateFolder(inbox.id, 1, 2, 3);
    EXPECT_EQ(store->folder(inbox.id)->highestUID, 2u);
    EXPECT_FALSE(store->folder("A", FolderRole::drafts));
    // A role name the code does not know reads as "other" instead of failing.
    shell("UPDATE folders SET role = 'mystery' WHERE id = " + std::to_string(inbox.id));
    EXPECT_EQ(store->folder(inbox.id)->role, FolderRole::other);
}

TEST_F(StoreAccounts, DeletingAnAccountRemovesEverythingItOwned) {
    store->save(testing::account("B", "b@example.com"));
    store->syncFolders("B", {{"INBOX", "Inbox", FolderRole::inbox}});
    auto mine = insert(FolderRole::inbox, 1, {.messageID = "a@x"});
    // Same UID and same folder role as A's message, so a deletion that ignored the account would
    // show.
    auto theirs = insert(FolderRole::inbox, 1, {.messageID = "b@x"}, "B");
    // The PDF part gives the attachments table a row that must go with its message.
    store->saveBody(mine.id, "Subject: a\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nhi\r\n--b\r\n"
                             "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=a.pdf\r\n\r\n"
                             "PDF\r\n--b--\r\n");
    store->saveBody(theirs.id, "Subject: b\r\n\r\nbody\r\n");
    auto staged = store->stageOutgoing("raw");
    store->enqueueAppend("A", folder(FolderRole::sent).id, staged);
    store->setTriage("A", "a@x", Triage{}, Date{1});
    store->addFollowUp("A", "a@x", "s", {}, Date{1}, Date{2});
    store->save(AnsweredInvite{.uid = "u", .accountID = "A", .status = "ACCEPTED"});
    store->setSetting("summary.A|a@x", "1|text");
    // A's id is a prefix of this one. Only a match that includes the bar after the id spares this
    // key.
    store->setSetting("summary.AB|x", "1|other account");

    testing::PostCounter changed(nimbraStoreChanged);
    store->deleteAccount("A");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(std::filesystem::exists(store->rawURL("A", mine.folderID, 1)));
    EXPECT_TRUE(std::filesystem::exists(store->rawURL("B", theirs.folderID, 1)));
    // The staged file belongs to the queued append, so it must go when that operation does.
    EXPECT_FALSE(std::filesystem::exists(staged));
    for (const char* table : {"messages", "folders", "ops", "triage", "followups", "invites"})
        EXPECT_EQ(shell(std::string("SELECT COUNT(*) FROM ") + table + " WHERE account_id = 'A'"), "0") << table;
    // This table has no account column, so all of it is counted; only A's message had an
    // attachment.
    EXPECT_EQ(shell("SELECT COUNT(*) FROM attachments"), "0");
    EXPECT_EQ(indexShell("SELECT COUNT(*) FROM messages_fts"), "1");
    EXPECT_EQ(shell("SELECT group_concat(key) FROM kv WHERE key LIKE 'summary.%'"), "summary.AB|x");
    store->deleteAccount("unknown");  // no error
}

}  // namespace
}  // namespace nimbra

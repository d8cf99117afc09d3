/*
 * Tests how the store keeps raw message bodies on disk and what it indexes from them: file names
 * and permissions, sharing between copies, removal along with the row, opening older stores and
 * surviving a kill. A typical test inserts header rows, saves or indexes bodies for them, and then
 * checks views that have to agree: what the store returns, the SQL rows read through shell and
 * indexShell, and the files under the messages folder. Where the store must start on altered data,
 * the test closes it with store.reset(), changes the database or files, and calls open(). A
 * summary is a snapshot, so flags and snippets written after an insert are read again through
 * messages().
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "StoreFixture.h"
#include "platform/Crypto.h"

namespace nimbra {
namespace {

using testing::Mail;
using testing::PostCounter;
using testing::StoreTest;

// The text part supplies the snippet and the searchable words, the PDF part the single file. Tests
// below compare the exact sentence and search for "quarterly", so a change of wording here has to
// be repeated there.
const char* const withAttachment =
    "Subject: files\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nPlease find the quarterly report attached.\r\n"
    "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"report 100%_final.pdf\"\r\n\r\n"
    "PDFDATA\r\n--b--\r\n";

class StoreBodies : public StoreTest {};

TEST_F(StoreBodies, RawFilesAreNamedByStoredCopy) {
    // The name is the hex digest of account, folder id and UID joined by slashes, inside a
    // subfolder named by the digest's first two digits.
    std::string digest = crypto::sha256Hex("A/3/9");
    EXPECT_EQ(store->rawURL("A", 3, 9), dir.path() / "messages" / digest.substr(0, 2) / (digest + ".eml"));
    // The inputs are near collisions. Without separators, folder 3 with UID 90 and folder 39 with
    // UID 0 would both give "A390"; with them the keys are "A/3/90" and "A/39/0". The set drops
    // equal paths, so a size of five means no two were the same.
    std::set<std::filesystem::path> names{store->rawURL("A", 3, 9), store->rawURL("A", 3, 90), store->rawURL("A", 39, 0),
                                          store->rawURL("B", 3, 9), store->rawURL("A/3", 9, 0)};
    EXPECT_EQ(names.size(), 5u);
}

TEST_F(StoreBodies, IndexInfoReadsTextHTMLAndFiles) {
    struct Case {
        const char* name;
        std::string raw;
        std::string snippet;
        bool hasAttachments;
        std::size_t files;
    };
    // In the second case the text part holds just a space and line breaks, so the snippet has to
    // come from the HTML with its tags removed. In the third the snippet stays empty, yet the lone
    // image counts as a file although it has neither a name nor a disposition.
    const Case cases[] = {
        {"plain", "Subject: a\r\n\r\nHello there.\r\n", "Hello there.", false, 0},
        {"blank text part falls back to HTML",
         "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n \r\n\r\n"
         "--b\r\nContent-Type: text/html\r\n\r\n<p>From <b>HTML</b></p>\r\n--b--\r\n",
         "From HTML", false, 0},
        {"nothing readable", "Content-Type: image/png\r\n\r\nPNG", "", true, 1},
        {"attachment", withAttachment, "Please find the quarterly report attached.", true, 1},
    };
    for (const Case& c : cases) {
        auto info = Store::indexInfo(c.raw);
        EXPECT_EQ(info.snippet, c.snippet) << c.name;
        EXPECT_EQ(info.hasAttachments, c.hasAttachments) << c.name;
        EXPECT_EQ(info.files.size(), c.files) << c.name;
    }
    // Text kept for the index is capped: a body of 30000 characters is cut to 20000.
    std::string longBody = "Subject: a\r\n\r\n" + std::string(30000, 'w');
    EXPECT_EQ(Store::indexInfo(longBody).text.size(), 20000u);
}

TEST_F(StoreBodies, SavedBodiesArePrivateFilesAndIndexed) {
    auto m = insert(FolderRole::inbox, 1, {.messageID = "shared@x"});
    // Created after the insert, so it counts what saveBody posts: a single change for the raw
    // file, snippet, search text and file list together.
    PostCounter changed(nimbraStoreChanged);
    store->saveBody(m.id, withAttachment);
    EXPECT_EQ(changed.count(), 1);
    auto path = store->rawURL("A", m.folderID, 1);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits. The file must
    // be readable and writable by its owner alone, and its folder closed to other users as well.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(stat(path.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(store->messagesNeedingBody(m.folderID, 10, 1'000'000, 100).empty());

    // The summary from insert predates the body, so the row is read again to see the new flag and
    // snippet.
    auto saved = store->messages({m.id})[0];
    EXPECT_TRUE(saved.hasBody);
    EXPECT_EQ(saved.snippet, "Please find the quarterly report attached.");
    EXPECT_EQ(store->rawMessage(saved), std::string(withAttachment));
    EXPECT_EQ(store->search("quarterly", 10).size(), 1u);
    // A message gone meanwhile: nothing is written, no error.
    store->saveBody(999999, "Subject: x\r\n\r\n");
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir.path() / "messages"),
                            std::filesystem::recursive_directory_iterator()),
              2);  // one folder, one file
}

// Anyone can send a message with another sender's Message-ID. Whichever comes first, each
// message keeps its own body: nothing saved for one is offered or shown for the other.
TEST_F(StoreBodies, AReusedMessageIDNeverBringsAnotherMessagesBody) {
    const std::string forged = "From: m@evil.example\r\nMessage-ID: <stmt-42@bank.example.com>\r\n\r\nCall us now.\r\n";
    const std::string real = "From: statements@bank.example.com\r\nMessage-ID: <stmt-42@bank.example.com>\r\n\r\n"
                             "Your statement is ready.\r\n";
    // Both passes use the same store, so each has its own UIDs: 11 and 12 in the first, 21 and 22
    // in the second.
    for (bool forgedFirst : {true, false}) {
        SCOPED_TRACE(forgedFirst ? "forged first" : "real first");
        const std::uint32_t base = forgedFirst ? 10 : 20;
        auto first = insert(FolderRole::inbox, base + 1,
                            {.messageID = "stmt-42@bank.example.com", .from = forgedFirst ? "m@evil.example" : "statements@bank.example.com"});
        store->saveBody(first.id, forgedFirst ? forged : real);
        // The other one arrives in the inbox and in the archive.
        Mail other{.messageID = "stmt-42@bank.example.com", .from = forgedFirst ? "statements@bank.example.com" : "m@evil.example"};
        auto second = insert(FolderRole::inbox, base + 2, other);
        auto archived = insert(FolderRole::archive, base + 2, other);

        // Membership is checked rather than the number of offers, because the archived row of the
        // first pass never gets a body and is still offered during the second.
        std::set<std::int64_t> offered;
        for (const auto& f : {second.folderID, archived.folderID}) {
            for (const auto& request : store->messagesNeedingBody(f, 10, 1'000'000, 100)) {
                offered.insert(request.id);
                EXPECT_FALSE(request.cachedPath) << "another message's file offered as this one's body";
            }
        }
        EXPECT_TRUE(offered.count(second.id) && offered.count(archived.id));
        // A body with this Message-ID is already on disk, but it was saved for the first row, so
        // the second reads nothing until its own is saved.
        EXPECT_FALSE(store->rawMessage(second));
        store->saveBody(second.id, forgedFirst ? real : forged);
        EXPECT_EQ(store->rawMessage(store->messages({first.id})[0]), forgedFirst ? forged : real);
        EXPECT_EQ(store->rawMessage(store->messages({second.id})[0]), forgedFirst ? real : forged);
        // Even the same message in another folder gets no body from this save; each row waits for
        // its own.
        EXPECT_FALSE(store->rawMessage(archived));
    }
}

// Copies of one message (the same bytes, in two folders) are two names of one file; a
// message that only shares their Message-ID and size keeps a file of its own. Each copy's
// name goes with its row, the other copy keeps the file.
TEST_F(StoreBodies, OnlyCopiesWithTheSameContentShareAFile) {
    const std::string report = "From: ann@example.com\r\nMessage-ID: <r@x>\r\n\r\nThe report.\r\n";
    const std::string resent = "From: ann@example.com\r\nMessage-ID: <r@x>\r\n\r\nThe report, corrected.\r\n";
    auto inboxCopy = insert(FolderRole::inbox, 1, {.messageID = "r@x"});
    auto archiveCopy = insert(FolderRole::archive, 1, {.messageID = "r@x"});
    auto changed = insert(FolderRole::inbox, 2, {.messageID = "r@x"});
    store->saveBody(inboxCopy.id, report);
    store->saveBody(changed.id, resent);
    // Saved last on purpose: the most recent body with this Message-ID is now the corrected one,
    // so a match by Message-ID alone could link this copy to the wrong file.
    store->saveBody(archiveCopy.id, report);

    // A failed stat is reported but still returns a zeroed struct, so the comparisons that follow
    // run on zeros instead of stopping the test.
    auto file = [&](const MessageSummary& m) {
        struct stat st {};
        EXPECT_EQ(stat(store->rawURL("A", m.folderID, m.uid).c_str(), &st), 0);
        return st;
    };
    // Equal inode numbers mean that the two paths are hard links to one file, and a link count of
    // two means that no further name for it is left behind.
    EXPECT_EQ(file(inboxCopy).st_ino, file(archiveCopy).st_ino) << "the copies' file is stored twice";
    EXPECT_EQ(file(inboxCopy).st_nlink, 2u);
    EXPECT_NE(file(changed).st_ino, file(inboxCopy).st_ino);
    EXPECT_EQ(file(changed).st_mode & 0777, 0600u);
    EXPECT_EQ(file(archiveCopy).st_mode & 0777, 0600u);
    for (const auto& [m, raw] : {std::pair{inboxCopy, report}, {archiveCopy, report}, {changed, resent}})
        EXPECT_EQ(store->rawMessage(store->messages({m.id})[0]), raw) << m.id;

    // The range covers UID 1 and the empty list reports nothing present there, so the inbox row
    // goes. Removing it unlinks one name; the data stays reachable through the archive's name, and
    // the link count drops from 2 to 1.
    store->reconcile(inboxCopy.folderID, {1, 1}, {});  // the inbox copy leaves the server
    EXPECT_FALSE(store->rawMessage(inboxCopy));
    EXPECT_EQ(store->rawMessage(archiveCopy), report);
    EXPECT_EQ(file(archiveCopy).st_nlink, 1u);
}

// A row id is never given twice: a summary held from before its folder was renumbered
// names no message stored after, and reads nothing of one.
TEST_F(StoreBodies, ASummaryOfARemovedMessageNeverReadsALaterOne) {
    auto projects = folder(FolderRole::other);
    auto old = insert(FolderRole::other, 1, {.messageID = "old@x", .subject = "Old"});
    store->saveBody(old.id, "Subject: Old\r\n\r\nThe old text.\r\n");
    // The reset removes the folder's rows, so UID 1 can be stored again. The old and the fresh
    // message then have the same account, folder and UID, and therefore the same raw path; the row
    // id is what tells them apart.
    store->resetFolder(projects.id);
    auto fresh = insert(FolderRole::other, 1, {.messageID = "new@x", .subject = "New"});
    store->saveBody(fresh.id, "Subject: New\r\n\r\nThe new text.\r\n");
    EXPECT_GT(fresh.id, old.id);
    EXPECT_FALSE(store->rawMessage(old)) << "the old summary read the message now at its UID";
    EXPECT_FALSE(store->folderOfStoredCopy(old));
    EXPECT_EQ(store->folderOfStoredCopy(fresh)->id, projects.id);

    // Nor after the newest rows went and the store was opened again.
    store->resetFolder(projects.id);
    // With its newest rows gone, a plain SQLite rowid would be picked from the highest id still
    // present and could repeat an old one. Reopening also shows that the guarantee does not depend
    // on a counter held in memory.
    open();
    auto later = insert(FolderRole::other, 1, {.messageID = "later@x"});
    EXPECT_GT(later.id, fresh.id);
}

// A store written before bodies carried their content digest: every body reads as before,
// messages that share a Message-ID stay apart, and new copies are stored as usual.
TEST_F(StoreBodies, BodiesStoredBeforeTheDigestStillRead) {
    const std::string scanOne = "From: scanner@office\r\nMessage-ID: <scan@office>\r\n\r\nInvoice 17.\r\n";
    const std::string scanTwo = "From: scanner@office\r\nMessage-ID: <scan@office>\r\n\r\nLease 2026.\r\n";
    auto one = insert(FolderRole::inbox, 1, {.messageID = "scan@office"});
    auto oneArchived = insert(FolderRole::archive, 1, {.messageID = "scan@office"});
    auto two = insert(FolderRole::inbox, 2, {.messageID = "scan@office"});
    store->saveBody(one.id, scanOne);
    store->saveBody(oneArchived.id, scanOne);
    store->saveBody(two.id, scanTwo);
    store.reset();
    // The index has to go first, because SQLite refuses to drop a column that an index still uses.
    // The store is closed so that the next open() finds the older schema.
    shell("DROP INDEX messages_raw_digest; ALTER TABLE messages DROP COLUMN raw_digest;");
    open();

    EXPECT_EQ(store->rawMessage(one), scanOne);
    EXPECT_EQ(store->rawMessage(oneArchived), scanOne);
    EXPECT_EQ(store->rawMessage(two), scanTwo);
    EXPECT_EQ(store->search("lease", 10).size(), 1u);
    // This copy has the same bytes as a row whose digest was lost with the column. Both must read
    // correctly afterwards, whether or not they end up sharing a file.
    auto copy = insert(FolderRole::all, 9, {.messageID = "scan@office"});
    store->saveBody(copy.id, scanTwo);
    EXPECT_EQ(store->rawMessage(store->messages({copy.id})[0]), scanTwo);
    EXPECT_EQ(store->rawMessage(two), scanTwo);
}

// A body the server fails to deliver is asked for a few times, then left to the reader's own
// fetch so that the messages after it still come; its last error stays with the message.
TEST_F(StoreBodies, ABodyThatKeepsFailingIsNoLongerOffered) {
    // The failing message has the later date, so it is offered ahead of the good one until it is
    // given up.
    auto broken = insert(FolderRole::inbox, 1, {.messageID = "broken@x", .date = start + 2});
    auto fine = insert(FolderRole::inbox, 2, {.messageID = "fine@x", .date = start + 1});
    // Keeps the ids in the order offered, so the comparisons check the order as well as the
    // membership.
    auto offered = [&] {
        std::vector<std::int64_t> ids;
        for (const auto& request : store->messagesNeedingBody(broken.folderID, 10, 1'000'000, 100)) ids.push_back(request.id);
        return ids;
    };
    // The loop stops one failure short of the limit, and the message must still be offered after
    // each of these. The call after the loop reaches the limit and drops it. The stored count of 3
    // below fixes the limit at three, so the loop runs twice.
    for (std::int64_t attempt = 1; attempt < Store::maxFetchFailures; ++attempt) {
        store->recordBodyFailure(broken.id, "The mail server closed the connection.");
        EXPECT_EQ(offered(), (std::vector<std::int64_t>{broken.id, fine.id})) << attempt;
    }
    store->recordBodyFailure(broken.id, "Unexpected reply from the mail server: literal too large");
    EXPECT_EQ(offered(), (std::vector<std::int64_t>{fine.id}));
    // The row keeps the total count but just the latest error text; the earlier one about the
    // closed connection is replaced.
    EXPECT_EQ(shell("SELECT body_failures || ' ' || body_error FROM messages WHERE id = " + std::to_string(broken.id)),
              "3 Unexpected reply from the mail server: literal too large");
}

TEST_F(StoreBodies, NeedingBodyLooksOnlyAtTheNewest) {
    auto inbox = folder(FolderRole::inbox);
    std::vector<IMAPFetched> items;
    for (std::uint32_t uid = 1; uid <= 5; ++uid) items.push_back(testing::fetched(uid, {.date = start + uid}));
    auto stored = store->insertHeaders(inbox, items);
    store->applyIndex(stored[4].id, {});  // the newest has its body
    // The last argument is how many of the newest messages are looked at, with or without a body.
    // Here these are UIDs 5, 4 and 3; 5 already has its body, so 4 and 3 remain. UIDs 2 and 1 are
    // not reached, although the limit of 10 leaves room for them.
    auto needing = store->messagesNeedingBody(inbox.id, 10, 1'000'000, 3);
    ASSERT_EQ(needing.size(), 2u);
    EXPECT_EQ(needing[0].uid, 4u);
    EXPECT_EQ(needing[1].uid, 3u);
}

TEST_F(StoreBodies, ApplyIndexIsAllOrNothing) {
    auto m = insert(FolderRole::inbox, 1, {.messageID = "a@x"});
    store.reset();
    // The trigger makes each insert into attachments fail, while the message row and the full-text
    // row would still be accepted. If applyIndex did not write them in one transaction, part of
    // the index would remain.
    shell("CREATE TRIGGER refuse_files BEFORE INSERT ON attachments BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;");
    open();
    Store::BodyIndex info{"snippet", "searchable words", true, {{"a.pdf", "application/pdf", 3}}};
    PostCounter changed(nimbraStoreChanged);
    EXPECT_THROW(store->applyIndex(m.id, info), DBError);
    EXPECT_EQ(changed.count(), 0);
    // The three columns are joined into one string: "00" is no body, an empty snippet and files
    // not indexed. After the successful call the same query gives "1snippet1".
    EXPECT_EQ(shell("SELECT has_body || snippet || files_indexed FROM messages"), "00");
    EXPECT_EQ(indexShell("SELECT body FROM messages_fts"), "");
    shell("DROP TRIGGER refuse_files");
    // The same call now succeeds, so the failed attempt left nothing behind that blocks a retry.
    store->applyIndex(m.id, info);
    EXPECT_EQ(shell("SELECT has_body || snippet || files_indexed FROM messages"), "1snippet1");
    EXPECT_EQ(indexShell("SELECT body FROM messages_fts"), "searchable words");
}

// A process killed at any moment while it stores bodies leaves a consistent store: no
// full-text row without its message, no message marked as having a body without its
// text, and every body-less row whose file exists is offered again with that file.
TEST_F(StoreBodies, CrashWhileSavingBodiesLeavesTheStoreConsistent) {
    auto inbox = folder(FolderRole::inbox);
    std::vector<IMAPFetched> items;
    for (std::uint32_t uid = 1; uid <= 400; ++uid) items.push_back(testing::fetched(uid, {.messageID = "c" + std::to_string(uid) + "@x"}));
    auto stored = store->insertHeaders(inbox, items);
    // Closed before the fork, because an open SQLite connection must not be carried into a child
    // process. The child opens its own.
    store.reset();

    // Different delays let the kill land at different points of the work. A child that has already
    // finished does no harm: the signal has no effect on it and waitpid still collects it.
    for (int delayMs : {5, 20, 60}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Store writer(dir.path());
            for (const auto& m : stored)
                writer.saveBody(m.id, "Subject: s\r\n\r\nbody word" + std::to_string(m.uid) + "\r\n");
            // _exit skips the exit handlers and buffered output inherited from the parent, so the
            // child does not run the test program's own shutdown.
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting makes sure the child is gone and its file locks are released before the database
        // is examined.
        waitpid(child, &status, 0);

        EXPECT_EQ(shell("PRAGMA integrity_check"), "ok");
        // This insert is a command to the full-text index, not a row. It raises an error when the
        // index structure is damaged.
        EXPECT_NO_THROW(indexShell("INSERT INTO messages_fts(messages_fts) VALUES('integrity-check')"));
        EXPECT_EQ(indexShell("SELECT COUNT(*) FROM messages_fts WHERE rowid NOT IN (SELECT id FROM messages)"), "0");
        EXPECT_EQ(indexShell("SELECT COUNT(*) FROM messages m JOIN messages_fts t ON t.rowid = m.id "
                             "WHERE m.has_body = 1 AND t.body = ''"),
                  "0");
        open();
        // Both counts exceed the 400 rows, so neither cuts the list short. A kill between writing
        // a file and marking its row leaves a file with no body recorded; the request must carry a
        // cached path exactly when the file exists.
        for (const auto& request : store->messagesNeedingBody(inbox.id, 1000, 1'000'000, 1000)) {
            auto m = store->messages({request.id})[0];
            EXPECT_EQ(request.cachedPath.has_value(), std::filesystem::exists(store->rawURL("A", m.folderID, m.uid)));
        }
        store.reset();
        // Clears the flags and texts but leaves the raw files, so the next child saves bodies over
        // the files of the previous pass.
        shell("UPDATE messages SET has_body = 0");
        indexShell("UPDATE messages_fts SET body = ''");
    }
    open();
}

TEST_F(StoreBodies, AttachmentListMatchesLiterallyAndShowsEachFileOnce) {
    // The first two rows share a Message-ID and must give one entry. The two without a Message-ID
    // cannot be recognised as copies, so each gives its own. The trashed one is left out, so five
    // recorded files make three entries.
    auto inboxCopy = insert(FolderRole::inbox, 1, {.messageID = "f@x", .subject = "Report", .date = start + 10});
    auto allCopy = insert(FolderRole::all, 1, {.messageID = "f@x", .subject = "Report", .date = start + 10});
    auto anonymous1 = insert(FolderRole::inbox, 2, {.subject = "Scan", .date = start});
    auto anonymous2 = insert(FolderRole::archive, 2, {.subject = "Scan", .date = start});
    auto trashed = insert(FolderRole::trash, 3, {.messageID = "t@x"});
    Store::AttachmentFile pdf{"report 100%_final.pdf", "application/pdf", 7};
    // This name would match "100%_" if the text were used as a LIKE pattern, so it reveals missing
    // escaping.
    Store::AttachmentFile other{"report 1000 final.pdf", "application/pdf", 7};
    for (const auto& m : {inboxCopy, allCopy}) {
        store->saveBody(m.id, "Message-ID: <f@x>\r\nSubject: Report\r\n\r\nAttached.\r\n");
        store->recordFiles(m.id, {pdf});
    }
    for (const auto& m : {anonymous1, anonymous2}) store->recordFiles(m.id, {other});
    store->recordFiles(trashed.id, {pdf});

    struct Case {
        const char* text;
        std::vector<std::string> files;
    };
    // Blank text filters nothing. "scan" is in neither file name and matches through the subject,
    // and letter case is ignored. Results come newest message first, which puts the 100%_ file
    // ahead of the others.
    const Case cases[] = {
        {"", {"report 100%_final.pdf", "report 1000 final.pdf", "report 1000 final.pdf"}},
        {"  \t", {"report 100%_final.pdf", "report 1000 final.pdf", "report 1000 final.pdf"}},
        {"100%_", {"report 100%_final.pdf"}},  // % and _ are no wildcards
        {"%", {"report 100%_final.pdf"}},
        {"_", {"report 100%_final.pdf"}},
        {"ANN@EXAMPLE", {"report 100%_final.pdf", "report 1000 final.pdf", "report 1000 final.pdf"}},
        {"scan", {"report 1000 final.pdf", "report 1000 final.pdf"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (const auto& item : store->attachments(c.text, std::nullopt, 10)) names.push_back(item.filename);
        EXPECT_EQ(names, c.files) << "'" << c.text << "'";
    }
    EXPECT_EQ(store->attachments("", std::nullopt, 1).size(), 1u);
    EXPECT_TRUE(store->attachments("", std::string("B"), 10).empty());
    // A name indexed with direction controls (as earlier versions kept it) lists without them.
    auto bill = insert(FolderRole::inbox, 4, {.subject = "Bill", .date = start + 20});
    // The literal is split because a hex escape takes in each hex digit that follows, and the f of
    // "fdp" would otherwise become part of it.
    store->recordFiles(bill.id, {{"invoice\xE2\x80\xAE" "fdp.exe", "application/octet-stream", 2}});
    std::vector<std::string> disguised;
    for (const auto& item : store->attachments("invoice", std::nullopt, 10)) disguised.push_back(item.filename);
    EXPECT_EQ(disguised, std::vector<std::string>{"invoicefdp.exe"});

    // Deleting a message deletes its attachment rows: a later message reusing the row
    // id inherits nothing.
    store->reconcile(inboxCopy.folderID, {1, 1}, {});
    EXPECT_EQ(shell("SELECT COUNT(*) FROM attachments WHERE message_id = " + std::to_string(inboxCopy.id)), "0");
}

// Every way a message leaves the store takes its raw file along; other messages keep theirs.
TEST_F(StoreBodies, RawFilesGoWithTheirMessages) {
    struct Case {
        const char* name;
        std::function<void(const MessageSummary& gone)> remove;
    };
    // The actions look up the fixture's store when they run, so each works on the Store opened in
    // its own pass, not on the one present when the table was built.
    const Case cases[] = {
        {"UIDVALIDITY reset", [&](const MessageSummary& gone) { store->resetFolder(gone.folderID); }},
        {"gone from the server", [&](const MessageSummary& gone) { store->reconcile(gone.folderID, {1, 100}, {}); }},
        {"deleted by the user",
         [&](const MessageSummary& gone) {
             // The move leaves pending operations; completing them plays the part of the server
             // confirming it. The row and its file are expected to be gone after both steps.
             store->move({gone}, FolderRole::trash, 0);
             for (const PendingOp& op : store->pendingOps("A")) store->completeOp(op);
         }},
        {"folder gone from the server",
         [&](const MessageSummary&) {
             // The list names no inbox, so that folder goes together with its messages. The
             // archive is listed and has to stay, because the kept copy lives there.
             store->syncFolders("A", {{"Sent", "Sent", FolderRole::sent},
                                      {"Archive", "Archive", FolderRole::archive},
                                      {"Trash", "Trash", FolderRole::trash}});
         }},
    };
    std::uint32_t uid = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        auto gone = insert(FolderRole::inbox, ++uid, {.messageID = "m" + std::to_string(uid) + "@x"});
        auto kept = insert(FolderRole::archive, uid, {.messageID = "m" + std::to_string(uid) + "@x"});
        store->saveBody(gone.id, "Subject: secret\r\n\r\nThe door code is 4711.\r\n");
        // Same bytes as the other copy, so the two are names of one file. Each way of removal must
        // drop just the name of the row that goes.
        store->saveBody(kept.id, "Subject: secret\r\n\r\nThe door code is 4711.\r\n");
        const auto goneFile = store->rawURL("A", gone.folderID, gone.uid);
        ASSERT_TRUE(std::filesystem::exists(goneFile));

        c.remove(gone);
        EXPECT_TRUE(store->messages({gone.id}).empty());
        EXPECT_FALSE(std::filesystem::exists(goneFile));
        EXPECT_TRUE(std::filesystem::exists(store->rawURL("A", kept.folderID, kept.uid)));
    }
}

// Stores written before every copy had its own file: the files move to their copies once,
// a file that messages of different senders or with other texts shared is trusted by
// neither, a row that had no body takes nothing from a file it shared, and nothing that
// no message claims stays on disk.
TEST_F(StoreBodies, FilesUnderTheFormerSharedNamesMoveToTheirCopies) {
    // Former names were digests of the account and Message-ID, as in "A|report@x", or of account,
    // folder id and UID when there was no Message-ID. The folder layout is the same as today's.
    auto formerName = [&](const std::string& key) {
        const std::string digest = crypto::sha256Hex(key);
        return dir.path() / "messages" / digest.substr(0, 2) / (digest + ".eml");
    };
    auto writeFile = [](const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    };
    const std::string report = "From: ann@example.com\r\nSubject: Hello\r\n\r\nThe report.\r\n";
    auto inboxCopy = insert(FolderRole::inbox, 1, {.messageID = "report@x"});
    auto archiveCopy = insert(FolderRole::archive, 7, {.messageID = "report@x"});
    auto forged = insert(FolderRole::inbox, 2, {.messageID = "stmt@bank", .from = "m@evil.example"});
    auto real = insert(FolderRole::inbox, 3, {.messageID = "stmt@bank", .from = "statements@bank.example"});
    auto anonymous = insert(FolderRole::inbox, 4, {});
    // One scanner, one Message-ID, one size: two scans whose texts differ.
    auto scanned = insert(FolderRole::other, 5, {.messageID = "scan@office", .from = "copier@office"});
    auto rescanned = insert(FolderRole::archive, 5, {.messageID = "scan@office", .from = "copier@office"});
    // Shares its Message-ID with the report but is never indexed below, so it stands for a row
    // whose body was not fetched.
    auto unfetched = insert(FolderRole::all, 5, {.messageID = "report@x"});
    writeFile(formerName("A|report@x"), report);
    writeFile(formerName("A|stmt@bank"), "From: m@evil.example\r\n\r\nCall us now.\r\n");
    writeFile(formerName("A|" + std::to_string(anonymous.folderID) + "|4"), "Subject: no id\r\n\r\nx\r\n");
    // No row claims this file or the unfinished temporary one after it, so both must be gone once
    // the store has been opened.
    writeFile(formerName("A|deleted-long-ago@x"), "Subject: gone\r\n\r\nold secret\r\n");
    writeFile(formerName("A|report@x").parent_path() / "leftover.eml.tmp-0123456789ab", "half a messa");
    // The text fits rescanned and not scanned. Since the two rows disagree, neither keeps the
    // file, not even the one that matches.
    writeFile(formerName("A|scan@office"), "From: copier@office\r\n\r\nLease 2026.\r\n");
    // applyIndex marks the rows as having a body without saving a raw file under the current
    // names. Forged and real get identical text, so their senders are the one sign of a conflict;
    // the two scans below have the same sender and differ in text.
    for (const auto& m : {inboxCopy, archiveCopy, forged, real, anonymous})
        store->applyIndex(m.id, {"Call us now.", "Call us now.", true, {{"a.pdf", "application/pdf", 3}}});
    store->applyIndex(scanned.id, {"Invoice 17.", "Invoice 17.", true, {{"a.pdf", "application/pdf", 3}}});
    store->applyIndex(rescanned.id, {"Lease 2026.", "Lease 2026.", true, {{"a.pdf", "application/pdf", 3}}});
    const std::string staged = store->stageOutgoing("Subject: sent\r\n\r\nx");

    store.reset();
    // Version 0 makes the next open() treat the store as one from before the move, so the files
    // are taken over.
    shell("PRAGMA user_version = 0");
    open();

    EXPECT_EQ(store->rawMessage(inboxCopy), report);
    EXPECT_EQ(store->rawMessage(archiveCopy), report);
    EXPECT_EQ(store->rawMessage(anonymous), "Subject: no id\r\n\r\nx\r\n");
    const std::string untrusted = std::to_string(forged.id) + ", " + std::to_string(real.id) + ", " +
                                  std::to_string(scanned.id) + ", " + std::to_string(rescanned.id);
    // Rows that lose their file must also lose what was indexed from it: the flag, snippet, search
    // text and attachment rows. Otherwise they would show another message's content and not be
    // fetched again.
    for (const auto& m : {forged, real, scanned, rescanned}) {
        const auto now = store->messages({m.id})[0];
        EXPECT_FALSE(now.hasBody) << m.id;
        EXPECT_EQ(now.snippet, "") << m.id;
        EXPECT_FALSE(store->rawMessage(m)) << m.id;
    }
    EXPECT_EQ(indexShell("SELECT COUNT(*) FROM messages_fts WHERE body != '' AND rowid IN (" + untrusted + ")"), "0");
    EXPECT_EQ(shell("SELECT COUNT(*) FROM attachments WHERE message_id IN (" + untrusted + ")"), "0");
    // These are forged and real. The other two inbox rows, the report and the anonymous message,
    // kept their bodies.
    EXPECT_EQ(store->messagesNeedingBody(forged.folderID, 10, 1'000'000, 100).size(), 2u);
    EXPECT_FALSE(store->rawMessage(unfetched)) << "a body guessed from another row's file";
    const auto offered = store->messagesNeedingBody(unfetched.folderID, 10, 1'000'000, 100);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_FALSE(offered[0].cachedPath);

    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() / "messages"))
        if (entry.is_regular_file()) left.push_back(entry.path());
    // Directory iteration has no fixed order, so both lists are sorted before they are compared.
    // The staged file is expected too: the cleanup must spare outgoing mail.
    std::sort(left.begin(), left.end());
    std::vector<std::filesystem::path> expected{store->rawURL("A", inboxCopy.folderID, 1),
                                                store->rawURL("A", archiveCopy.folderID, 7),
                                                store->rawURL("A", anonymous.folderID, 4), staged};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);

    // Once only: a file that appears later under a former name is not taken up.
    store.reset();
    writeFile(formerName("A|stmt@bank"), "From: m@evil.example\r\n\r\nCall us now.\r\n");
    open();
    EXPECT_FALSE(store->rawMessage(real));
}

TEST_F(StoreBodies, StagedSentMessagesGetFreshPrivateFiles) {
    // Identical bytes still get separate paths, so removing one staged message cannot take away
    // another's file.
    auto first = store->stageOutgoing("bytes");
    auto second = store->stageOutgoing("bytes");
    EXPECT_NE(first, second);
    EXPECT_EQ(std::filesystem::path(first).parent_path(), dir.path() / "messages" / "outgoing");
    struct stat st {};
    stat(first.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A summary that matches no stored row reads as nothing rather than failing.
    EXPECT_FALSE(store->rawMessage(MessageSummary{.accountID = "A", .messageID = "missing@x"}));
}

// A staged copy whose append was never queued belongs to a message that did not go.
TEST_F(StoreBodies, StagedFilesWithoutAnAppendGoAtStart) {
    const auto queued = store->stageOutgoing("Subject: went\r\n\r\nx");
    const auto unqueued = store->stageOutgoing("Subject: never went\r\n\r\nx");
    const auto refused = store->stageOutgoing("Subject: refused\r\n\r\nx");
    store->enqueueAppend("A", folder(FolderRole::sent).id, queued);
    store->removeStaged(refused);
    EXPECT_FALSE(std::filesystem::exists(refused));
    const auto outside = dir.path() / "keep.eml";
    std::ofstream(outside) << "x";
    store->removeStaged(outside.string());  // nothing outside the staging folder is touched
    EXPECT_TRUE(std::filesystem::exists(outside));

    // The path queued for an append is what protects a staged file; the other one still in the
    // folder is deleted.
    store->removeUnqueuedStaged();
    EXPECT_TRUE(std::filesystem::exists(queued));
    EXPECT_FALSE(std::filesystem::exists(unqueued));
}

}  // namespace
}  // namespace nimbra

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "StoreFixture.h"
#include "platform/Crypto.h"

namespace nimbra {
namespace {

using testing::Mail;
using testing::PostCounter;
using testing::StoreTest;

const char* const withAttachment =
    "Subject: files\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nPlease find the quarterly report attached.\r\n"
    "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"report 100%_final.pdf\"\r\n\r\n"
    "PDFDATA\r\n--b--\r\n";

class StoreBodies : public StoreTest {};

TEST_F(StoreBodies, RawFilesAreNamedByAccountAndMessageID) {
    auto withID = store->rawURL("A", "m@x", 3, 9);
    std::string digest = crypto::sha256Hex("A|m@x");
    EXPECT_EQ(withID, dir.path() / "messages" / digest.substr(0, 2) / (digest + ".eml"));
    std::string anonymous = crypto::sha256Hex("A|3|9");
    EXPECT_EQ(store->rawURL("A", "", 3, 9), dir.path() / "messages" / anonymous.substr(0, 2) / (anonymous + ".eml"));
}

TEST_F(StoreBodies, IndexInfoReadsTextHTMLAndFiles) {
    struct Case {
        const char* name;
        std::string raw;
        std::string snippet;
        bool hasAttachments;
        std::size_t files;
    };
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
    std::string longBody = "Subject: a\r\n\r\n" + std::string(30000, 'w');
    EXPECT_EQ(Store::indexInfo(longBody).text.size(), 20000u);
}

TEST_F(StoreBodies, OneFileServesEveryCopyOfAMessage) {
    auto inboxCopy = insert(FolderRole::inbox, 1, {.messageID = "shared@x"});
    auto archiveCopy = insert(FolderRole::archive, 8, {.messageID = "shared@x"});
    PostCounter changed(nimbraStoreChanged);
    store->saveBody(inboxCopy.id, withAttachment);
    EXPECT_EQ(changed.count(), 1);
    auto path = store->rawURL("A", "shared@x", 0, 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(stat(path.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    auto needing = store->messagesNeedingBody(archiveCopy.folderID, 10, 1'000'000, 100);
    ASSERT_EQ(needing.size(), 1u);
    EXPECT_EQ(needing[0].id, archiveCopy.id);
    EXPECT_EQ(needing[0].cachedPath, path.string());
    EXPECT_TRUE(store->messagesNeedingBody(inboxCopy.folderID, 10, 1'000'000, 100).empty());
    EXPECT_TRUE(store->messagesNeedingBody(archiveCopy.folderID, 10, 999, 100).empty());  // larger than allowed

    auto saved = store->messages({inboxCopy.id})[0];
    EXPECT_TRUE(saved.hasBody);
    EXPECT_EQ(saved.snippet, "Please find the quarterly report attached.");
    EXPECT_EQ(store->rawMessage(saved), std::string(withAttachment));
    EXPECT_EQ(store->search("quarterly", 10).size(), 1u);
    // A message gone meanwhile: nothing is written, no error.
    store->saveBody(999999, "Subject: x\r\n\r\n");
}

TEST_F(StoreBodies, NeedingBodyLooksOnlyAtTheNewest) {
    auto inbox = folder(FolderRole::inbox);
    std::vector<IMAPFetched> items;
    for (std::uint32_t uid = 1; uid <= 5; ++uid) items.push_back(testing::fetched(uid, {.date = start + uid}));
    auto stored = store->insertHeaders(inbox, items);
    store->applyIndex(stored[4].id, {});  // the newest has its body
    auto needing = store->messagesNeedingBody(inbox.id, 10, 1'000'000, 3);
    ASSERT_EQ(needing.size(), 2u);
    EXPECT_EQ(needing[0].uid, 4u);
    EXPECT_EQ(needing[1].uid, 3u);
}

TEST_F(StoreBodies, ApplyIndexIsAllOrNothing) {
    auto m = insert(FolderRole::inbox, 1, {.messageID = "a@x"});
    store.reset();
    shell("CREATE TRIGGER refuse_files BEFORE INSERT ON attachments BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;");
    open();
    Store::BodyIndex info{"snippet", "searchable words", true, {{"a.pdf", "application/pdf", 3}}};
    PostCounter changed(nimbraStoreChanged);
    EXPECT_THROW(store->applyIndex(m.id, info), DBError);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(shell("SELECT has_body || snippet || files_indexed FROM messages"), "00");
    EXPECT_EQ(shell("SELECT body FROM messages_fts"), "");
    shell("DROP TRIGGER refuse_files");
    store->applyIndex(m.id, info);
    EXPECT_EQ(shell("SELECT has_body || snippet || files_indexed FROM messages"), "1snippet1");
    EXPECT_EQ(shell("SELECT body FROM messages_fts"), "searchable words");
}

// A process killed at any moment while it stores bodies leaves a consistent store: no
// full-text row without its message, no message marked as having a body without its
// text, and every body-less row whose file exists is offered again with that file.
TEST_F(StoreBodies, CrashWhileSavingBodiesLeavesTheStoreConsistent) {
    auto inbox = folder(FolderRole::inbox);
    std::vector<IMAPFetched> items;
    for (std::uint32_t uid = 1; uid <= 400; ++uid) items.push_back(testing::fetched(uid, {.messageID = "c" + std::to_string(uid) + "@x"}));
    auto stored = store->insertHeaders(inbox, items);
    store.reset();

    for (int delayMs : {5, 20, 60}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Store writer(dir.path());
            for (const auto& m : stored)
                writer.saveBody(m.id, "Subject: s\r\n\r\nbody word" + std::to_string(m.uid) + "\r\n");
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        EXPECT_EQ(shell("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(shell("INSERT INTO messages_fts(messages_fts) VALUES('integrity-check'); SELECT 'ok'"), "ok");
        EXPECT_EQ(shell("SELECT COUNT(*) FROM messages_fts WHERE rowid NOT IN (SELECT id FROM messages)"), "0");
        EXPECT_EQ(shell("SELECT COUNT(*) FROM messages m JOIN messages_fts t ON t.rowid = m.id "
                        "WHERE m.has_body = 1 AND t.body = ''"),
                  "0");
        open();
        for (const auto& request : store->messagesNeedingBody(inbox.id, 1000, 1'000'000, 1000)) {
            auto m = store->messages({request.id})[0];
            EXPECT_EQ(request.cachedPath.has_value(), std::filesystem::exists(store->rawURL("A", m.messageID, m.folderID, m.uid)));
        }
        store.reset();
        shell("UPDATE messages SET has_body = 0; UPDATE messages_fts SET body = ''");
    }
    open();
}

TEST_F(StoreBodies, AttachmentListMatchesLiterallyAndShowsEachFileOnce) {
    auto inboxCopy = insert(FolderRole::inbox, 1, {.messageID = "f@x", .subject = "Report", .date = start + 10});
    auto allCopy = insert(FolderRole::all, 1, {.messageID = "f@x", .subject = "Report", .date = start + 10});
    auto anonymous1 = insert(FolderRole::inbox, 2, {.subject = "Scan", .date = start});
    auto anonymous2 = insert(FolderRole::archive, 2, {.subject = "Scan", .date = start});
    auto trashed = insert(FolderRole::trash, 3, {.messageID = "t@x"});
    Store::AttachmentFile pdf{"report 100%_final.pdf", "application/pdf", 7};
    Store::AttachmentFile other{"report 1000 final.pdf", "application/pdf", 7};
    for (const auto& m : {inboxCopy, allCopy}) store->recordFiles(m.id, {pdf});
    for (const auto& m : {anonymous1, anonymous2}) store->recordFiles(m.id, {other});
    store->recordFiles(trashed.id, {pdf});

    struct Case {
        const char* text;
        std::vector<std::string> files;
    };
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

    // Deleting a message deletes its attachment rows: a later message reusing the row
    // id inherits nothing.
    store->reconcile(inboxCopy.folderID, {1, 1}, {});
    EXPECT_EQ(shell("SELECT COUNT(*) FROM attachments WHERE message_id = " + std::to_string(inboxCopy.id)), "0");
}

TEST_F(StoreBodies, StagedSentMessagesGetFreshPrivateFiles) {
    auto first = store->stageOutgoing("bytes");
    auto second = store->stageOutgoing("bytes");
    EXPECT_NE(first, second);
    EXPECT_EQ(std::filesystem::path(first).parent_path(), dir.path() / "messages" / "outgoing");
    struct stat st {};
    stat(first.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(store->rawMessage(MessageSummary{.accountID = "A", .messageID = "missing@x"}));
}

}  // namespace
}  // namespace nimbra

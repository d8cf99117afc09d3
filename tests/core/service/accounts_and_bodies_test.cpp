/*
 * Exercises accounts and message bodies through the service, with the fixture's store and keychain
 * behind it. The account tests add, change and remove records and compare the stored row with the
 * session the service holds for it. The body tests save raw messages first, then either read them
 * back or use SQL and applyIndex() to put their index into an older state, which a service start
 * has to repair. Accounts come from unreachableAccount(), so a session here is an object that
 * exists, not a connection that succeeded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>

#include "support/ServiceFixture.h"

namespace nimbra {
namespace {

using testing::eventually;
using testing::Mail;
using testing::ServiceTest;
using testing::unreachableAccount;

class ServiceAccounts : public ServiceTest {
protected:
    // Read fresh from the store on each call and keyed by account ID, so comparisons don't depend
    // on the order in which accounts() lists them.
    std::map<std::string, std::int64_t> colours() {
        std::map<std::string, std::int64_t> result;
        for (const auto& a : store->accounts()) result[a.id] = a.colorIndex;
        return result;
    }
};

TEST_F(ServiceAccounts, AddGivesTheNextColourAndStartsASession) {
    // The test makes no start() call of its own, yet A has a session after these two calls as well
    // as the accounts just added.
    service->add(unreachableAccount("B", "b@example.com"));
    service->add(unreachableAccount("C", "c@example.com"));
    EXPECT_EQ(colours(), (std::map<std::string, std::int64_t>{{"A", 0}, {"B", 1}, {"C", 2}}));
    ASSERT_NE(service->session("C"), nullptr);
    EXPECT_NE(service->session("A"), nullptr);  // start() brought up every stored account
    EXPECT_EQ(service->states().size(), 3u);

    service->remove("B");
    EXPECT_EQ(service->session("B"), nullptr);
    service->add(unreachableAccount("D", "d@example.com"));
    // With B gone, A holds 0 and C holds 2. D gets 2, which is the number of accounts left, not
    // the freed 1 and not one above the highest, so two accounts can share a colour.
    EXPECT_EQ(colours()["D"], 2);
}

// A port outside 1-65535 never becomes another port: signing in, adding and changing an
// account refuse it with a sentence, before anything connects, and nothing is kept.
TEST_F(ServiceAccounts, APortThatIsNoneIsRefusedAndNothingIsKept) {
    struct Case {
        std::int64_t imapPort, smtpPort;
        std::string sentence;
    };
    // Cut to 16 bits, 99999 would turn into 34463 and 65536 into 0, so the ports are held as
    // 64-bit numbers and the sentence quotes the value as given. Zero has a shorter sentence
    // without the number. In the last row both ports are out of range and the IMAP one is
    // reported.
    const Case cases[] = {
        {99999, 465, "The IMAP port must be a number from 1 to 65535, not 99999."},
        {65536, 465, "The IMAP port must be a number from 1 to 65535, not 65536."},
        {-993, 465, "The IMAP port must be a number from 1 to 65535, not -993."},
        {0, 465, "The IMAP port must be a number from 1 to 65535."},
        {993, 70000, "The SMTP port must be a number from 1 to 65535, not 70000."},
        {98809, 70000, "The IMAP port must be a number from 1 to 65535, not 98809."},
    };
    for (const auto& c : cases) {
        auto account = unreachableAccount("B", "b@example.com");
        account.server.imapPort = c.imapPort;
        account.server.smtpPort = c.smtpPort;
        const auto refused = [&](const std::function<void()>& attempt) {
            try {
                attempt();
            } catch (const MailError& e) {
                return std::string(e.what());
            }
            // This text equals none of the expected sentences, so a call that goes through fails
            // the comparison instead of passing unnoticed.
            return std::string("(taken)");
        };
        EXPECT_EQ(refused([&] { MailService::verify(account, Credential::password("pw")); }), c.sentence);
        EXPECT_EQ(refused([&] { service->add(account); }), c.sentence);
        // update() is tried on the account that is already stored, so the bad server is put on A.
        // The check of the stored record below then also proves that the refused update wrote
        // nothing.
        auto moved = unreachableAccount("A", "me@example.com");
        moved.server = account.server;
        EXPECT_EQ(refused([&] { service->update(moved); }), c.sentence);
        // One account left means that B was not added. It is an assertion because front() needs an
        // element.
        ASSERT_EQ(store->accounts().size(), 1u);
        EXPECT_EQ(store->accounts().front(), unreachableAccount("A", "me@example.com"));
    }
    // The edges are ports.
    auto edges = unreachableAccount("B", "b@example.com");
    edges.server.imapPort = 65535;
    edges.server.smtpPort = 1;
    EXPECT_EQ(edges.server.portProblem(), std::nullopt);
}

TEST_F(ServiceAccounts, ASecondStartKeepsTheRunningSessions) {
    service->start();
    const auto first = service->session("A");
    service->start();
    // The same session object must come back; an equal but newly made one would mean that the
    // second start had dropped a running session.
    EXPECT_EQ(service->session("A"), first);
    service->stop();
    EXPECT_EQ(service->session("A"), nullptr);
    EXPECT_TRUE(service->states().empty());
}

TEST_F(ServiceAccounts, UpdateRestartsTheSessionWithTheNewRecordAndNeverRevivesARemovedAccount) {
    service->start();
    const auto before = service->session("A");
    auto changed = unreachableAccount("A", "me@example.com");
    changed.username = "new-user";
    service->update(changed);
    ASSERT_NE(service->session("A"), nullptr);
    // The session is replaced, not altered in place, so code that looked it up before the update
    // holds the old one and has to ask again.
    EXPECT_NE(service->session("A"), before);
    EXPECT_EQ(service->session("A")->account().username, "new-user");
    EXPECT_EQ(store->accounts().at(0).username, "new-user");

    service->remove("A");
    try {
        // The record is complete and valid; what makes the call fail is that the store no longer
        // has A. Writing it anyway would bring back an account the user had removed.
        service->update(changed);
        FAIL() << "a removed account must not come back";
    } catch (const MailError& e) {
        EXPECT_STREQ(e.what(), MailService::notConnected);
    }
    EXPECT_TRUE(store->accounts().empty());
    EXPECT_EQ(service->session("A"), nullptr);
}

TEST_F(ServiceAccounts, RemoveDeletesTheCredentialsOnlyAfterTheMailState) {
    keychain.set("secret", "account.A.password");
    keychain.set("{tokens}", "account.A.oauth");
    // Z has a keychain item but no stored account, which the last step of the test relies on.
    keychain.set("other", "account.Z.password");

    service->start();
    // The trigger makes SQLite abort the delete, so remove() fails at the store. Credentials
    // deleted before that point would leave a stored account that can't sign in, which is why both
    // items must still be there afterwards.
    ASSERT_EQ(shell("CREATE TRIGGER refuse BEFORE DELETE ON accounts BEGIN SELECT RAISE(ABORT, 'refused'); END;"), "");
    EXPECT_ANY_THROW(service->remove("A"));
    EXPECT_EQ(keychain.get("account.A.password"), "secret");
    EXPECT_EQ(keychain.get("account.A.oauth"), "{tokens}");
    EXPECT_EQ(store->accounts().size(), 1u);
    EXPECT_NE(service->session("A"), nullptr);  // the account keeps working

    ASSERT_EQ(shell("DROP TRIGGER refuse;"), "");
    service->remove("A");
    EXPECT_TRUE(store->accounts().empty());
    EXPECT_EQ(keychain.get("account.A.password"), std::nullopt);
    EXPECT_EQ(keychain.get("account.A.oauth"), std::nullopt);

    service->remove("Z");  // the store does not know it: its items stay
    EXPECT_EQ(keychain.get("account.Z.password"), "other");
}

TEST_F(ServiceAccounts, VerifyReportsAConnectionFailure) {
    // verify() is called on the class, so the check needs neither a stored account nor a running
    // session.
    EXPECT_ANY_THROW(MailService::verify(unreachableAccount("X", "x@example.com"), Credential::password("pw")));
}

TEST_F(ServiceAccounts, WatchAndSyncNowIgnoreUnknownTargets) {
    // Getting past these calls without an exception is most of the test; the last line adds that
    // they started no backfill.
    service->watch(987654);
    service->syncNow("nobody");
    service->syncNow();
    EXPECT_EQ(service->backfillProgress(), std::nullopt);
}

class ServiceBodies : public ServiceTest {
protected:
    // Starts the service and waits until it has indexed the bodies stored before; the
    // pauses between its batches pass as the clock ticks.
    void startAndIndexOlderBodies() {
        service->start();
        // The wait below blocks this thread, so another one has to move the clock: 0.15 seconds of
        // test time for about 2 milliseconds of real time. When the function returns, the
        // jthread's destructor requests the stop and joins, so the loop ends before the fixture
        // goes away.
        std::jthread ticker([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                clock->advance(0.15);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        service->waitForFileIndex();
    }
};

// One text part and one attachment, so that an indexed copy adds exactly one row to the
// attachments table. The row counts below depend on that.
const char* const rawWithAttachment =
    "From: Ann <ann@example.com>\r\nTo: me@example.com\r\nSubject: Files\r\nMessage-ID: <f1@x>\r\n"
    "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nSee attached.\r\n"
    "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=report.pdf\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b--\r\n";

TEST_F(ServiceBodies, ABodyOnDiskNeedsNoSession) {
    const auto m = insert(FolderRole::inbox, 1, {.messageID = "f1@x", .subject = "Files"});
    store->saveBody(m.id, rawWithAttachment);
    // The service was not started, so the text and the attachment list have to come from the saved
    // file.
    const auto parsed = service->body(m);
    EXPECT_EQ(parsed.text.value_or(""), "See attached.");
    ASSERT_EQ(parsed.listedAttachments().size(), 1u);
    EXPECT_EQ(parsed.listedAttachments()[0].filename, "report.pdf");
}

TEST_F(ServiceBodies, AMissingBodyWithoutASessionIsNotConnected) {
    const auto m = insert(FolderRole::inbox, 2, {.messageID = "f2@x"});
    try {
        // Nothing was saved for this message, so the service would have to fetch it, and there is
        // no session to do so.
        service->body(m);
        FAIL() << "no file, no session";
    } catch (const MailError& e) {
        EXPECT_STREQ(e.what(), MailService::notConnected);
    }
}

TEST_F(ServiceBodies, OlderBodiesGetTheirAttachmentIndexInBatchesOnce) {
    std::vector<MessageSummary> messages;
    for (std::uint32_t uid = 1; uid <= 60; ++uid) {
        messages.push_back(insert(FolderRole::inbox, uid, {.messageID = "f" + std::to_string(uid) + "@x"}));
        store->saveBody(messages.back().id, rawWithAttachment);
    }
    // As if stored before the attachment index existed; one raw file is gone.
    shell("UPDATE messages SET files_indexed = 0; DELETE FROM attachments;");
    // UIDs start at 1, so messages[6] is UID 7. Its row still counts among the 60 that need
    // indexing, because only the file is gone.
    std::filesystem::remove(store->rawURL("A", messages[6].folderID, 7));
    ASSERT_EQ(store->messagesNeedingFileIndex(100).size(), 60u);

    startAndIndexOlderBodies();
    // The message without a file must leave this list too, or later starts would try it again.
    // Only 59 attachment rows come of it: 60 less the missing one.
    EXPECT_TRUE(store->messagesNeedingFileIndex(100).empty());
    EXPECT_EQ(shell("SELECT count(*) FROM attachments"), "59");
    service->stop();
    service->start();  // never a second indexing task
    // No ticker runs here, so this wait has to return without the clock moving.
    service->waitForFileIndex();
}

// Bodies an earlier version indexed (here HTML whose list glued its words) are indexed again
// from their raw files once the service starts; one whose raw file is gone keeps its index.
TEST_F(ServiceBodies, BodiesIndexedByAnEarlierVersionAreIndexedAgainOnce) {
    const std::string html = "From: Ann <ann@example.com>\r\nSubject: List\r\nContent-Type: text/html\r\n\r\n"
                             "<ul><li>alpha<li>bravo</ul>Fr&ouml;sche\r\n";
    std::vector<MessageSummary> messages;
    for (std::uint32_t uid = 1; uid <= 60; ++uid) {
        messages.push_back(insert(FolderRole::inbox, uid, {.messageID = "r" + std::to_string(uid) + "@x"}));
        store->saveBody(messages.back().id, html);
        // As an earlier version left it.
        store->applyIndex(messages.back().id, {"alphabravo Fr&ouml;sche", "alphabravo Fr&ouml;sche", false, {}});
    }
    shell("UPDATE messages SET index_version = 0");
    std::filesystem::remove(store->rawURL("A", messages[6].folderID, 7));
    // The old index holds "alphabravo" as a single word, so a search for "bravo" finds nothing
    // yet. This makes the 59 hits below proof of new indexing.
    ASSERT_TRUE(store->search("bravo", 100).empty());

    startAndIndexOlderBodies();
    EXPECT_TRUE(store->messagesIndexedBefore(std::numeric_limits<std::int64_t>::max(), 100).empty());
    EXPECT_EQ(store->search("bravo", 100).size(), 59u);
    EXPECT_EQ(store->search("Fr\u00f6sche", 100).size(), 59u);
    // The snippet is rewritten along with the search text: list items are parted by a space and
    // the entity becomes a letter. UID 7 has no file to read again and keeps its old snippet.
    EXPECT_EQ(shell("SELECT count(*) FROM messages WHERE snippet = 'alpha bravo Fr\u00f6sche'"), "59");
    EXPECT_EQ(shell("SELECT snippet FROM messages WHERE uid = 7"), "alphabravo Fr&ouml;sche");
}

}  // namespace
}  // namespace nimbra

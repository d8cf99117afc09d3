// Mail is never hidden: an emptied inbox still announces the next arrival, and a server
// that names no UIDVALIDITY changes nothing.
#include "SyncFixture.h"

using namespace nimbra;
using namespace nimbra::testing;
using namespace std::chrono_literals;

namespace {

class SessionRecovery : public SyncFixture {
protected:
    bool seenOnServer(const std::string& subject) {
        auto check = imap();
        check->select("INBOX");
        const auto uids = check->search(IMAPSearch::allOf({IMAPSearch::subject(subject), IMAPSearch::seen()}));
        return !uids.empty();
    }
};

TEST_F(SessionRecovery, AnEmptiedInboxKeepsItsWatermarksAndAnnouncesTheNextArrival) {
    save("INBOX", "first");
    save("INBOX", "second");
    startSession();
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(eventually([&] { return session->pushActive(); }));
    const Folder before = *folder(FolderRole::inbox);

    server->doveadm("expunge -u " + user + " mailbox INBOX all");
    ASSERT_TRUE(eventually([&] { return inboxMessages().empty(); }, 20s));
    const Folder emptied = *folder(FolderRole::inbox);
    EXPECT_EQ(emptied.uidValidity, before.uidValidity);
    EXPECT_EQ(emptied.highestUID, before.highestUID) << "an emptied folder forgot what it had seen";

    save("INBOX", "third");
    ASSERT_TRUE(eventually([&] { return !announcedMail().empty(); }, 20s)) << "the next arrival was not announced";
    EXPECT_EQ(announcedMail().front().subject, "third");
}

TEST_F(SessionRecovery, ASelectWithoutUidValidityChangesNothing) {
    throughProxy(false);
    save("INBOX", "kept-a");
    save("INBOX", "kept-b");
    startSession();
    ASSERT_TRUE(firstCycleDone());
    const Folder known = *folder(FolderRole::inbox);
    ASSERT_NE(known.uidValidity, 0u);
    std::vector<std::int64_t> ids;
    for (const auto& m : inboxMessages()) ids.push_back(m.id);
    std::sort(ids.begin(), ids.end());

    // The server leaves UIDVALIDITY out of its SELECT replies for a while.
    proxy->rewriteServerLines([](const std::string& line) {
        return line.find("[UIDVALIDITY ") != std::string::npos ? std::string() : line;
    });
    const auto messages = inboxMessages();
    const MessageSummary read = *std::find_if(messages.begin(), messages.end(),
                                              [](const MessageSummary& m) { return m.subject == "kept-a"; });
    store->setSeen(true, {read});
    const auto cycles = session->completedCycles();
    session->kick();
    ASSERT_TRUE(eventually([&] { return session->completedCycles() >= cycles + 1; }, 20s));
    session->kick();
    ASSERT_TRUE(eventually([&] { return session->completedCycles() >= cycles + 2; }, 20s));

    EXPECT_EQ(folder(FolderRole::inbox)->uidValidity, known.uidValidity);
    std::vector<std::int64_t> after;
    for (const auto& m : inboxMessages()) after.push_back(m.id);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, ids) << "the folder was read again under a missing UIDVALIDITY";
    EXPECT_TRUE(store->nextOpDelay(account.id)) << "the queued read mark was dropped";
    EXPECT_FALSE(seenOnServer("kept-a")) << "an operation ran on UIDs nobody vouched for";

    proxy->rewriteServerLines(nullptr);
    session->kick();
    ASSERT_TRUE(eventually([&] { return !store->nextOpDelay(account.id) && seenOnServer("kept-a"); }, 20s));
    EXPECT_EQ(folder(FolderRole::inbox)->uidValidity, known.uidValidity);
}

}  // namespace

// Mail is never hidden and an account recovers by itself: an emptied inbox still
// announces the next arrival; a server that names no UIDVALIDITY changes nothing; an
// operation that keeps breaking the connection is given up without holding up the
// account.
#include "SyncFixture.h"
#include "VirtualClock.h"

using namespace nimbra;
using namespace nimbra::testing;
using namespace std::chrono_literals;

namespace {

class SessionRecovery : public SyncFixture {
protected:
    // The store on the test's clock, so queued operations fall due as virtual time passes.
    std::shared_ptr<VirtualClock> virtualStore() {
        auto clock = std::make_shared<VirtualClock>();
        store.reset();
        store = std::make_shared<Store>(dir, clock);
        return clock;
    }
    std::int64_t opAttempts() {
        Database database((dir / "nimbra.sqlite").string());
        std::int64_t attempts = -1;
        database.each("SELECT attempts FROM ops", {}, [&](const DBRow& row) { attempts = row.integer(0); });
        return attempts;
    }
    bool inboxHas(const std::string& subject) {
        const auto messages = inboxMessages();
        return std::any_of(messages.begin(), messages.end(), [&](const MessageSummary& m) { return m.subject == subject; });
    }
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

TEST_F(SessionRecovery, AnOperationThatKeepsBreakingTheConnectionIsGivenUpAndHoldsNothingUp) {
    throughProxy(false);
    save("INBOX", "before");
    auto clock = virtualStore();
    startSession(clock);
    ASSERT_TRUE(firstCycleDone());
    ASSERT_TRUE(eventually([&] { return folder(FolderRole::sent).has_value(); }));

    // The line drops every time the Sent copy is uploaded.
    proxy->cutConnectionsSending(" APPEND ");
    store->enqueueAppend(account.id, folder(FolderRole::sent)->id, store->stageOutgoing(message("sent-copy")));
    save("INBOX", "during");
    session->kick();
    ASSERT_TRUE(eventually([&] { return inboxHas("during"); }, 20s)) << "the failing upload held up the cycle";
    EXPECT_EQ(opAttempts(), 1);
    EXPECT_EQ(session->state(), SyncState::idle());

    for (int attempt = 2; attempt <= 5; ++attempt) {
        clock->advance(31);
        session->kick();
        ASSERT_TRUE(eventually([&] { return opAttempts() == (attempt < 5 ? attempt : -1); }, 20s)) << attempt;
    }
    EXPECT_FALSE(store->nextOpDelay(account.id));
    ASSERT_TRUE(session->lastOperationError());
    EXPECT_FALSE(session->lastOperationError()->empty());
    EXPECT_EQ(status("Sent", "messages"), 0);
}

}  // namespace

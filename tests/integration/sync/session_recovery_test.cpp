// Mail is never hidden: an emptied inbox still announces the next arrival.
#include "SyncFixture.h"

using namespace nimbra;
using namespace nimbra::testing;
using namespace std::chrono_literals;

namespace {

using SessionRecovery = SyncFixture;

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

}  // namespace

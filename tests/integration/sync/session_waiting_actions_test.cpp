// What the user did to rows of a folder that the server then replaced waits for the folder
// to be read again, and then reaches only the messages the user chose: through a
// connection that kept the old folder selected, nothing; into the folder made again, only
// a message that is the same one byte for byte, never one that merely shares its
// Message-ID, size and arrival time. What cannot follow its message is dropped, and the
// user is told.
#include "RenumberedFixture.h"

using namespace nimbra;
using namespace nimbra::testing;

namespace {

// Dovecot's mark of a mailbox's index: the second it was made.
std::string indexID(const std::string& mailDir, const std::string& mailbox) {
    const std::string out = capture("doveadm dump '" + mailDir + "/." + mailbox + "/dovecot.index.log' 2>/dev/null");
    const auto at = out.find("index id = ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

// The sync loop's connection ends a cycle with "Work" selected: the new mail it fetched
// there last. On the server, "Work" is then replaced by another mailbox of that name
// ("Incoming" renamed in, "Work" renamed away), one made in the same second: Dovecot then
// lets a connection that selected the old "Work" go on acting in the one now under its
// name, answering OK, where a fresh SELECT reports the new one's UIDVALIDITY.
TEST_F(RenumberedFolder, ActionsThroughAConnectionThatKeptTheFolderSelectedReachOnlyTheRowsChosen) {
    const std::string mailDir = server->dir() + "/mail/" + user + "/Maildir";
    bool sameSecond = false;
    for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
        if (attempt > 0) server->doveadm("mailbox delete -u " + user + " Work Incoming");
        server->doveadm("mailbox create -u " + user + " Work Incoming");
        sameSecond = !indexID(mailDir, "Work").empty() && indexID(mailDir, "Work") == indexID(mailDir, "Incoming");
    }
    ASSERT_TRUE(sameSecond) << "the two mailboxes were never made in one second";
    for (const std::string subject : {"old invoice", "old lease", "old warranty"})
        saveScan(subject, "The text of " + subject + ".");
    for (const std::string subject : {"new payslip", "new receipt", "new ticket", "new visa"})
        saveScan(subject, "The other text of " + subject + ".", 0, "Incoming");
    startSession(clock);
    ASSERT_TRUE(cycleAfter(0)) << stateText();
    ASSERT_TRUE(settled());
    ASSERT_EQ(subjects(), (std::vector<std::string>{"old invoice", "old lease", "old warranty"})) << seen();

    saveScan("old memo", "Memo for the team.");
    const auto cycles = session->completedCycles();
    session->watch(workFolder()->id);
    ASSERT_TRUE(cycleAfter(cycles) && settled()) << seen();
    ASSERT_TRUE(eventually([&] { return row("old memo").hasBody; })) << "the loop did not fetch the new mail; " << seen();
    const MessageSummary invoice = row("old invoice"), lease = row("old lease"), warranty = row("old warranty");

    server->doveadm("mailbox rename -u " + user + " Work 'Work 2024'");
    server->doveadm("mailbox rename -u " + user + " Incoming Work");
    store->setFlagged(true, {invoice});
    store->move({lease}, FolderRole::archive, 0);
    store->move({warranty}, FolderRole::trash, 0);
    session->kick();

    const std::vector<std::string> fresh = {"new payslip", "new receipt", "new ticket", "new visa"};
    const std::vector<std::string> mailboxes = {"Work", "Work 2024", "Archive", "Trash"};
    ASSERT_TRUE(eventuallyThroughFailures(*clock, [&] { return subjects() == fresh; }))
        << "the folder was not read again; " << seen(mailboxes);
    ASSERT_TRUE(settled()) << seen(mailboxes);
    // Nothing on the server was starred, filed or deleted: the messages the user chose
    // are no longer in "Work", and none other is theirs.
    EXPECT_EQ(serverSubjects("Work"), fresh) << seen(mailboxes);
    EXPECT_EQ(serverSubjects("Work 2024"), (std::vector<std::string>{"old invoice", "old lease", "old memo", "old warranty"}))
        << seen(mailboxes);
    EXPECT_LE(status("Archive", "messages"), 0) << seen(mailboxes);  // -1: never made
    EXPECT_EQ(status("Trash", "messages"), 0) << seen(mailboxes);
    EXPECT_TRUE(session->lastOperationError()) << "the user was not told; " << seen(mailboxes);
}

// The folder is made again with one message restored byte for byte and one that shares
// the Message-ID, size and arrival time of another old message but not its text. An
// archive of both, queued while the folder was away, files the restored message only.
TEST_F(RenumberedFolder, AWaitingActionFollowsOnlyTheSameMessage) {
    const Date arrival{1'751'360'000};
    const Date later{1'751'370'000};
    const std::string lease = scan("lease", "Lease for the office.");
    const std::string march = scan("invoice", "Invoice for March.");
    const std::string april = scan("invoice", "Invoice for April.");  // as long as March's
    ASSERT_EQ(march.size(), april.size());
    auto fill = [&](const std::vector<std::pair<std::string, Date>>& messages) {
        auto c = imap();
        for (const auto& [bytes, date] : messages) c->append("Work", {}, bytes, date);
    };
    server->doveadm("mailbox create -u " + user + " Work");
    fill({{lease, arrival}, {march, later}});
    startSession(clock);
    ASSERT_TRUE(cycleAfter(0)) << stateText();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(eventually([&] { return row("lease").hasBody && row("invoice").hasBody; })) << seen();
    const MessageSummary oldLease = row("lease"), oldInvoice = row("invoice");

    server->doveadm("mailbox delete -u " + user + " Work");
    server->doveadm("mailbox create -u " + user + " Work");
    fill({{april, later}, {lease, arrival}});
    store->move({oldLease, oldInvoice}, FolderRole::archive, 0);
    session->kick();

    ASSERT_TRUE(eventuallyThroughFailures(*clock, [&] {
        return subjects() == std::vector<std::string>{"invoice"} && settled() && !session->olderMailRunning();
    })) << seen();
    EXPECT_EQ(serverSubjects("Archive"), std::vector<std::string>{"lease"}) << seen();
    EXPECT_EQ(serverSubjects("Work"), std::vector<std::string>{"invoice"}) << seen();
    EXPECT_NE(session->fetchBody(row("invoice")).find("Invoice for April."), std::string::npos);
    ASSERT_TRUE(session->lastOperationError()) << "the user was not told of the archive dropped; " << seen();
    EXPECT_NE(session->lastOperationError()->find("Archive"), std::string::npos) << *session->lastOperationError();
}

}  // namespace

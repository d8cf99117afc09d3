// A folder the app holds rows of is numbered anew on the server: deleted and made again
// with other mail (a new UIDVALIDITY), or made again under its old UIDVALIDITY with its
// UIDs starting over. Whatever the user does with an old row before the folder is read
// again reaches only that row's own message: no other message's body is shown or stored
// for it, and no other message is starred, moved or deleted. A server that only reports a
// wrong UIDNEXT keeps its rows.
#include "RenumberedFixture.h"
#include "imap/MailboxRenumbered.h"

using namespace nimbra;
using namespace nimbra::testing;

namespace {

TEST_F(RenumberedFolder, OldRowsActOnlyOnTheirOwnMessages) {
    ASSERT_NO_FATAL_FAILURE(syncWork({{"old contract", "The signed contract.", 130000},
                                      {"old invoice", "Invoice for March."},
                                      {"old lease", "Lease for the office."},
                                      {"old warranty", "Warranty of the printer."}}));
    ASSERT_EQ(subjects(), (std::vector<std::string>{"old contract", "old invoice", "old lease", "old warranty"}));
    const MessageSummary contract = row("old contract"), invoice = row("old invoice"), lease = row("old lease"),
                         warranty = row("old warranty");
    ASSERT_FALSE(contract.hasBody);
    const std::uint32_t before = workFolder()->uidValidity;

    // The folder is deleted and made again with other scans, under the same UIDs 1 to 4.
    makeWorkAgain({{"new payslip", "Payslip for April, net."},
                   {"new receipt", "Receipt for the lunch."},
                   {"new ticket", "Ticket to Berlin."},
                   {"new visa", "Visa application."}});
    ASSERT_NE(serverUIDValidity("Work"), before);

    // Before the app reads the folder again, the user stars one old row, files one, deletes
    // one and opens the last.
    store->setFlagged(true, {invoice});
    store->move({lease}, FolderRole::archive, 0);
    store->move({warranty}, FolderRole::trash, 0);
    try {
        const std::string body = session->fetchBody(contract);
        ADD_FAILURE() << "the old row showed a body: " << body.substr(0, 400);
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()), MailboxRenumbered().what());
    }

    // Opening it had the folder read again first.
    ASSERT_TRUE(eventuallyThroughFailures(*clock, [&] {
        return subjects() == std::vector<std::string>{"new payslip", "new receipt", "new ticket", "new visa"};
    })) << "the folder's new mail is not what the app lists; " << seen();
    ASSERT_TRUE(settled()) << seen();
    // Nothing on the server was filed, starred or deleted: the user's messages are gone.
    EXPECT_EQ(serverSubjects("Work"),
              (std::vector<std::string>{"new payslip", "new receipt", "new ticket", "new visa"})) << seen();
    EXPECT_LE(status("Archive", "messages"), 0) << "another message was filed; " << seen();  // -1: never made
    EXPECT_LE(status("Trash", "messages"), 0) << "another message was deleted; " << seen();
    for (const MessageSummary& m : work()) {
        EXPECT_FALSE(m.flagged) << m.subject;
        // Each row shows its own text, or none yet.
        if (const auto raw = store->rawMessage(m)) {
            EXPECT_NE(raw->find("Subject: " + m.subject), std::string::npos);
        }
    }
    // Nothing of the new scans was stored for the old rows.
    EXPECT_FALSE(store->rawMessage(contract));
    try {
        session->fetchBody(contract);
        ADD_FAILURE() << "a body for a message the server no longer has";
    } catch (const MailError& e) {
        EXPECT_EQ(std::string(e.what()), "This message is no longer on the server.");
    }
    // The new rows read their own mail.
    const std::string visa = session->fetchBody(row("new visa"));
    EXPECT_NE(visa.find("Visa application."), std::string::npos);
}

// The reader's connection keeps the folder it last read selected. Once the folder is read
// again under a new numbering, that selection is from before the change: the reader looks
// at the folder afresh instead of taking it for renumbered at every message it opens.
TEST_F(RenumberedFolder, TheReaderReadsTheNewNumberingWithTheFolderSelectedFromBefore) {
    ASSERT_NO_FATAL_FAILURE(syncWork({{"old contract", "The signed contract.", 130000}}));
    EXPECT_NE(session->fetchBody(row("old contract")).find("The signed contract."), std::string::npos);

    makeWorkAgain({{"new contract", "The amended contract.", 130000}});
    ASSERT_TRUE(syncAgain()) << seen();
    ASSERT_EQ(subjects(), (std::vector<std::string>{"new contract"}));

    const MessageSummary fresh = row("new contract");
    ASSERT_FALSE(fresh.hasBody);  // only the reader asks for it
    try {
        const std::string body = session->fetchBody(fresh);
        EXPECT_NE(body.find("The amended contract."), std::string::npos) << body.substr(0, 400);
    } catch (const MailError& e) {
        ADD_FAILURE() << "the new message did not open: " << e.what();
    }
}

// A server that makes a folder again under its old UIDVALIDITY gives its UIDs again: its
// UIDNEXT falls to or below UIDs the app holds, and those UIDs name other messages now.
// The folder is read as renumbered.
TEST_F(RenumberedFolder, UIDsGivenAgainUnderTheOldUIDValidityAreANewNumbering) {
    ASSERT_NO_FATAL_FAILURE(syncWork({{"old invoice", "Invoice for March."},
                                      {"old lease", "Lease for the office."},
                                      {"old warranty", "Warranty of the printer."}}));
    ASSERT_EQ(subjects(), (std::vector<std::string>{"old invoice", "old lease", "old warranty"}));
    const std::uint32_t validity = workFolder()->uidValidity;

    makeWorkAgain({{"new payslip", "Payslip for April."}, {"new receipt", "Receipt for the lunch."}}, validity);
    ASSERT_EQ(serverUIDValidity("Work"), validity);

    ASSERT_TRUE(syncAgain()) << seen();
    EXPECT_EQ(subjects(), (std::vector<std::string>{"new payslip", "new receipt"}))
        << "old rows stayed under UIDs that name other messages now; " << seen();
    EXPECT_EQ(workFolder()->uidValidity, validity);
    const std::string receipt = session->fetchBody(row("new receipt"));
    EXPECT_NE(receipt.find("Receipt for the lunch."), std::string::npos);
}

// A UIDNEXT at or below the app's UIDs while every one of them still names its message
// is the server's wrong count, not a new numbering: nothing is read again.
TEST_F(RenumberedFolder, AWrongUIDNextAloneKeepsTheRows) {
    throughProxy(false);
    ASSERT_NO_FATAL_FAILURE(syncWork({{"invoice", "Invoice for March."}, {"lease", "Lease for the office."}}));
    std::vector<std::int64_t> ids;
    for (const auto& m : work()) ids.push_back(m.id);
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids.size(), 2u);

    proxy->rewriteServerLines([](std::string line) {
        const auto at = line.find("[UIDNEXT ");
        if (at != std::string::npos) line.replace(at, line.find(']', at) - at, "[UIDNEXT 1");
        return line;
    });
    for (int pass = 0; pass < 2; ++pass) {
        const auto cycles = session->completedCycles();
        session->kick();
        ASSERT_TRUE(cycleAfter(cycles)) << stateText();
    }
    std::vector<std::int64_t> after;
    for (const auto& m : work()) after.push_back(m.id);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, ids) << "the rows were read again for a wrong UIDNEXT";
}

// A folder made again under its old UIDVALIDITY with as many messages as before or more:
// the server's UIDNEXT lies above every UID the app holds, so nothing but the messages
// themselves tell that the UIDs name other mail now. Whether the user opens an old row,
// acts on old rows, or only waits for the next sync, no other message is shown, stored,
// starred or filed for an old row, and the folder is read again whole.
enum class MeanWhile { opensAnOldRow, actsOnOldRows, waits };

class UIDsGivenAgain : public RenumberedFolder, public ::testing::WithParamInterface<MeanWhile> {};

TEST_P(UIDsGivenAgain, ReadsTheFolderAgainAndActsOnNoOtherMessage) {
    ASSERT_NO_FATAL_FAILURE(syncWork({{"old contract", "The signed contract.", 130000},
                                      {"old invoice", "Invoice for March."},
                                      {"old lease", "Lease for the office."}}));
    const MessageSummary contract = row("old contract"), invoice = row("old invoice"), lease = row("old lease");
    ASSERT_FALSE(contract.hasBody);
    const std::uint32_t validity = workFolder()->uidValidity;

    const std::vector<std::string> fresh = {"new payslip", "new receipt", "new ticket", "new visa", "new warranty"};
    makeWorkAgain({{"new payslip", "Payslip for April, net."},
                   {"new receipt", "Receipt for the lunch."},
                   {"new ticket", "Ticket to Berlin."},
                   {"new visa", "Visa application."},
                   {"new warranty", "Warranty of the printer."}},
                  validity);
    ASSERT_EQ(serverUIDValidity("Work"), validity);

    switch (GetParam()) {
        case MeanWhile::opensAnOldRow:
            try {
                const std::string body = session->fetchBody(contract);
                ADD_FAILURE() << "the old row showed another message: " << body.substr(0, 400);
            } catch (const MailError& e) {
                EXPECT_EQ(std::string(e.what()), MailboxRenumbered().what());
            }
            EXPECT_FALSE(store->rawMessage(contract)) << "another message was stored for the old row";
            break;
        case MeanWhile::actsOnOldRows:
            store->setFlagged(true, {invoice});
            store->move({lease}, FolderRole::archive, 0);
            store->move({contract}, FolderRole::trash, 0);
            session->kick();
            break;
        case MeanWhile::waits:
            session->kick();
            break;
    }

    ASSERT_TRUE(eventuallyThroughFailures(*clock, [&] {
        auto listed = subjects();
        return listed == fresh;
    })) << "the folder was not read again whole; " << seen();
    ASSERT_TRUE(settled()) << seen();
    EXPECT_EQ(serverSubjects("Work"), fresh) << "a new message was starred, filed or deleted; " << seen();
    EXPECT_LE(status("Archive", "messages"), 0) << seen();  // -1: never made
    EXPECT_LE(status("Trash", "messages"), 0) << seen();
    for (const MessageSummary& m : work()) {
        EXPECT_FALSE(m.flagged) << m.subject;
        if (const auto raw = store->rawMessage(m)) {
            EXPECT_NE(raw->find("Subject: " + m.subject), std::string::npos);
        }
    }
    if (GetParam() == MeanWhile::actsOnOldRows) {
        EXPECT_TRUE(session->lastOperationError()) << "the user was not told the actions were dropped";
    }
    const std::string payslip = session->fetchBody(row("new payslip"));
    EXPECT_NE(payslip.find("Payslip for April, net."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(RenumberedFolder, UIDsGivenAgain,
                         ::testing::Values(MeanWhile::opensAnOldRow, MeanWhile::actsOnOldRows, MeanWhile::waits),
                         [](const auto& info) {
                             switch (info.param) {
                                 case MeanWhile::opensAnOldRow: return std::string("OpensAnOldRow");
                                 case MeanWhile::actsOnOldRows: return std::string("ActsOnOldRows");
                                 case MeanWhile::waits: return std::string("Waits");
                             }
                             return std::string();
                         });

}  // namespace

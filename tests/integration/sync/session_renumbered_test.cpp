// A folder the app holds rows of is numbered anew on the server: deleted and made again
// with other mail (a new UIDVALIDITY), or made again under its old UIDVALIDITY with its
// UIDs starting over. Whatever the user does with an old row before the folder is read
// again reaches only that row's own message: no other message's body is shown or stored
// for it, and no other message is starred, moved or deleted. A server that only reports a
// wrong UIDNEXT keeps its rows.
#include <algorithm>

#include "SyncFixture.h"
#include "VirtualClock.h"
#include "imap/MailboxRenumbered.h"

using namespace nimbra;
using namespace nimbra::testing;

namespace {

class RenumberedFolder : public SyncFixture {
protected:
    // Every message here shares one Message-ID, as an office scanner's mail does: only
    // its text tells one from another.
    std::string scan(const std::string& subject, const std::string& text, std::size_t lines = 0) const {
        std::string m = "From: Scanner <scanner@office.example>\r\nTo: " + account.email + "\r\nSubject: " + subject +
                        "\r\nDate: Tue, 1 Jul 2025 10:52:37 +0200\r\nMessage-ID: <scan@office.example>\r\n"
                        "Content-Type: text/plain; charset=utf-8\r\n\r\n" + text + "\r\n";
        // Above the size the sync downloads ahead: only the reader asks for its body.
        for (std::size_t i = 0; i < lines; ++i) m += "page " + std::to_string(i) + " of the scanned document\r\n";
        return m;
    }
    void saveScan(const std::string& subject, const std::string& text, std::size_t lines = 0) const {
        server->doveadm("save -u " + user + " -m Work", scan(subject, text, lines));
    }
    std::vector<MessageSummary> work() { return messagesIn(FolderRole::other); }
    MessageSummary row(const std::string& subject) {
        const auto rows = work();
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const MessageSummary& m) { return m.subject == subject; });
        EXPECT_NE(found, rows.end()) << subject;
        return found == rows.end() ? MessageSummary{} : *found;
    }
    std::vector<std::string> subjects() {
        std::vector<std::string> out;
        for (const auto& m : work()) out.push_back(m.subject);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The server's messages of a mailbox that match a search.
    std::size_t onServer(const std::string& mailbox, const IMAPSearch& criteria) {
        auto check = imap();
        check->select(mailbox);
        return check->search(criteria).size();
    }
    // Settled: the loop rests with nothing queued and no older mail to fetch.
    bool settled() {
        return eventually([&] {
            return session->loopWaiting() && !session->olderMailRunning() && !session->olderMailPending() &&
                   !store->nextOpDelay(account.id);
        });
    }
    std::uint32_t serverUIDValidity(const std::string& mailbox) {
        auto check = imap();
        return check->select(mailbox).uidValidity;
    }
    struct Scan {
        std::string subject, text;
        std::size_t lines = 0;
    };
    // "Work" made with these scans and synced. The loop runs on virtual time: once it
    // rests, nothing but a kick starts a cycle (or, after a failed cycle, the pause the
    // waits below let pass).
    void syncWork(const std::vector<Scan>& scans) {
        server->doveadm("mailbox create -u " + user + " Work");
        for (const Scan& scan : scans) saveScan(scan.subject, scan.text, scan.lines);
        startSession(clock);
        ASSERT_TRUE(cycleAfter(0)) << stateText();
        ASSERT_TRUE(settled());
    }
    // A cycle completed after `cycles` had.
    bool cycleAfter(std::uint64_t cycles) {
        return eventuallyThroughFailures(*clock, [&] { return session->completedCycles() > cycles; });
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
};

TEST_F(RenumberedFolder, OldRowsActOnlyOnTheirOwnMessages) {
    ASSERT_NO_FATAL_FAILURE(syncWork({{"old contract", "The signed contract.", 130000},
                                      {"old invoice", "Invoice for March."},
                                      {"old lease", "Lease for the office."},
                                      {"old warranty", "Warranty of the printer."}}));
    ASSERT_EQ(subjects(), (std::vector<std::string>{"old contract", "old invoice", "old lease", "old warranty"}));
    const MessageSummary contract = row("old contract"), invoice = row("old invoice"), lease = row("old lease"),
                         warranty = row("old warranty");
    ASSERT_FALSE(contract.hasBody);
    const std::uint32_t before = folder(FolderRole::other)->uidValidity;

    // The folder is deleted and made again with other scans, under the same UIDs 1 to 4.
    server->doveadm("mailbox delete -u " + user + " Work");
    server->doveadm("mailbox create -u " + user + " Work");
    saveScan("new payslip", "Payslip for April, net.");
    saveScan("new receipt", "Receipt for the lunch.");
    saveScan("new ticket", "Ticket to Berlin.");
    saveScan("new visa", "Visa application.");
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
    })) << "the folder was not read again; the account: " << stateText();
    ASSERT_TRUE(settled());
    EXPECT_EQ(onServer("Work", IMAPSearch::all()), 4u);
    EXPECT_EQ(onServer("Work", IMAPSearch::flagged()), 0u) << "another message was starred";
    EXPECT_LE(status("Archive", "messages"), 0) << "another message was filed";  // -1: never made
    EXPECT_LE(status("Trash", "messages"), 0) << "another message was deleted";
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

    server->doveadm("mailbox delete -u " + user + " Work");
    server->doveadm("mailbox create -u " + user + " Work");
    saveScan("new contract", "The amended contract.", 130000);
    const auto cycles = session->completedCycles();
    session->kick();
    ASSERT_TRUE(cycleAfter(cycles)) << stateText();
    ASSERT_TRUE(settled());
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
    const std::uint32_t validity = folder(FolderRole::other)->uidValidity;

    server->doveadm("mailbox delete -u " + user + " Work");
    server->doveadm("mailbox create -u " + user + " Work");
    server->doveadm("mailbox update -u " + user + " --uid-validity " + std::to_string(validity) + " Work");
    saveScan("new payslip", "Payslip for April.");
    saveScan("new receipt", "Receipt for the lunch.");
    ASSERT_EQ(serverUIDValidity("Work"), validity);

    const auto cycles = session->completedCycles();
    session->kick();
    ASSERT_TRUE(cycleAfter(cycles)) << stateText();
    ASSERT_TRUE(settled());
    EXPECT_EQ(subjects(), (std::vector<std::string>{"new payslip", "new receipt"}))
        << "old rows stayed under UIDs that name other messages now";
    EXPECT_EQ(folder(FolderRole::other)->uidValidity, validity);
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

}  // namespace

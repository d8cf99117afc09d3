#pragma once
// A folder "Work" the app holds rows of, and the means to number it anew on the server
// under a running session: its rows, what the server holds in each mailbox, and a
// description of both for a failing wait.
#include <algorithm>
#include <optional>

#include "SyncFixture.h"
#include "VirtualClock.h"
#include "mime/Headers.h"

namespace nimbra::testing {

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
    void saveScan(const std::string& subject, const std::string& text, std::size_t lines = 0,
                  const std::string& mailbox = "Work") const {
        server->doveadm("save -u " + user + " -m " + quoted(mailbox), scan(subject, text, lines));
    }
    static std::string quoted(const std::string& mailbox) { return "'" + mailbox + "'"; }
    // The app's folder "Work" and its rows.
    std::optional<Folder> workFolder() {
        for (const Folder& f : store->folders(account.id))
            if (f.path == "Work") return f;
        return std::nullopt;
    }
    std::vector<MessageSummary> work() {
        const auto folder = workFolder();
        auto rows = messagesIn(FolderRole::other);
        std::erase_if(rows, [&](const MessageSummary& m) { return !folder || m.folderID != folder->id; });
        return rows;
    }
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
    // What the server holds in a mailbox: each message's subject, with " *" when it is
    // starred; none when there is no such mailbox.
    std::optional<std::vector<std::string>> serverSubjects(const std::string& mailbox) {
        auto check = imap();
        try {
            check->select(mailbox);
        } catch (const MailError&) {
            return std::nullopt;
        }
        std::vector<std::string> out;
        for (const IMAPFetched& f : check->fetchHeadersUIDs(check->search(IMAPSearch::all()))) {
            std::string subject = f.header ? MIMEHeaders(*f.header).decoded("Subject").value_or("") : "";
            const auto& flags = f.flags.value_or(std::vector<std::string>{});
            if (std::find(flags.begin(), flags.end(), "\\Flagged") != flags.end()) subject += " *";
            out.push_back(subject);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The rows, the server's mailboxes and the account's state, for a failing wait.
    std::string seen(const std::vector<std::string>& mailboxes = {"Work", "Archive", "Trash"}) {
        std::string out = "rows of Work:";
        for (const auto& m : work()) out += " [" + m.subject + (m.flagged ? " *" : "") + "]";
        for (const std::string& mailbox : mailboxes) {
            out += "; on the server, " + mailbox + ":";
            const auto held = serverSubjects(mailbox);
            if (!held) out += " (none)";
            else for (const auto& s : *held) out += " [" + s + "]";
        }
        out += "; account: " + stateText();
        if (const auto error = session->lastOperationError()) out += "; told: " + *error;
        return out;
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
    // "Work" made again with these scans: deleted and created, under a new UIDVALIDITY or,
    // with `validity`, under that one.
    void makeWorkAgain(const std::vector<Scan>& scans, std::optional<std::uint32_t> validity = std::nullopt) {
        server->doveadm("mailbox delete -u " + user + " Work");
        server->doveadm("mailbox create -u " + user + " Work");
        if (validity)
            server->doveadm("mailbox update -u " + user + " --uid-validity " + std::to_string(*validity) + " Work");
        for (const Scan& scan : scans) saveScan(scan.subject, scan.text, scan.lines);
    }
    // A cycle completed after `cycles` had.
    bool cycleAfter(std::uint64_t cycles) {
        return eventuallyThroughFailures(*clock, [&] { return session->completedCycles() > cycles; });
    }
    // The loop kicked, a cycle completed, and the account settled.
    bool syncAgain() {
        const auto cycles = session->completedCycles();
        session->kick();
        return cycleAfter(cycles) && settled();
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
};

}  // namespace nimbra::testing

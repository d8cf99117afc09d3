// Search finds every message the server has: a word only in the body of an old archived
// message is found through the server's search while the older mail is still on its way,
// and from the local index once the background download has brought the bodies; that
// download resumes after a restart where it stopped.
#include <condition_variable>
#include <mutex>
#include <set>

#include "CommandGate.h"
#include "SyncFixture.h"
#include "imap/IMAPText.h"

using namespace nimbra;
using namespace nimbra::testing;
using namespace std::chrono_literals;

namespace {

// The UIDs of a body fetch ("UID FETCH 3:5,9 (UID BODY.PEEK[])"); none for other lines.
std::vector<std::uint32_t> bodyFetchUIDs(const std::string& command) {
    const std::string head = "UID FETCH ";
    if (!command.starts_with(head) || command.find("BODY.PEEK[])") == std::string::npos) return {};
    const std::string set = command.substr(head.size(), command.find(' ', head.size()) - head.size());
    std::vector<std::uint32_t> uids;
    for (const UIDSpan& span : IMAPText::readUIDSet(set))
        for (std::uint32_t uid = span.lower; uid <= span.upper; ++uid) uids.push_back(uid);
    return uids;
}

class SearchSync : public SyncFixture {
protected:
    // The account goes through a gate that shows the test each command and may hold the
    // ones `hold` names while `holding` is set.
    void throughGate(std::function<bool(const std::string& mailbox, const std::string& command)> hold) {
        gate = std::make_unique<CommandGate>(server->starttlsPort(), [this, hold](int connection, const std::string& line) {
            const std::string command = line.substr(line.find(' ') + 1);
            std::unique_lock lock(gateMutex);
            lines.push_back(line);
            if (command.starts_with("SELECT ")) selected[connection] = command.substr(7);
            if (hold(selected[connection], command)) {
                ++held;
                gateChanged.notify_all();
                gateChanged.wait_for(lock, hangGuard, [&] { return !holding; });
            }
        });
        account.server.imapPort = gate->port();
        account.server.imapSecurity = TransportSecurity::none;  // a plain relay on this machine
        store->save(account);
    }
    void release() {
        {
            std::lock_guard lock(gateMutex);
            holding = false;
        }
        gateChanged.notify_all();
    }
    void TearDown() override {
        if (session) session->stop();  // before the relay goes
        release();
        SyncFixture::TearDown();
        gate.reset();
    }
    std::vector<MessageSummary> archived() {
        std::vector<MessageSummary> out;
        for (const ThreadSummary& t :
             store->threads(MailboxScope::role(FolderRole::archive, account.id), std::nullopt, 10000))
            for (const MessageSummary& m : store->allCopies(account.id, t.threadKey)) out.push_back(m);
        return out;
    }

    std::unique_ptr<CommandGate> gate;
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool holding = true;
    int held = 0;
    std::vector<std::string> lines;
    std::map<int, std::string> selected;
    std::set<std::uint32_t> asked;  // archived bodies asked for
    int pages = 0;                  // body fetches in the archive
};

}  // namespace

TEST_F(SearchSync, AnOldArchivedBodyIsFoundOnTheServerThenFromTheLocalIndex) {
    server->doveadm("mailbox create -u " + user + " Archive");
    // UID 1 of a 600-message archive: far below the newest messages the first sync takes.
    server->doveadm("save -u " + user + " -m Archive",
                    "From: Chef <chef@example.com>\r\nTo: " + account.email +
                        "\r\nSubject: Dinner plans\r\nDate: Mon, 3 Mar 2014 19:00:00 +0000\r\n"
                        "Message-ID: <dinner." + user + "@example.com>\r\n"
                        "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                        "Bring an aubergine for the chef's cr\u00e8me br\u00fbl\u00e9e, please.\r\n");
    fill("Archive", 599);
    // The older-mail download waits in the archive (older headers, bodies) until released.
    throughGate([](const std::string& mailbox, const std::string& command) {
        return mailbox.starts_with("\"Archive\"") &&
               ((command.starts_with("FETCH 1:") && command.find("HEADER") != std::string::npos) ||
                !bodyFetchUIDs(command).empty());
    });

    startSession();
    ASSERT_TRUE(firstCycleDone());
    const auto archive = folder(FolderRole::archive);
    ASSERT_TRUE(archive);
    // Quotes the search drops, a quote inside a word, and a word that is not ASCII.
    const std::string text = "\"br\u00fbl\u00e9e\" chef's";
    EXPECT_TRUE(store->search(text, 20).empty()) << "the body cannot be in the local index yet";
    EXPECT_FALSE(session->searchIsComplete());

    const ServerHits hits = session->searchServer(text);
    EXPECT_TRUE(hits.complete);
    ASSERT_EQ(hits.messageIDs.size(), 1u);
    const auto found = store->search(text, 20, hits.messageIDs);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().subject, "Dinner plans");
    {
        // The words went out as IMAP strings: the UTF-8 one as a literal under CHARSET
        // UTF-8, the other quoted with its apostrophe inside.
        std::lock_guard lock(gateMutex);
        std::string sent;
        for (const std::string& line : lines)
            if (!sent.empty() || line.find("UID SEARCH") != std::string::npos) sent += line + "\n";
        EXPECT_NE(sent.find("UID SEARCH CHARSET UTF-8 TEXT {8"), std::string::npos) << sent;
        EXPECT_NE(sent.find("br\u00fbl\u00e9e TEXT \"chef's\""), std::string::npos) << sent;
    }

    release();
    ASSERT_TRUE(eventually([&] { return session->searchIsComplete(); }));
    EXPECT_EQ(store->knownUIDs(archive->id, 0).size(), 600u);
    const auto local = store->search(text, 20);
    ASSERT_EQ(local.size(), 1u) << "the background download did not bring the old body";
    EXPECT_EQ(local.front().subject, "Dinner plans");
    for (const MessageSummary& m : archived()) EXPECT_TRUE(m.hasBody) << m.subject;
    EXPECT_TRUE(session->searchServer(text).messageIDs.empty()) << "a complete account asks no server";
}

TEST_F(SearchSync, TheBodyDownloadResumesAfterARestart) {
    server->doveadm("mailbox create -u " + user + " Archive");
    fill("Archive", 300);
    // Two pages of archived bodies pass; the third is held, and the session stopped.
    throughGate([this](const std::string& mailbox, const std::string& command) {
        const auto uids = bodyFetchUIDs(command);
        if (!mailbox.starts_with("\"Archive\"") || uids.empty()) return false;
        for (std::uint32_t uid : uids) EXPECT_TRUE(asked.insert(uid).second) << "asked again for " << uid;
        return ++pages > 2 && holding;
    });

    startSession();
    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard lock(gateMutex);
            return held > 0;
        }));
    session->stop();
    session.reset();
    std::set<std::uint32_t> before;
    for (const MessageSummary& m : archived())
        if (m.hasBody) before.insert(m.uid);
    EXPECT_GE(before.size(), 40u);
    EXPECT_LT(before.size(), 300u);

    // The held page never arrived: it is asked for again, and nothing stored before is.
    {
        std::lock_guard lock(gateMutex);
        for (auto it = asked.begin(); it != asked.end();) it = before.count(*it) ? std::next(it) : asked.erase(it);
    }
    release();
    startSession();
    ASSERT_TRUE(eventually([&] { return session->searchIsComplete(); }));
    const auto all = archived();
    EXPECT_EQ(all.size(), 300u);
    for (const MessageSummary& m : all) EXPECT_TRUE(m.hasBody) << m.subject;
}

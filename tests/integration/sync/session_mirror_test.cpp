// tandor-sync keeps an exact copy of a Dovecot account through the days that used to lose
// mail: a first sync cut short before more mail arrives, more new mail than the flag
// window between two syncs, another device moving the inbox away, a network outage with
// an action queued, and a renumbered mailbox with actions queued. After each, every
// folder holds as many messages and unread messages as the server's.
#include <functional>
#include <sstream>

#include "SyncFixture.h"
#include "platform/Json.h"

using namespace nimbra;
using namespace nimbra::testing;
using namespace std::chrono_literals;

namespace {

class Mirror;

struct MirrorScenario {
    const char* name;
    // Brings server and store to the moment before the final sync.
    std::function<void(Mirror&)> before;
    // Further checks after the final sync.
    std::function<void(Mirror&)> after = [](Mirror&) {};
};

class Mirror : public SyncFixture, public ::testing::WithParamInterface<MirrorScenario> {
public:
    // What the scenarios drive.
    using SyncFixture::account;
    using SyncFixture::dir;
    using SyncFixture::fill;
    using SyncFixture::firstCycleDone;
    using SyncFixture::inboxMessages;
    using SyncFixture::proxy;
    using SyncFixture::save;
    using SyncFixture::server;
    using SyncFixture::session;
    using SyncFixture::startSession;
    using SyncFixture::status;
    using SyncFixture::store;
    using SyncFixture::throughProxy;
    using SyncFixture::user;

    // One run of the tool on the test's store, as a user would start it; its summary by folder.
    std::map<std::string, json::Json> toolSync() {
        store->setSetting("tandor-sync.ca-file." + account.id, server->caFile());
        const std::string out = capture("env -u NIMBRA_SYNC_LOG TANDOR_PASSWORD=" + DovecotServer::password() + " " + TANDOR_SYNC_TOOL +
                                        " --data-dir " + dir.string() + " sync --timeout 240 2>&1");
        std::map<std::string, json::Json> byFolder;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line.front() != '{') {
                ADD_FAILURE() << "tandor-sync: " << line;
                continue;
            }
            auto j = json::Json::parse(line);
            byFolder[j.at("folder").get<std::string>()] = j;
        }
        return byFolder;
    }

    std::vector<std::string> serverMailboxes() const {
        std::vector<std::string> names;
        std::istringstream lines(capture(DovecotServer::script() + " doveadm " + server->dir() + " mailbox list -u " +
                                         user + " 2>/dev/null"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) names.push_back(line);
        return names;
    }

    void expectMirror(const std::map<std::string, json::Json>& summary) {
        const auto mailboxes = serverMailboxes();
        ASSERT_FALSE(mailboxes.empty());
        for (const std::string& mailbox : mailboxes) {
            SCOPED_TRACE(mailbox);
            auto it = summary.find(mailbox);
            ASSERT_NE(it, summary.end()) << "the folder was not synced";
            EXPECT_EQ(it->second.at("messages").get<std::int64_t>(), status(mailbox, "messages"));
            EXPECT_EQ(it->second.at("unread").get<std::int64_t>(), status(mailbox, "unseen"));
        }
    }

    std::optional<Folder> inbox() { return folder(FolderRole::inbox); }

    std::map<std::string, json::Json> summary;
};

TEST_P(Mirror, TheToolMirrorsTheServer) {
    GetParam().before(*this);
    session.reset();
    summary = toolSync();
    expectMirror(summary);
    GetParam().after(*this);
}

const MirrorScenario scenarios[] = {
    {"InterruptedFirstSyncThenNewMail",
     [](Mirror& t) {
         // Cut short right after the first sync recorded where its window begins, while
         // the rest of the window is still on its way: the server's bytes crawl.
         t.throughProxy();
         t.fill("INBOX", 3000, 3);
         t.proxy->pace(20ms);
         t.startSession();
         ASSERT_TRUE(eventually([&] {
             auto f = t.inbox();
             return f && f->lowestUID > 0 && f->highestUID == 0;
         }));
         t.proxy->hold(true);
         t.session->stop();
         t.proxy->hold(false);
         t.proxy->pace(0ms);
         auto cut = t.inbox();
         ASSERT_EQ(cut->highestUID, 0u) << "the first sync finished before it was cut short";
         t.fill("INBOX", 200);
     },
     [](Mirror& t) {
         EXPECT_EQ(t.summary["INBOX"].at("messages"), 3200);
         EXPECT_EQ(t.inbox()->lowestUID, 1u);
         EXPECT_EQ(t.inbox()->highestUID, 3200u);
     }},
    {"MoreNewMailThanTheWindowBetweenTwoSyncs",
     [](Mirror& t) {
         t.fill("INBOX", 2000, 4);
         t.expectMirror(t.toolSync());
         t.fill("INBOX", 1500, 5);
     },
     [](Mirror& t) { EXPECT_EQ(t.summary["INBOX"].at("messages"), 3500); }},
    {"AnotherDeviceMovesTheInboxAway",
     [](Mirror& t) {
         t.server->doveadm("mailbox create -u " + t.user + " Archive");
         t.fill("INBOX", 600, 3);
         t.fill("Archive", 10);
         t.expectMirror(t.toolSync());
         t.server->doveadm("move -u " + t.user + " Archive mailbox INBOX all");
     },
     [](Mirror& t) {
         EXPECT_EQ(t.summary["Archive"].at("messages"), 610);
         EXPECT_EQ(t.summary["INBOX"].at("messages"), 0);
         // Every moved message is in a list again.
         EXPECT_EQ(t.store->threads(MailboxScope::role(FolderRole::archive, t.account.id), std::nullopt, 1000).size(),
                   610u);
     }},
    {"AnOutageWithAnArchiveQueued",
     [](Mirror& t) {
         t.throughProxy();
         t.fill("INBOX", 300, 2);
         t.startSession();
         ASSERT_TRUE(t.firstCycleDone());
         ASSERT_TRUE(eventually([&] { return t.session->pushActive(); }));
         t.proxy->cut();
         ASSERT_TRUE(eventually([&] { return !t.session->pushActive(); }));
         auto messages = t.inboxMessages();
         ASSERT_FALSE(messages.empty());
         t.store->move({messages.front()}, FolderRole::archive, 0);
         t.session->kick();
         ASSERT_TRUE(eventually([&] { return t.session->state().kind == SyncState::Kind::offline; }));
         for (int i = 0; i < 5; ++i) t.save("INBOX", "during-the-outage-" + std::to_string(i));
         t.proxy->restore();
         ASSERT_TRUE(eventually([&] { return !t.store->nextOpDelay(t.account.id); }))
             << "the queued archive did not reach the server after the outage";
     },
     [](Mirror& t) {
         EXPECT_EQ(t.summary["INBOX"].at("messages"), 304);
         EXPECT_EQ(t.status("Archive", "messages"), 1);
     }},
    {"RenumberedInboxWithActionsQueued",
     [](Mirror& t) {
         t.fill("INBOX", 1500, 2);
         t.expectMirror(t.toolSync());
         Database database((t.dir / "nimbra.sqlite").string());
         auto byUID = [&](std::uint32_t uid) {
             std::int64_t id = 0;
             database.each("SELECT id FROM messages WHERE folder_id = ? AND uid = ?",
                           {t.inbox()->id, static_cast<std::int64_t>(uid)}, [&](const DBRow& row) { id = row.integer(0); });
             return t.store->messages({id}).at(0);
         };
         // One old message trashed (beyond the window), one unread one marked read.
         t.store->move({byUID(6)}, FolderRole::trash, 0);
         t.store->setSeen(true, {byUID(1499)});
         t.server->doveadm("mailbox update -u " + t.user + " --uid-validity 12345 INBOX");
     },
     [](Mirror& t) {
         EXPECT_EQ(t.inbox()->uidValidity, 12345u);
         EXPECT_EQ(t.status("Trash", "messages"), 1) << "the queued trash was lost";
         EXPECT_EQ(t.status("INBOX", "unseen"), 749) << "the queued read mark was lost";
     }},
};

INSTANTIATE_TEST_SUITE_P(Days, Mirror, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<MirrorScenario>& info) { return info.param.name; });

}  // namespace

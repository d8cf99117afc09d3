// A store written by an earlier version, opened by this one against Dovecot: bodies kept
// without their digest, under the former files shared by Message-ID.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "../../support/CommandOutput.h"
#include "ManualClock.h"
#include "ServicePeers.h"
#include "platform/Crypto.h"
#include "sync/MailService.h"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::ManualClock;
using testing::ServicePeers;

class StoreUpgrade : public ::testing::Test {
protected:
    void SetUp() override {
        peers = &ServicePeers::shared();
        doveadm("expunge -u tester mailbox '*' all");
        doveadm("mailbox create -u tester Archive");
        dir = testing::makeTempDir("tandor-store-upgrade");
        account.id = "upgrade-" + std::to_string(::getpid());
        account.email = "tester@example.test";
        account.username = "tester";
        account.server = {"127.0.0.1", peers->dovecot.tlsPort(), TransportSecurity::tls,
                          "127.0.0.1", peers->smtpPort(),       TransportSecurity::tls};
        keychain.set(testing::DovecotServer::password(), account.passwordKey());
    }
    void TearDown() override {
        service.reset();
        store.reset();
        fs::remove_all(dir);
        doveadm("mailbox delete -u tester Archive");
    }

    void doveadm(const std::string& arguments) {
        testing::commandOutput(testing::DovecotServer::script() + " doveadm " + peers->dovecot.dir() + " " + arguments +
                               " 2>&1");
    }
    void open() {
        store = std::make_shared<Store>(dir, clock);
        MailServiceEnvironment environment;
        environment.clock = clock;
        environment.session.extraCAFile = peers->caFile();
        service = std::make_unique<MailService>(store, 5, keychain, environment);
    }
    void close() {
        service.reset();
        store.reset();
    }
    // Starts the service and waits for its first cycle and for the work it does in the
    // background on what was stored before; the pauses between batches pass as the clock ticks.
    void startAndSettle() {
        if (store->accounts().empty()) service->add(account);
        else service->start();
        ASSERT_TRUE(eventually([&] { return service->session(account.id)->completedCycles() > 0; }));
        std::jthread ticker([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                clock->advance(0.2);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        service->waitForFileIndex();
    }

    std::vector<MessageSummary> cards(const std::string& messageID) {
        const auto key = store->threadKey(account.id, messageID);
        return key ? store->conversation(account.id, *key) : std::vector<MessageSummary>{};
    }
    std::int64_t counted(const std::string& messageID) {
        const auto key = store->threadKey(account.id, messageID);
        const auto thread = key ? store->thread(account.id, *key) : std::nullopt;
        return thread ? thread->messageCount : -1;
    }
    std::string text(const MessageSummary& message) { return service->body(message).plainText(); }

    // What an earlier version left: bodies kept without a digest. With `sharedFiles`, as
    // before each copy had its own file: one file per account and Message-ID, holding the
    // body saved last.
    void asWrittenBefore(const std::map<std::string, std::string>& sharedFiles) {
        if (!sharedFiles.empty()) fs::remove_all(dir / "messages");
        for (const auto& [messageID, bytes] : sharedFiles) {
            const std::string name = crypto::sha256Hex(account.id + "|" + messageID);
            fs::create_directories(dir / "messages" / name.substr(0, 2));
            std::ofstream(dir / "messages" / name.substr(0, 2) / (name + ".eml"), std::ios::binary) << bytes;
        }
        testing::commandOutput("sqlite3 '" + (dir / "nimbra.sqlite").string() +
                               "' 'DROP INDEX messages_raw_digest; DROP INDEX messages_undigested; "
                               "ALTER TABLE messages DROP COLUMN raw_digest; ALTER TABLE messages DROP COLUMN copy_of; "
                               "PRAGMA user_version = " +
                               std::string(sharedFiles.empty() ? "1" : "0") + ";' 2>&1");
    }

    ServicePeers* peers = nullptr;
    fs::path dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date::now().secondsSince1970);
    std::shared_ptr<Store> store;
    Keychain keychain = Keychain::inMemory();
    Account account;
    std::unique_ptr<MailService> service;
};

std::string scan(const std::string& words) {
    return "From: Copier <copier@office.example>\r\nTo: tester@example.test\r\nSubject: Scan\r\n"
           "Date: Tue, 1 Jul 2025 10:52:37 +0200\r\nMessage-ID: <scan@office.example>\r\n\r\n" +
           words + "\r\n";
}
const std::string minutes =
    "From: Ann <ann@example.com>\r\nTo: tester@example.test\r\nSubject: Minutes\r\n"
    "Date: Tue, 1 Jul 2025 11:00:00 +0200\r\nMessage-ID: <minutes@example.com>\r\n\r\nAgreed: ship it.\r\n";

// Two scans of one copier share a Message-ID and a size, one in the inbox and one filed
// in the archive. The version before kept no digests and showed them as one message; the
// one before it also kept the scan saved last in the file both shared. Opened here they are
// two messages, each read as the server has it, while a message kept in both folders is one
// again once the background has read its files, without being fetched again.
TEST_F(StoreUpgrade, MessagesThatOnlyShareAMessageIDAndSizeOpenAsTwo) {
    const std::string invoice = scan("Invoice number 177"), lease = scan("Lease renewal 2026");
    ASSERT_EQ(invoice.size(), lease.size());
    struct Case {
        const char* name;
        std::map<std::string, std::string> sharedFiles;
    };
    for (const Case& c : {Case{"each copy its own file", {}},
                          Case{"one file per Message-ID", {{"scan@office.example", lease}, {"minutes@example.com", minutes}}}}) {
        SCOPED_TRACE(c.name);
        doveadm("expunge -u tester mailbox '*' all");
        fs::remove_all(dir);
        peers->dovecot.doveadm("save -u tester -m INBOX", invoice);
        peers->dovecot.doveadm("save -u tester -m Archive", lease);
        peers->dovecot.doveadm("save -u tester -m INBOX", minutes);
        peers->dovecot.doveadm("save -u tester -m Archive", minutes);
        open();
        startAndSettle();
        for (const auto& id : {"scan@office.example", "minutes@example.com"})
            for (const auto& m : store->allCopies(account.id, store->threadKey(account.id, id).value_or("")))
                text(m);  // every body stored, as the earlier version kept them
        close();
        asWrittenBefore(c.sharedFiles);

        open();
        for (const auto& m : store->allCopies(account.id, *store->threadKey(account.id, "minutes@example.com")))
            EXPECT_TRUE(m.hasBody) << "a copy's body given up";
        const auto scans = cards("scan@office.example");
        ASSERT_EQ(scans.size(), 2u) << "the scans opened as one message";
        EXPECT_EQ(counted("scan@office.example"), 2);
        startAndSettle();

        EXPECT_EQ(cards("scan@office.example").size(), 2u);
        EXPECT_EQ(counted("scan@office.example"), 2);
        for (const auto& m : scans) {
            const bool inInbox = m.folderRole == FolderRole::inbox;
            EXPECT_EQ(text(m).find(inInbox ? "Invoice number 177" : "Lease renewal 2026"), 0u) << m.id;
        }
        for (const char* word : {"invoice", "lease"}) EXPECT_EQ(store->search(word, 10).size(), 1u) << word;

        const auto shown = cards("minutes@example.com");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].folderRole, FolderRole::inbox);
        EXPECT_EQ(counted("minutes@example.com"), 1);
        for (const auto& folder : store->folders(account.id))
            for (const auto& request : store->messagesNeedingBody(folder.id, 100, 100'000'000, std::nullopt))
                EXPECT_NE(store->messages({request.id}).at(0).messageID, "minutes@example.com") << "fetched again";
        close();
    }
}

}  // namespace
}  // namespace nimbra

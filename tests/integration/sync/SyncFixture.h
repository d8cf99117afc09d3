#pragma once
// One fresh Dovecot user, store and account per test, and a session to drive them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "../../support/CommandOutput.h"
#include "../../support/Eventually.h"
#include "DovecotServer.h"
#include "TcpProxy.h"
#include "VirtualClock.h"
#include "imap/IMAPConnection.h"
#include "net/MailError.h"
#include "model/Notifications.h"
#include "platform/NotificationCenter.h"
#include "store/Database.h"
#include "sync/AccountSession.h"
#include "sync/SyncRules.h"

namespace nimbra::testing {

inline DovecotServer& sharedDovecot() {
    static DovecotServer server = DovecotServer::fromEnvironmentOrStart("TANDOR_DOVECOT_DIR", "");
    return server;
}

// A Dovecot without MOVE, UIDPLUS, IDLE, CONDSTORE and the like (started here on first use).
inline DovecotServer& loweredDovecot() {
    static DovecotServer server = DovecotServer::fromEnvironmentOrStart("TANDOR_DOVECOT_LOWERED_DIR", "--lowered");
    return server;
}

// A Dovecot that keeps personal folders under "INBOX." with the separator "." and makes no
// special folders by itself, as several other servers do.
inline DovecotServer& prefixedDovecot() {
    static DovecotServer server = DovecotServer::fromEnvironmentOrStart("TANDOR_DOVECOT_PREFIXED_DIR", "--inbox-prefix");
    return server;
}

// Output of a command.
inline std::string capture(const std::string& command) { return commandOutput(command); }

class SyncFixture : public ::testing::Test {
protected:
    // The server the test's user lives on.
    virtual DovecotServer& dovecot() { return sharedDovecot(); }

    void SetUp() override {
        server = &dovecot();
        user = server->addUser();
        // Each test program has its own Dovecot whose users are numbered from 1: the
        // process id keeps two programs running side by side out of each other's stores.
        dir = std::filesystem::temp_directory_path() /
              ("tandor-sync-it-" + std::to_string(::getpid()) + "-" + user);
        std::filesystem::remove_all(dir);
        store = std::make_shared<Store>(dir);
        account.id = "acct-" + user;
        account.email = user + "@example.com";
        account.username = user;
        account.server = {"127.0.0.1", server->tlsPort(), TransportSecurity::tls, "127.0.0.1", 1, TransportSecurity::tls};
        store->save(account);
        keychain.set(DovecotServer::password(), account.passwordKey());
        newMail = ObserverRegistration(NotificationCenter::defaultCenter(), std::string(nimbraNewMail),
                                       [this](const Notification& n) {
                                           if (n.object != account.id) return;
                                           auto messages = std::any_cast<std::vector<MessageSummary>>(
                                               n.userInfo.at(std::string(notificationKeyMessages)));
                                           std::lock_guard lock(mutex);
                                           announced.insert(announced.end(), messages.begin(), messages.end());
                                       });
    }
    void TearDown() override {
        if (session) session->stop();
        session.reset();
        proxy.reset();
        store.reset();
        std::filesystem::remove_all(dir);
    }

    AccountSession& startSession(std::shared_ptr<Clock> clock = Clock::system(), SessionOptions options = {}) {
        options.extraCAFile = server->caFile();
        session = std::make_unique<AccountSession>(account, store, keychain, clock, options);
        session->start();
        return *session;
    }
    bool firstCycleDone() {
        return eventually([&] { return session->completedCycles() > 0; });
    }
    // The account rests: the loop parked with no kick pending, and exactly `timedWaits`
    // waits under way on the virtual clock, each with time still to run. A task whose
    // wait ended is not resting until it waits again, so whatever it was woken to send
    // has been sent. While the account fails, its timed waits are the loop's and push's.
    static constexpr std::size_t loopAndPush = 2;
    bool resting(const VirtualClock& clock, std::size_t timedWaits) {
        return eventually([&] {
            const auto waits = clock.pendingSleeps();
            return session->loopWaiting() && waits.size() == timedWaits &&
                   std::all_of(waits.begin(), waits.end(), [](double left) { return left > 0; });
        });
    }

    // Waits for the condition while the loop runs on virtual time. A cycle that fails on
    // its way (a busy server slow to take a new connection) is tried again after the loop's
    // pause, as on a real clock: virtual time moves past that pause only while the loop
    // rests after a failure, so a request that started no cycle at all still times out.
    template <typename Condition>
    bool eventuallyThroughFailures(VirtualClock& clock, Condition condition) {
        return eventually([&] {
            if (condition()) return true;
            if (session->loopWaiting() && session->state().kind == SyncState::Kind::offline)
                clock.advance(syncrules::longestFailingSleep);
            return false;
        });
    }
    // What the account shows, for a failure's message.
    std::string stateText() const {
        const SyncState s = session->state();
        return s.kind == SyncState::Kind::idle ? "idle" : s.kind == SyncState::Kind::syncing ? "syncing" : s.message;
    }

    std::string message(const std::string& subject, const std::string& from = "alice@example.com") const {
        return "From: Alice <" + from + ">\r\nTo: " + account.email + "\r\nSubject: " + subject +
               "\r\nDate: Tue, 1 Jul 2025 10:52:37 +0200\r\nMessage-ID: <" + subject + "." + user +
               "@example.com>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe text of " + subject + ".\r\n";
    }
    void save(const std::string& folder, const std::string& subject) const {
        server->doveadm("save -u " + user + " -m " + folder, message(subject));
    }
    void fill(const std::string& folder, int count, int seenEvery = 0) const {
        std::string command = std::string(TANDOR_SCRIPTS_DIR) + "/test-servers/fill-maildir " + server->dir() + " " +
                              user + " " + folder + " " + std::to_string(count);
        if (seenEvery) command += " --seen-every " + std::to_string(seenEvery);
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // doveadm's "key=value" status of a mailbox, e.g. status("INBOX", "messages").
    std::int64_t status(const std::string& mailbox, const std::string& field) const {
        const std::string out = capture(DovecotServer::script() + " doveadm " + server->dir() + " mailbox status -u " +
                                        user + " " + field + " " + mailbox + " 2>/dev/null");
        const auto at = out.find(field + "=");
        return at == std::string::npos ? -1 : std::stoll(out.substr(at + field.size() + 1));
    }
    // The account reaches the server through a proxy the test controls: TLS from end to
    // end, or unencrypted over the STARTTLS port so the proxy sees and can change lines
    // (Dovecot allows a plain sign-in from this machine).
    void throughProxy(bool encrypted = true) {
        proxy = std::make_unique<TcpProxy>(encrypted ? server->tlsPort() : server->starttlsPort());
        account.server.imapPort = proxy->port();
        account.server.imapSecurity = encrypted ? TransportSecurity::tls : TransportSecurity::none;
        store->save(account);
    }
    std::unique_ptr<IMAPConnection> imap() const {
        TransportOptions options;
        options.extraCAFile = server->caFile();
        auto c = std::make_unique<IMAPConnection>("127.0.0.1", server->tlsPort(), TransportSecurity::tls, options);
        c->connect();
        c->authenticate(user, Credential::password(DovecotServer::password()));
        return c;
    }
    std::optional<Folder> folder(FolderRole role) { return store->folder(account.id, role); }
    std::vector<MessageSummary> messagesIn(FolderRole role) {
        std::vector<MessageSummary> out;
        for (const ThreadSummary& t : store->threads(MailboxScope::role(role, account.id), std::nullopt, 1000))
            for (const MessageSummary& m : store->allCopies(account.id, t.threadKey))
                if (m.folderRole == role) out.push_back(m);
        return out;
    }
    std::vector<MessageSummary> inboxMessages() { return messagesIn(FolderRole::inbox); }
    std::vector<MessageSummary> announcedMail() {
        std::lock_guard lock(mutex);
        return announced;
    }

    DovecotServer* server = nullptr;
    std::string user;
    std::filesystem::path dir;
    std::shared_ptr<Store> store;
    Account account;
    Keychain keychain = Keychain::inMemory();
    std::unique_ptr<AccountSession> session;
    std::unique_ptr<TcpProxy> proxy;
    std::mutex mutex;
    std::vector<MessageSummary> announced;
    ObserverRegistration newMail;
};

}  // namespace nimbra::testing

// MailService: creation, start and stop, the session map and the account operations.
#include <algorithm>
#include <utility>

#include "imap/IMAPConnection.h"
#include "net/MailError.h"
#include "sync/MailService.h"
#include "sync/UnsubscribePost.h"

namespace nimbra {

MailService::MailService(std::shared_ptr<Store> store, double undoWindow, Keychain keychain,
                         MailServiceEnvironment environment)
    : store_(std::move(store)),
      undoWindow_(undoWindow),
      keychain_(std::move(keychain)),
      clock_(environment.clock ? std::move(environment.clock) : Clock::system()),
      sessionOptions_(std::move(environment.session)),
      poster_(environment.unsubscribePoster ? std::move(environment.unsubscribePoster)
                                            : std::make_shared<HttpsUnsubscribePoster>()) {}

MailService::~MailService() {
    stop();
    // The indexing task holds only the store; it is stopped and joined with the service.
}

namespace {

// Whether a session made for `a` connects as one made for `b` would: the session keeps the
// record it was made with and reads only these fields of it.
bool connectsAlike(const Account& a, const Account& b) {
    return a.email == b.email && a.provider == b.provider && a.server == b.server && a.username == b.username &&
           a.auth == b.auth;
}

}  // namespace

std::shared_ptr<AccountSession> MailService::makeSessionLocked(const Account& account) {
    SessionOptions options = sessionOptions_;
    auto& pacer = pacers_[account.id];
    if (!pacer) pacer = ConnectPacer::make(clock_);
    options.pacer = pacer;
    return std::make_shared<AccountSession>(account, store_, keychain_, clock_, std::move(options));
}

std::vector<std::shared_ptr<AccountSession>> MailService::createMissingSessions() {
    const auto accounts = store_->accounts();
    std::vector<std::shared_ptr<AccountSession>> created;
    std::lock_guard lock(mutex_);
    for (const auto& account : accounts) {
        if (sessions_.contains(account.id)) continue;
        auto session = makeSessionLocked(account);
        sessions_.emplace(account.id, session);
        created.push_back(std::move(session));
    }
    return created;
}

void MailService::start() {
    bool tidy = false;
    {
        std::lock_guard lock(mutex_);
        tidy = !std::exchange(stagedTidied_, true);
    }
    // Before any session exists, so no send of this run has a file staged yet.
    if (tidy) store_->recoverSentCopies();
    for (const auto& session : createMissingSessions()) session->start();
    restartScheduler();
    indexOlderBodies();
}

void MailService::stop() {
    std::vector<Task> schedulers;
    std::map<std::string, std::shared_ptr<AccountSession>> sessions;
    {
        std::lock_guard lock(mutex_);
        if (scheduler_.thread.joinable()) schedulers.push_back(std::move(scheduler_));
        scheduler_ = {};
        for (auto& task : retiredSchedulers_) schedulers.push_back(std::move(task));
        retiredSchedulers_.clear();
        sessions.swap(sessions_);
    }
    for (auto& task : schedulers) task.thread.request_stop();
    // The sessions first: a delivery under way ends at once (what its server did not have
    // whole is sent at the next start, what it had whole is held for the user) instead of
    // keeping the stop waiting as long as a server may take to answer.
    for (const auto& [id, session] : sessions) session->stop();
    schedulers.clear();  // joins
}

std::shared_ptr<AccountSession> MailService::session(const std::string& accountID) const {
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(accountID);
    return it == sessions_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<AccountSession>> MailService::sessionList() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<AccountSession>> list;
    for (const auto& [id, session] : sessions_) list.push_back(session);
    return list;
}

std::map<std::string, SyncState> MailService::states() const {
    std::map<std::string, SyncState> result;
    for (const auto& session : sessionList()) result.emplace(session->account().id, session->state());
    return result;
}

std::optional<BackfillProgress> MailService::backfillProgress() const {
    BackfillProgress sum;
    for (const auto& session : sessionList()) {
        if (const auto progress = session->backfill()) {
            sum.downloaded += progress->downloaded;
            sum.total += progress->total;
        }
    }
    if (sum.total < 1) return std::nullopt;
    return sum;
}

void MailService::watch(std::int64_t folderID) {
    const auto folder = store_->folder(folderID);
    if (!folder) return;
    if (const auto s = session(folder->accountID)) s->watch(folderID);
}

void MailService::syncNow(const std::optional<std::string>& accountID) {
    for (const auto& s : sessionList())
        if (!accountID || s->account().id == *accountID) s->checkNow();
}

void MailService::networkAvailable() {
    for (const auto& s : sessionList()) s->networkAvailable();
}

void MailService::reconnect() {
    for (const auto& s : sessionList()) s->reconnect();
    restartScheduler();
}

void MailService::wake(const std::string& accountID) const {
    if (const auto s = session(accountID)) s->kick();
}

std::optional<Account> MailService::storedAccount(const std::string& accountID) const {
    for (auto& account : store_->accounts())
        if (account.id == accountID) return account;
    return std::nullopt;
}

void MailService::verify(const Account& account, const Credential& credential, const TransportOptions& options) {
    if (auto problem = account.server.portProblem()) throw MailError::notConfigured(*problem);
    IMAPConnection connection(account.server.imapHost, static_cast<int>(account.server.imapPort),
                              account.server.imapSecurity, options);
    try {
        connection.connect();
        connection.authenticate(account.username, credential);
    } catch (...) {
        connection.close();
        throw;
    }
    connection.logout();
}

void MailService::add(const Account& account) {
    if (auto problem = account.server.portProblem()) throw MailError::notConfigured(*problem);
    {
        std::lock_guard accounts(accountsMutex_);
        Account stored = account;
        stored.colorIndex = static_cast<std::int64_t>(store_->accounts().size());
        store_->save(stored);
    }
    start();
}

void MailService::update(const Account& account) {
    if (auto problem = account.server.portProblem()) throw MailError::notConfigured(*problem);
    std::shared_ptr<AccountSession> old, replacement;
    {
        std::lock_guard accounts(accountsMutex_);
        if (!storedAccount(account.id)) throw MailError::notConfigured(notConnected);
        store_->save(account);
        std::lock_guard lock(mutex_);
        const auto it = sessions_.find(account.id);
        if (it != sessions_.end() && !connectsAlike(it->second->account(), account)) {
            old = it->second;
            replacement = makeSessionLocked(account);
            it->second = replacement;
        }
    }
    // The running session keeps the record it was made with: replace it so the change
    // (server, user name, sign-in) takes effect now. A new name needs no new connection.
    if (old) old->stop(sendStoppedBySettings);
    if (replacement) replacement->start();
}

void MailService::remove(const std::string& accountID) {
    std::lock_guard accounts(accountsMutex_);
    std::shared_ptr<AccountSession> stopped;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = sessions_.find(accountID); it != sessions_.end()) {
            stopped = it->second;
            sessions_.erase(it);
        }
    }
    if (stopped) stopped->stop(sendStoppedByRemoval);

    const auto account = storedAccount(accountID);
    try {
        store_->deleteAccount(accountID);
    } catch (...) {
        // The account stays: so do its credentials and its session.
        if (account && stopped) {
            std::shared_ptr<AccountSession> again;
            bool inserted = false;
            {
                std::lock_guard lock(mutex_);
                again = makeSessionLocked(*account);
                inserted = sessions_.emplace(accountID, again).second;
            }
            if (inserted) again->start();
        }
        throw;
    }
    {
        std::lock_guard lock(mutex_);
        pacers_.erase(accountID);
    }
    store_->setSetting(RefusedFolders::settingKey(accountID), std::nullopt);
    if (account) {
        keychain_.deleteItem(account->passwordKey());
        keychain_.deleteItem(account->oauthKey());
    }
}

bool MailService::schedulerRunning() const {
    std::lock_guard lock(mutex_);
    return scheduler_.thread.joinable() && scheduler_.finished && !scheduler_.finished->load();
}

}  // namespace nimbra

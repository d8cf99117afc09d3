// The session's spine: creation, start, stop, reconnect, state and its notification,
// the credential and signed-in connections.
#include <algorithm>

#include "accounts/OAuth.h"
#include "accounts/OAuthClients.h"
#include "imap/IMAPConnection.h"
#include "model/Notifications.h"
#include "net/MailError.h"
#include "net/TransportError.h"
#include "platform/Crypto.h"
#include "platform/NotificationCenter.h"
#include "sync/AccountSession.h"
#include "sync/SyncCancelled.h"

namespace nimbra {

AccountSession::AccountSession(Account account, std::shared_ptr<Store> store, Keychain keychain,
                               std::shared_ptr<Clock> clock, SessionOptions options)
    : account_(std::move(account)),
      store_(std::move(store)),
      keychain_(std::move(keychain)),
      clock_(std::move(clock)),
      options_(std::move(options)),
      started_(clock_->now()),
      oauth_(account_.auth == AuthKind::password ? nullptr
             : options_.oauth                   ? options_.oauth
                                                : std::make_shared<OAuth>(keychain_)),
      pacer_(options_.pacer ? options_.pacer : ConnectPacer::make(clock_)),
      wake_(clock_),
      pushWake_(clock_),
      authGate_(clock_),
      refusedFolders_(store_, account_.id, clock_) {}

AccountSession::~AccountSession() { stop(); }

SyncState AccountSession::state() const {
    std::lock_guard guard(mutex_);
    return state_;
}

std::optional<BackfillProgress> AccountSession::backfill() const {
    std::lock_guard guard(mutex_);
    return backfill_;
}

std::uint64_t AccountSession::completedCycles() const {
    std::lock_guard guard(mutex_);
    return completedCycles_;
}

bool AccountSession::olderMailRunning() const {
    std::lock_guard guard(mutex_);
    return olderMailActive_;
}

bool AccountSession::pushActive() const {
    std::lock_guard guard(mutex_);
    return pushActive_;
}

bool AccountSession::loopWaiting() const { return wake_.isParked(); }

std::optional<std::string> AccountSession::lastOperationError() const {
    std::lock_guard guard(mutex_);
    return lastOperationError_;
}

bool AccountSession::isStopped() const {
    std::lock_guard guard(mutex_);
    return stopped_;
}

void AccountSession::start() {
    std::lock_guard tasks(taskMutex_);
    {
        std::lock_guard guard(mutex_);
        if (startedTasks_ || stopped_) return;
        startedTasks_ = true;
    }
    loopTask_ = std::jthread([this](std::stop_token stop) { runLoop(stop); });
    idleTask_ = std::jthread([this](std::stop_token stop) { runIdle(stop); });
    std::promise<void> warmed;
    {
        std::lock_guard guard(mutex_);
        olderMailWarm_ = warmed.get_future().share();
    }
    warmTask_ = std::jthread([this, warmed = std::move(warmed)](std::stop_token stop) mutable {
        // Both warm-ups sign in once the loop's own sign-in has ended. The older-mail
        // connection's handshake needs no credential, so it runs beside the loop's sign-in
        // and the download that follows the inbox waits for a login only.
        auto older = std::async(std::launch::async, [this, stop] {
            Unsigned connected;
            try {
                // Not while the account's attempts are paced: the loop's probe goes first.
                // Its failure is the loop's to count, which meets the same server at once.
                if (pacer_->failures() == 0) connected = connectUnsigned(nullptr, {.counted = false});
            } catch (...) {
            }
            if (firstSignIn_.wait(stop)) warmOlderMailConnection(std::move(connected));
            else if (connected.connection) connected.connection->close();
        });
        if (firstSignIn_.wait(stop)) warmInteractiveConnection();
        older.get();
        warmed.set_value();
    });
}

void AccountSession::stop(std::optional<std::string> sendsStoppedBecause) {
    std::jthread loop, idle, warm;
    {
        std::lock_guard tasks(taskMutex_);
        {
            std::lock_guard guard(mutex_);
            stopped_ = true;
            if (sendsStoppedBecause && !sendsStoppedBecause_) sendsStoppedBecause_ = std::move(sendsStoppedBecause);
        }
        loop = std::move(loopTask_);
        idle = std::move(idleTask_);
        warm = std::move(warmTask_);
    }
    loop.request_stop();
    idle.request_stop();
    warm.request_stop();
    kick();

    // Close every connection from this thread: a blocked read, a sign-in, an IDLE or a
    // submission fails at once and its task sees the stop.
    sends_.request_stop();
    std::vector<ConnectionPtr> open;
    {
        std::lock_guard guard(mutex_);
        for (auto& weak : connections_)
            if (auto c = weak.lock()) open.push_back(std::move(c));
        connections_.clear();
        background_.reset();
        interactive_.reset();
        pushConnection_.reset();
        pushActive_ = false;
    }
    for (auto& c : open) c->close();
    stopDownloadingOlderMail();
    // The jthreads join as they go out of scope.
}

void AccountSession::kick() {
    kickPending_ = true;
    wake_.kick();
}

void AccountSession::checkNow() {
    {
        std::lock_guard guard(mutex_);
        lastFolderList_.reset();
    }
    pacer_->expedite();
    // Sent copies given up earlier are tried once more with it.
    store_->requeueHeldAppends(account_.id);
    userAsked_ = true;
    kick();
}

void AccountSession::networkAvailable() {
    // While an attempt after an outage is under way the state reads syncing: that attempt
    // may have begun before the network was back and still fail, so the word is kept for
    // the attempt after it.
    const auto kind = state().kind;
    if (kind != SyncState::Kind::offline && kind != SyncState::Kind::syncing) return;
    pacer_->expedite();
    kick();
    pushWake_.kick();
}

void AccountSession::reconnect() {
    ConnectionPtr push, background;
    {
        std::lock_guard guard(mutex_);
        push = pushConnection_;  // the push task clears it when its IDLE fails
        background = std::move(background_);
        background_.reset();
    }
    if (push) push->close();
    if (background) background->close();
    stopDownloadingOlderMail();
    authGate_.reset();
    pacer_->expedite();
    {
        std::lock_guard guard(mutex_);
        backfillDone_.clear();
        failedCycles_ = 0;
    }
    kick();
    // Push too connects again at once (the user signed in again, the system woke), not
    // after the pause its failures may have grown to.
    pushWake_.kick();
}

void AccountSession::watch(std::int64_t folderID) {
    syncSoon(folderID);
    kick();
}

void AccountSession::syncSoon(std::int64_t folderID) {
    std::lock_guard guard(mutex_);
    watched_[folderID] = clock_->now();
}

void AccountSession::postStatus() const {
    NotificationCenter::defaultCenter().post(std::string(nimbraSyncStatusChanged), account_.id);
}

void AccountSession::setState(const SyncState& state) {
    {
        std::lock_guard guard(mutex_);
        if (state_ == state) return;
        state_ = state;
    }
    postStatus();
}

void AccountSession::reportSlowCycle() {
    {
        std::lock_guard guard(mutex_);
        // A pause stays shown while the cycles that look for room run.
        if (!cycleRunning_ || state_ == SyncState::syncing() || state_.kind == SyncState::Kind::paused) return;
        state_ = SyncState::syncing();
    }
    postStatus();
}

std::string AccountSession::credentialFingerprint() const {
    // A digest of the stored secret, so a changed password or token set is noticed without
    // keeping the secret itself anywhere but the keychain.
    const std::string key = account_.auth == AuthKind::password ? account_.passwordKey() : account_.oauthKey();
    std::optional<std::string> value;
    try {
        value = keychain_.lookup(key);
    } catch (const MailError&) {
        return "unreadable";
    }
    return value ? crypto::sha256Hex(*value) : "missing";
}

Credential AccountSession::credential() {
    if (account_.auth == AuthKind::password) {
        auto value = keychain_.lookup(account_.passwordKey());
        if (!value) throw MailError::authFailed("No saved password for " + account_.email + ".");
        return Credential::password(*value);
    }
    // A token service that refused to renew the stored grant is not asked with it again,
    // not even when the user checks for mail: only a new sign-in, which stores another
    // grant, lets the account ask once more.
    const std::string fingerprint = credentialFingerprint();
    if (auto refused = authGate_.refusedUntilChanged(fingerprint)) throw MailError::authFailed(*refused);
    auto saved = store_->setting(OAuthClients::settingsKey(account_.auth));
    const OAuthClient client = OAuthClients::fromBuildConfig().client(account_.auth, saved);
    try {
        return Credential::oauthToken(oauth_->accessToken(account_, client));
    } catch (const MailError& e) {
        if (refusesCredential(e)) authGate_.refuseUntilChanged(fingerprint, e.payload());
        throw;
    }
}

AccountSession::ConnectionPtr AccountSession::newConnection() const {
    TransportOptions transport;
    transport.extraCAFile = options_.extraCAFile;
    auto connection = std::make_shared<IMAPConnection>(account_.server.imapHost, static_cast<int>(account_.server.imapPort),
                                                       account_.server.imapSecurity, transport);
    if (options_.timeoutScale != 1) connection->scaleTimeouts(options_.timeoutScale);
    return connection;
}

AccountSession::ConnectionPtr AccountSession::openConnection(ConnectionPtr AccountSession::*slot, ConnectAs as) {
    const bool asked = as.asked;
    // A credential the server refused is not sent again on its own until it changes, the
    // user signs in again, or the pause has passed; no use connecting until then.
    const std::string fingerprint = credentialFingerprint();
    if (!asked)
        if (auto refused = authGate_.blocked(fingerprint)) throw MailError::authFailed(*refused);
    Unsigned made = connectUnsigned(slot, as);
    signIn(made, fingerprint, asked);
    return made.connection;
}

namespace {

// A copy of the failure to throw again for the attempts the pacer holds back.
std::function<void()> replay(const std::exception& e) {
    if (const auto* transport = dynamic_cast<const TransportError*>(&e)) return [copy = *transport] { throw copy; };
    if (const auto* mail = dynamic_cast<const MailError*>(&e)) return [copy = *mail] { throw copy; };
    return [text = std::string(e.what())] { throw TransportError(TransportError::Kind::io, text); };
}

}  // namespace

AccountSession::Unsigned AccountSession::connectUnsigned(ConnectionPtr AccountSession::*slot, ConnectAs as) {
    if (isStopped()) throw SyncCancelled();
    Unsigned made{newConnection(), pacer_->begin()};
    {
        std::lock_guard guard(mutex_);
        if (stopped_) {
            made.attempt.withdraw();
            throw SyncCancelled();
        }
        if (slot) this->*slot = made.connection;
        std::erase_if(connections_, [](const auto& weak) { return weak.expired(); });
        connections_.push_back(made.connection);
    }
    try {
        made.connection->connect();
    } catch (const std::exception& e) {
        made.connection->close();
        // Closed by a stop, it counts as given up: a stop as such is no fault of the
        // server's, but sessions stopped over and over must not connect over and over.
        if (!isStopped()) {
            if (as.counted) made.attempt.failed(replay(e), made.connection->reachedServer());
            else made.attempt.withdraw();
        }
        throw;
    } catch (...) {
        made.connection->close();
        throw;
    }
    return made;
}

void AccountSession::signIn(Unsigned& made, const std::string& fingerprint, bool asked) {
    IMAPConnection& connection = *made.connection;
    try {
        try {
            // Checked again: another connection may have been refused meanwhile.
            if (!asked)
                if (auto refused = authGate_.blocked(fingerprint)) throw MailError::authFailed(*refused);
            const Credential secret = credential();
            try {
                connection.authenticate(account_.username, secret);
            } catch (const MailError& e) {
                if (refusesCredential(e)) authGate_.refused(fingerprint, e.payload());
                throw;
            }
        } catch (const std::exception& e) {
            // The server took a connection for nothing, whichever step failed (a refused
            // credential, a token service that is down): the attempt counts as failed, so
            // the account's next one waits out the pause it sets. A stop leaves it to be
            // counted as given up.
            if (!isStopped()) made.attempt.failed(replay(e));
            throw;
        }
        const bool wasRefused = authGate_.refusals() > 0;
        authGate_.accepted();
        // Reached again after failures, or signed in after a refusal (the user checked for
        // mail once the password was put right): the tasks waiting out their pauses try
        // now, not at the end of them, whichever task's attempt it was.
        if (made.attempt.signedIn() || wasRefused) {
            if (pushWake_.isParked()) pushWake_.kick();
            // The loop, unless this is its own attempt, even when it is not parked yet: it
            // may have lost the account's one probe to this attempt a moment ago and be on
            // its way to a long sleep; the kick is kept for that sleep.
            if (std::this_thread::get_id() != loopThread_.load()) kick();
        }
    } catch (...) {
        connection.close();
        throw;
    }
    if (isStopped()) {
        connection.close();
        throw SyncCancelled();
    }
}

void AccountSession::closeAndClear(ConnectionPtr& slot) {
    ConnectionPtr old;
    {
        std::lock_guard guard(mutex_);
        old = std::move(slot);
        slot.reset();
    }
    if (old) old->close();
}

void AccountSession::dropHungUpConnections() {
    if (interactiveLock_.try_lock()) {
        ConnectionPtr interactive;
        {
            std::lock_guard guard(mutex_);
            interactive = interactive_;
        }
        if (interactive && interactive->hungUp()) {
            std::lock_guard guard(mutex_);
            if (interactive_ == interactive) interactive_.reset();
        }
        interactiveLock_.unlock();
    }
    ConnectionPtr older;
    {
        std::lock_guard guard(mutex_);
        if (!olderMailActive_) older = olderMailConnection_;
    }
    if (older && older->hungUp()) {
        std::lock_guard guard(mutex_);
        if (olderMailConnection_ == older) olderMailConnection_.reset();
    }
}

bool AccountSession::undo(const std::string& group) {
    auto hold = holdReplay();
    return store_->undo(group);
}

std::unique_lock<std::mutex> AccountSession::holdReplay() { return std::unique_lock(replayMutex_); }

}  // namespace nimbra

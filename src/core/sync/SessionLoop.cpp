// The background sync loop: cycle, recent bodies, sleep, and again.
#include <chrono>
#include <set>
#include <thread>
#include <utility>

#include "imap/IMAPConnection.h"
#include "net/MailError.h"
#include "net/TransportError.h"
#include "platform/Text.h"
#include "sync/AccountSession.h"
#include "sync/SyncCancelled.h"
#include "sync/SyncLog.h"
#include "sync/SyncRules.h"

namespace nimbra {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::string since(SteadyClock::time_point start) { return synclog::seconds(SteadyClock::now() - start); }

// The server could not be reached or the connection to it broke: the network, not a
// server that answers and fails.
bool isNetworkFailure(const std::exception& e) {
    if (const auto* transport = dynamic_cast<const TransportError*>(&e))
        return transport->kind() != TransportError::Kind::tls;
    const auto* mail = dynamic_cast<const MailError*>(&e);
    return mail && mail->kind() == MailError::Kind::connectionClosed;
}

}  // namespace

AccountSession::ConnectionPtr AccountSession::backgroundConnection(bool asked) {
    {
        std::lock_guard guard(mutex_);
        if (background_) return background_;
    }
    struct Settled {
        OnceSignal& signal;
        ~Settled() { signal.open(); }
    } settled{firstSignIn_};
    ConnectionPtr connection = openConnection(nullptr, {.asked = asked});
    enableChangeTracking(*connection);
    std::lock_guard guard(mutex_);
    background_ = connection;
    return connection;
}

bool AccountSession::waitForSignInChance(std::stop_token stop) {
    // While the stored credential is one the server refused, no cycle runs: the loop only
    // looks again (locally) for a changed credential, a reconnect or the end of the pause.
    const std::string fingerprint = credentialFingerprint();
    auto left = authGate_.secondsUntilRetry(fingerprint);
    if (!left) return true;
    firstSignIn_.open();  // the others find the gate closed too
    if (auto message = authGate_.blocked(fingerprint)) setState(SyncState::authFailed(*message));
    wake_.wait(std::min(*left, syncrules::sleepWhenFailing), stop);
    kickPending_ = false;
    return false;
}

bool AccountSession::waitForConnectChance(std::stop_token stop) {
    // The account's pause between attempts, waited out before connecting. A kick only has
    // it look again: what the user asks for (check now, the network back) ends it.
    {
        std::lock_guard guard(mutex_);
        if (background_) return true;
    }
    const double left = pacer_->secondsUntilNext();
    if (left <= 0) return true;
    wake_.wait(left, stop);
    kickPending_ = false;
    return false;
}

bool AccountSession::loopFailing() const {
    std::lock_guard guard(mutex_);
    return failedCycles_ > 0 || waitingForNetwork_;
}

double AccountSession::nextSleep(std::optional<double> opDelay) {
    std::lock_guard guard(mutex_);
    return syncrules::loopSleep(state_, pushActive_, opDelay, failedCycles_);
}

void AccountSession::runLoop(std::stop_token stop) {
    loopThread_ = std::this_thread::get_id();
    bool tried = false;
    while (!stop.stop_requested()) {
        // What the user asks for is tried at once, past a refused sign-in.
        const bool asked = userAsked_.exchange(false);
        if (!asked && !waitForSignInChance(stop)) continue;
        // A new session waits out quietly the pause its account's last one left (it was
        // replaced, say, while it connected). Later a refused attempt counts as the loop's
        // own failure: the state shows why, and the loop's sleep grows as it would have.
        if (!asked && !tried && !waitForConnectChance(stop)) continue;
        tried = true;

        std::jthread slowCycle([this](std::stop_token timer) {
            if (clock_->sleep(syncrules::slowCycleDelay, timer)) reportSlowCycle();
        });
        {
            const SyncState current = state();
            if (current.kind == SyncState::Kind::offline || current.kind == SyncState::Kind::authFailed)
                setState(SyncState::syncing());
        }
        {
            std::lock_guard guard(mutex_);
            cycleRunning_ = true;
        }
        const auto start = SteadyClock::now();
        auto endCycle = [&] {
            {
                std::lock_guard guard(mutex_);
                cycleRunning_ = false;
            }
            slowCycle.request_stop();
        };
        try {
            cycle(stop, asked);
            bool reachedAgain;
            {
                std::lock_guard guard(mutex_);
                cycleRunning_ = false;
                reachedAgain = waitingForNetwork_ || failedCycles_ > 0;
                failedCycles_ = 0;
                pushFarewell_.reset();
                waitingForNetwork_ = false;
            }
            // The server answers again: push, which left it to the loop meanwhile, need not
            // wait out its pause.
            if (reachedAgain) pushWake_.kick();
            synclog::log([&] { return "cycle " + since(start); });
            if (const SyncState settled = settledState(); state() == settled)
                postStatus();
            else
                setState(settled);
            {
                std::lock_guard guard(mutex_);
                ++completedCycles_;
            }
            prefetchRecentBodies(stop);
            // Older mail, now the newest bodies are in: bodies left are the download's.
            startDownloadingOlderMail();
            setState(settledState());  // the bodies may have found the disk full
            endCycle();
        } catch (const SyncCancelled&) {
            endCycle();
            return;
        } catch (const std::exception& e) {
            endCycle();
            // A failure caused by stop() closing the connection is a cancellation.
            if (stop.stop_requested()) return;
            synclog::log([&] { return "cycle failed " + since(start) + ": " + e.what(); });
            closeAndClear(background_);
            // A disk too full to write mail on is no fault of the server's.
            const auto storage = StoragePause::of(e, false);
            std::optional<std::string> farewell;
            {
                // Only a server that answers and fails is given more and more time; after
                // a network failure the next attempt comes on the plain schedule, or at
                // once when push or the system sees the network back.
                std::lock_guard guard(mutex_);
                waitingForNetwork_ = isNetworkFailure(e);
                failedCycles_ = waitingForNetwork_ || storage ? 0 : failedCycles_ + 1;
                // What the server said as it closed push's connection explains the first
                // attempt that failed after it; a later one is told in its own words, so the
                // account always says why its latest attempt failed.
                if (waitingForNetwork_) farewell = std::exchange(pushFarewell_, std::nullopt);
                if (storage) storagePause_ = storage;
            }
            const auto* mail = dynamic_cast<const MailError*>(&e);
            if (storage)
                setState(SyncState::paused(storage->sentence));
            else if (mail && refusesCredential(*mail))
                setState(SyncState::authFailed(mail->payload()));
            else if (farewell && !(mail && !mail->payload().empty()))
                setState(SyncState::offline(*farewell));  // the server's own words, not just "refused"
            else
                setState(SyncState::offline(e.what()));
        }
        if (stop.stop_requested()) return;
        // After an attempt nobody answered, knocks at the server's port tell when it is back.
        std::jthread knocking;
        if (pacer_->unansweredPause()) knocking = std::jthread([this](std::stop_token s) { knockUntilTaken(s); });
        wake_.wait(nextSleep(store_->nextOpDelay(account_.id)), stop);
        kickPending_ = false;
    }
}

SyncState AccountSession::settledState() const {
    if (downloadsPaused()) {
        std::lock_guard guard(mutex_);
        if (storagePause_) return SyncState::paused(storagePause_->sentence);
    }
    if (auto sentence = unstableFolderSentence()) return SyncState::paused(*sentence);
    return SyncState::idle();
}

std::optional<std::string> AccountSession::unstableFolderSentence() const {
    const auto unstable = renumberWatch_.unstableFolders();
    if (unstable.empty()) return std::nullopt;
    std::string which = "A folder";
    {
        std::lock_guard guard(mutex_);
        for (const Folder& f : folders_)
            if (f.id == unstable.front())
                which = f.role == FolderRole::inbox
                            ? "The Inbox"
                            : "The folder \u201c" + text::replacingControls(text::withoutBidiControls(f.name)) + "\u201d";
    }
    return which + " cannot be kept in sync: the mail server gives its messages new numbers each time they are read. "
                   "Tandor tries again every hour.";
}

void AccountSession::cycle(std::stop_token stop, bool asked) {
    const auto start = SteadyClock::now();
    resumeDownloadsWhenPossible();
    ConnectionPtr connection;
    {
        std::lock_guard guard(mutex_);
        connection = background_;
    }
    if (connection) {
        // A connection kept from the last cycle may have died meanwhile (an outage, a
        // server that drops idle clients): found out here, not blamed on a queued action.
        try {
            connection->noop();
        } catch (const std::exception&) {
            if (stop.stop_requested()) throw;
            closeAndClear(background_);
            connection.reset();
        }
    }
    if (!connection) connection = backgroundConnection(asked);
    synclog::log([&] { return "connected " + since(start); });
    dropHungUpConnections();
    try {
        runOps(*connection, stop);
    } catch (const SyncCancelled&) {
        throw;
    } catch (const std::exception&) {
        // An operation failed in a way that may have broken the connection. It was
        // counted and waits its turn again, so the cycle goes on, on a fresh connection.
        if (stop.stop_requested()) throw;
        closeAndClear(background_);
        connection = backgroundConnection(asked);
    }

    std::vector<Folder> folders;
    {
        std::lock_guard guard(mutex_);
        folders = folders_;
    }
    if (folders.empty()) {
        folders = store_->folders(account_.id);
        if (folders.empty()) folders = store_->syncFolders(account_.id, {{"INBOX", "INBOX", FolderRole::inbox}});
        std::lock_guard guard(mutex_);
        folders_ = folders;
    }

    unverifiedFolders_.clear();
    for (const Folder& f : folders) {
        if (f.role != FolderRole::inbox) continue;
        const bool verified = syncHeaders(*connection, f.id, stop);
        synclog::log([&] { return "inbox done " + since(start); });
        startOlderMail(OlderWork::headers);
        if (verified) prefetchBodies(*connection, f.id, syncrules::inboxBodyBudget, stop);
        else unverifiedFolders_.insert(f.id);
        break;
    }

    const Date now = clock_->now();
    bool listingDue;
    {
        std::lock_guard guard(mutex_);
        listingDue = !lastFolderList_ || now.timeIntervalSince(*lastFolderList_) > syncrules::folderListAge;
    }
    if (listingDue) listFolders(*connection);

    std::map<std::int64_t, Date> watched;
    {
        std::lock_guard guard(mutex_);
        folders = folders_;
        watched = watched_;
    }
    for (const Folder& f : syncrules::foldersForCycle(folders, account_.provider, watched, clock_->now())) {
        throwIfStopped(stop);
        try {
            if (!syncHeaders(*connection, f.id, stop)) unverifiedFolders_.insert(f.id);
        } catch (const MailError& e) {
            if (e.kind() != MailError::Kind::commandFailed) throw;
        }
    }
    startOlderMail(OlderWork::headers);
    runOps(*connection, stop);
    synclog::log([&] { return "cycle done " + since(start); });
}

void AccountSession::prefetchRecentBodies(std::stop_token stop) {
    ConnectionPtr connection = backgroundConnection();
    std::vector<std::int64_t> candidates;
    {
        std::lock_guard guard(mutex_);
        for (const Folder& f : folders_)
            if ((f.role == FolderRole::inbox || f.role == FolderRole::sent || f.role == FolderRole::drafts ||
                 watched_.count(f.id)) &&
                !unverifiedFolders_.count(f.id))
                candidates.push_back(f.id);
    }
    // With no older-mail download under way, the recent bodies it would come for are the
    // loop's too: mail another program filed in the archive is fetched here, rather than by
    // a download that opens a connection, signs in, fetches that one body and closes.
    if (!olderMailRunning()) {
        const std::set<std::int64_t> taken(candidates.begin(), candidates.end());
        for (std::int64_t id : olderBodyFolders({}))
            if (!taken.count(id) && !unverifiedFolders_.count(id)) candidates.push_back(id);
    }
    for (std::int64_t id : candidates) {
        if (kickPending_) continue;
        throwIfStopped(stop);
        prefetchBodies(*connection, id, syncrules::recentBodyBudget, stop);
    }
    runOps(*connection, stop);
}

}  // namespace nimbra

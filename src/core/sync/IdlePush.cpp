// IMAP push: a connection of its own idles on the inbox and kicks the sync loop when the
// server reports a change.
#include <algorithm>
#include <optional>

#include "imap/IMAPConnection.h"
#include "net/MailError.h"
#include "sync/AccountSession.h"
#include "sync/SyncCancelled.h"
#include "sync/SyncRules.h"

namespace nimbra {
namespace {

// The pause before the next attempt: 5 s after a connection that worked (the server
// dropped it, or the session reconnects), then twice as long after each attempt in a row
// that fails, up to the sync loop's idle sleep. A server out of reach is not asked every
// few seconds while nothing else happens; the sync loop reaching it again, or the system
// reporting the network back, ends the pause at once. A connection works once the server
// has accepted an IDLE on it; one dropped before it lasted as long as the longest pause
// makes the pause after the next such drop twice as long, so a server that ends push at
// once is not asked again and again either.
constexpr double firstRetryPause = 5;
constexpr double longestRetryPause = syncrules::sleepWhenIdle;

double retryPause(int failedAttempts) {
    double pause = firstRetryPause;
    for (int i = 0; i < failedAttempts && pause < longestRetryPause; ++i) pause *= 2;
    return std::min(pause, longestRetryPause);
}

// IDLEs on one connection begin at least this far apart, so push wakes the sync loop at
// most this often however the server behaves (news at every IDLE, IDLEs it ends at once);
// a change it reports meanwhile is told at the next IDLE.
constexpr double idleSpacing = 10;

}  // namespace

void AccountSession::runIdle(std::stop_token stop) {
    if (!firstSignIn_.wait(stop)) return;
    int failedAttempts = 0;  // attempts in a row that ended before push was active
    int quickLosses = 0;     // connections in a row that worked, but not for long
    bool lost = false;       // push was active until its connection ended
    const double spacing = std::min(idleSpacing, options_.idlePeriod);
    while (!stop.stop_requested()) {
        if (loopFailing()) {
            // The sync loop's last cycle failed: push leaves the server to it, which says
            // why and wakes push once a cycle completes. Two tasks taking turns at a
            // failing server would ask it twice as often.
            pushWake_.wait(retryPause(++failedAttempts), stop);
            continue;
        }
        ConnectionPtr connection;
        std::optional<Date> accepted;  // when the server first accepted an IDLE here
        try {
            connection = openConnection();
            {
                std::lock_guard guard(mutex_);
                pushConnection_ = connection;
            }
            if (!connection->has("IDLE")) {
                connection->logout();
                // Push ends for the session's life; the loop keeps its shorter idle sleep.
                std::lock_guard guard(mutex_);
                pushConnection_.reset();
                return;
            }
            connection->select("INBOX");
            bool networkBack;
            {
                std::lock_guard guard(mutex_);
                pushFarewell_.reset();
                networkBack = waitingForNetwork_;
            }
            // The loop last failed to reach the server, which has just answered here.
            if (networkBack) kick();
            // Push is active, and the loop sleeps long, only once the server has accepted
            // an IDLE: one that never does leaves the loop on its plain schedule.
            const auto onEvent = [&](IMAPConnection::IdleEvent event) {
                if (event == IMAPConnection::IdleEvent::news) {
                    kick();
                } else if (!accepted) {
                    accepted = clock_->now();
                    std::lock_guard guard(mutex_);
                    pushActive_ = true;
                }
            };
            std::optional<Date> lastStart;
            while (!stop.stop_requested()) {
                if (lastStart) {
                    const double wait = spacing - clock_->now().timeIntervalSince(*lastStart);
                    if (wait > 0 && !clock_->sleep(wait, stop)) break;
                }
                // Another UIDVALIDITY announced during an IDLE leaves nothing selected.
                if (!connection->selectedMailbox()) connection->select("INBOX");
                lastStart = clock_->now();
                connection->idle(options_.idlePeriod, onEvent);
            }
        } catch (const MailError& e) {
            if (e.kind() == MailError::Kind::connectionClosed && !e.payload().empty()) {
                std::lock_guard guard(mutex_);
                pushFarewell_ = e.what();
            }
        } catch (...) {
            // Every failure leads to a pause and a new attempt; the sync loop reports state.
        }
        {
            std::lock_guard guard(mutex_);
            pushActive_ = false;
            if (pushConnection_ == connection) pushConnection_.reset();
        }
        if (connection) connection->close();
        if (stop.stop_requested()) return;
        if (accepted) {
            lost = true;
        } else if (lost) {
            // Not just this connection: the server is gone or refuses us. The loop sleeps
            // long while push works, so it is woken to find out and tell the user now.
            lost = false;
            kick();
        }
        int pause;
        if (accepted) {
            const bool lasted = clock_->now().timeIntervalSince(*accepted) >= longestRetryPause;
            failedAttempts = 0;
            pause = lasted ? 0 : quickLosses;
            quickLosses = lasted ? 0 : quickLosses + 1;
        } else {
            pause = ++failedAttempts;
        }
        pushWake_.wait(retryPause(pause), stop);
    }
}

}  // namespace nimbra

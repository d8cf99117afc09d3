// IMAP push: a connection of its own idles on the inbox and kicks the sync loop when the
// server reports a change.
#include <algorithm>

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
// reporting the network back, ends the pause at once.
constexpr double firstRetryPause = 5;
constexpr double longestRetryPause = syncrules::sleepWhenIdle;

double retryPause(int failedAttempts) {
    double pause = firstRetryPause;
    for (int i = 0; i < failedAttempts && pause < longestRetryPause; ++i) pause *= 2;
    return std::min(pause, longestRetryPause);
}

}  // namespace

void AccountSession::runIdle(std::stop_token stop) {
    if (!firstSignIn_.wait(stop)) return;
    int failedAttempts = 0;  // attempts in a row that ended before push was active
    bool lost = false;       // push was active until its connection ended
    while (!stop.stop_requested()) {
        ConnectionPtr connection;
        bool reached = false;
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
                pushActive_ = true;
                pushFarewell_.reset();
                networkBack = waitingForNetwork_;
            }
            reached = true;
            // The loop last failed to reach the server, which has just answered here.
            if (networkBack) kick();
            while (!stop.stop_requested()) {
                if (connection->idle(options_.idlePeriod)) kick();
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
        if (reached) {
            lost = true;
        } else if (lost) {
            // Not just this connection: the server is gone or refuses us. The loop sleeps
            // long while push works, so it is woken to find out and tell the user now.
            lost = false;
            kick();
        }
        failedAttempts = reached ? 0 : failedAttempts + 1;
        pushWake_.wait(retryPause(failedAttempts), stop);
    }
}

}  // namespace nimbra

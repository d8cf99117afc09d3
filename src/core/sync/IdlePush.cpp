// IMAP push: a connection of its own idles on the inbox and kicks the sync loop when the
// server reports a change.
#include "imap/IMAPConnection.h"
#include "sync/AccountSession.h"
#include "sync/SyncCancelled.h"

namespace nimbra {
namespace {

constexpr double retryPause = 5;

}  // namespace

void AccountSession::runIdle(std::stop_token stop) {
    if (!firstSignIn_.wait(stop)) return;
    while (!stop.stop_requested()) {
        ConnectionPtr connection;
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
                networkBack = waitingForNetwork_;
            }
            // The loop last failed to reach the server, which has just answered here.
            if (networkBack) kick();
            while (!stop.stop_requested()) {
                if (connection->idle(options_.idlePeriod)) kick();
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
        clock_->sleep(retryPause, stop);
    }
}

}  // namespace nimbra

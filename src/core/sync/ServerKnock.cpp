// Knocking at a server that does not answer: while the sync loop sleeps after an attempt
// nobody took (the port refused it, or could not be reached), the session opens a bare TCP
// connection to the server's port now and then and closes it at once, sending nothing.
// That costs the server nothing while it is down, and once it takes a knock the account's
// pause ends and the loop tries at once, instead of up to five minutes later; push follows
// when the loop has signed in. A server that takes connections and then fails is not
// knocked at: only the pause, which grows, decides when it is asked again.
//
// The knock wakes the loop only. The loop's attempt may still be refused without a word to
// the network when another task's attempt holds the account's one probe; the loop then
// sleeps again and the knocks go on, so the word that the server is back is not lost.
//
// Nothing waits for a knock but the knocking itself: its name lookup cannot be cut short
// (a resolver that never answers holds it for as long as the system's own time-outs), so
// it runs on a thread of its own that nobody joins, and a stop, a check for mail or the
// network coming back walks away from it at once. One knock is in flight at a time.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "net/Socket.h"
#include "sync/AccountSession.h"

namespace nimbra {
namespace {

// Knocks come 1, 2 and 4 seconds apart and then every 8 seconds, for as long as the loop
// sleeps after an attempt nobody answered.
constexpr double firstKnockPause = 1;
constexpr double longestKnockPause = 8;
// How long a knock waits for the server to take it.
constexpr double knockTimeout = 5;

}  // namespace

// What one knock found, once it has found it.
struct AccountSession::KnockAnswer {
    std::mutex mutex;
    std::condition_variable_any arrived;
    std::optional<bool> taken;

    bool answered() {
        std::lock_guard lock(mutex);
        return taken.has_value();
    }
};

bool AccountSession::knockAt(const std::string& host, int port) {
    try {
        Socket socket;
        socket.connect(host, port, knockTimeout);
        return true;
    } catch (...) {
        return false;
    }
}

bool AccountSession::knock(std::stop_token stop) {
    std::shared_ptr<KnockAnswer> answer;
    {
        std::lock_guard guard(mutex_);
        // An answer that came while nobody waited for it is old news.
        if (knockInFlight_ && knockInFlight_->answered()) knockInFlight_.reset();
        if (!knockInFlight_) {
            // The knock holds nothing of the session's: it may outlive it.
            knockInFlight_ = answer = std::make_shared<KnockAnswer>();
            std::function<bool(const std::string&, int)> how = knockAt;
            if (options_.knock) how = options_.knock;
            std::thread([answer, how = std::move(how), host = account_.server.imapHost,
                         port = static_cast<int>(account_.server.imapPort)] {
                const bool taken = how(host, port);
                {
                    std::lock_guard lock(answer->mutex);
                    answer->taken = taken;
                }
                answer->arrived.notify_all();
            }).detach();
        }
        answer = knockInFlight_;
    }
    std::optional<bool> taken;
    {
        std::unique_lock lock(answer->mutex);
        answer->arrived.wait(lock, stop, [&] { return answer->taken.has_value(); });
        taken = answer->taken;
    }
    if (!taken) return false;  // stopped: the knock goes on alone, and the next one waits for it
    std::lock_guard guard(mutex_);
    if (knockInFlight_ == answer) knockInFlight_.reset();
    return *taken;
}

void AccountSession::knockUntilTaken(std::stop_token stop) {
    double pause = firstKnockPause;
    bool knockNow = false;
    while (knockNow || clock_->sleep(pause, stop)) {
        if (!knockNow) pause = std::min(2 * pause, longestKnockPause);
        knockNow = false;
        // The knock is for the pause now, and only while nobody answered the last attempt.
        const auto unanswered = pacer_->unansweredPause();
        if (!unanswered) return;
        if (!knock(stop)) continue;
        if (pacer_->serverTakesConnections(*unanswered)) {
            kick();
            return;
        }
        // Another attempt failed while this one knocked, and set a pause of its own.
        knockNow = true;
    }
}

}  // namespace nimbra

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
#include <algorithm>
#include <stop_token>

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

bool AccountSession::knock(std::stop_token stop) const {
    Socket socket;
    std::stop_callback onStop(stop, [&] { socket.interrupt(); });
    try {
        socket.connect(account_.server.imapHost, static_cast<int>(account_.server.imapPort), knockTimeout);
        return true;
    } catch (...) {
        return false;
    }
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

// Knocking at a server that does not answer: while the account's attempts wait out a pause
// set by a connection nobody took (the port refused it, or could not be reached), the
// session opens a bare TCP connection to the server's port now and then and closes it at
// once, sending nothing. That costs the server nothing while it is down, and once it takes
// the knock, the pause ends and the loop and push try at once, instead of up to five
// minutes later. A server that takes connections and then fails is not knocked at: only
// the pause, which grows, decides when it is asked again. One knock taken is enough for a
// pause: the next knock waits for the attempt it let go to fail without an answer too.
#include <algorithm>
#include <limits>
#include <stop_token>

#include "net/Socket.h"
#include "sync/AccountSession.h"

namespace nimbra {
namespace {

// Knocks come 1, 2 and 4 seconds apart and then every 8 seconds, for as long as the
// account's attempts fail without an answer.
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

void AccountSession::runKnock(std::stop_token stop) {
    double pause = firstKnockPause;
    std::optional<std::uint64_t> taken;  // the pause whose knock the server took
    while (!stop.stop_requested()) {
        const auto unanswered = pacer_->unansweredPause();
        if (pacer_->failures() == 0) pause = firstKnockPause;
        if (!unanswered || unanswered == taken) {
            // An attempt that fails without an answer kicks this wait.
            knockWake_.wait(std::numeric_limits<double>::infinity(), stop);
            continue;
        }
        if (!clock_->sleep(pause, stop)) continue;
        pause = std::min(2 * pause, longestKnockPause);
        // Another attempt may have failed meanwhile: the knock is for the pause now.
        const auto now = pacer_->unansweredPause();
        if (!now || now == taken || !knock(stop)) continue;
        taken = now;
        pacer_->serverTakesConnections(*now);
        pushWake_.kick();
        kick();
    }
}

}  // namespace nimbra

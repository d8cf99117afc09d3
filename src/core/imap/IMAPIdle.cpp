// IDLE on the calling thread: the wait for the server is bounded by the IDLE timer, and
// DONE is written by the same thread, so the TLS stream is never used from two threads.
#include <chrono>

#include "imap/IMAPConnection.h"
#include "imap/IMAPSlot.h"
#include "net/MailError.h"

namespace nimbra {

namespace {

constexpr double idleWriteTimeout = 60;
constexpr double idleReadGrace = 90;

double secondsUntil(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(t - std::chrono::steady_clock::now()).count();
}

}  // namespace

void IMAPConnection::finishIdle(bool& idleNeedsDone) {
    if (!idleNeedsDone) return;
    idleNeedsDone = false;
    try {
        transport_.write("DONE\r\n", idleWriteTimeout * timeoutScale_);
    } catch (...) {
        // The IDLE then ends by its read time-out or by the stream's failure.
    }
}

bool IMAPConnection::idle(double timeout) {
    Slot slot(*this);
    bool idleNeedsDone = false;
    try {
        const std::string tag = "B" + std::to_string(++tagCounter_);
        transport_.write(tag + " IDLE\r\n", idleWriteTimeout * timeoutScale_);

        const double readTimeout = timeout + idleReadGrace * timeoutScale_;
        // The whole IDLE, its DONE and the server's answer fit in one read time-out; what
        // the server says meanwhile is only a sign of change, never kept.
        CommandBudget budget(readTimeout);
        const auto timerEnd = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
        bool timerFired = false;
        bool changed = false;
        for (;;) {
            if (!timerFired) {
                const double left = secondsUntil(timerEnd);
                if (left <= 0) {
                    timerFired = true;
                    finishIdle(idleNeedsDone);
                    continue;
                }
                if (!transport_.waitForInput(std::min(left, readTimeout))) continue;
            }
            IMAPResponse response(readParts(budget));
            budget.account(UntaggedUse::ignored);
            if (response.isContinuation()) {
                idleNeedsDone = true;
                // The timer already fired before the server acknowledged: end at once
                // instead of waiting for the read time-out.
                if (timerFired) finishIdle(idleNeedsDone);
            } else if (response.isUntagged()) {
                if (response.status == IMAPStatus::bye) throw closedByServer(response);
                const auto keyword = response.keyword();
                if (keyword == "EXISTS" || keyword == "EXPUNGE" || keyword == "VANISHED" || keyword == "FETCH" ||
                    keyword == "RECENT") {
                    finishIdle(idleNeedsDone);
                    changed = true;
                }
            } else if (response.isTagged(tag)) {
                if (response.status == IMAPStatus::ok) return changed;
                throw MailError::commandFailed(response.text);
            }
        }
    } catch (...) {
        failAndClose();
    }
}

}  // namespace nimbra

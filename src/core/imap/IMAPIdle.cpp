// IDLE on the calling thread: the wait for the server is bounded by the IDLE timer, and
// DONE is written by the same thread, so the TLS stream is never used from two threads.
#include <algorithm>
#include <chrono>

#include "imap/IMAPConnection.h"
#include "imap/IMAPSlot.h"
#include "net/MailError.h"
#include "net/TransportError.h"

namespace nimbra {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr double idleWriteTimeout = 60;
constexpr double idleReadGrace = 90;
// What the server has to accept an IDLE, and to end it after DONE: as long as for any
// short command. One that takes longer is not listening, and the connection is dead.
constexpr double idleAnswerTimeout = 60;
// Messages whose reported flags are remembered; past that the memory starts afresh.
constexpr std::size_t maxReportedFlags = 10'000;

SteadyClock::time_point after(double seconds) {
    return SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}

double secondsUntil(SteadyClock::time_point t) { return std::chrono::duration<double>(t - SteadyClock::now()).count(); }

}  // namespace

void IMAPConnection::finishIdle(bool& idleNeedsDone) {
    if (!idleNeedsDone) return;
    idleNeedsDone = false;
    try {
        transport_.write("DONE\r\n", idleWriteTimeout * timeoutScale_);
    } catch (...) {
        // The IDLE then ends by the wait for its answer or by the stream's failure.
    }
}

bool IMAPConnection::idleNews(const IMAPResponse& response) {
    const auto keyword = response.keyword();
    if (keyword == "EXISTS") {
        // A server may repeat the size at any time: only another size is news.
        const auto count = response.number("EXISTS");
        const bool news = !count || count != exists_;
        noteMailboxState(response, false);
        return news;
    }
    if (keyword == "EXPUNGE") {
        if (exists_ && *exists_ > 0) --*exists_;
        reportedFlags_.clear();  // the messages after it moved up one place
        return true;
    }
    if (keyword == "VANISHED") {
        // "VANISHED (EARLIER)" only answers a fetch; without it, messages went.
        return response.tokens.size() < 2 || !response.tokens[1].listValue();
    }
    if (keyword == "FETCH") {
        // The flags of a message: news unless this connection heard the same ones before.
        auto fetched = parseFetch(response);
        if (!fetched || !fetched->flags) return false;
        std::vector<std::string> flags = std::move(*fetched->flags);
        std::sort(flags.begin(), flags.end());
        if (reportedFlags_.size() >= maxReportedFlags) reportedFlags_.clear();
        auto [known, added] = reportedFlags_.try_emplace(fetched->sequence, flags);
        if (!added && known->second == flags) return false;
        known->second = std::move(flags);
        return true;
    }
    // RECENT counts messages new to this session, which an EXISTS reports as well; another
    // UIDVALIDITY means every message is another.
    return noteMailboxState(response, false);
}

bool IMAPConnection::idle(double timeout, const std::function<void(IdleEvent)>& onEvent) {
    Slot slot(*this);
    bool idleNeedsDone = false;
    try {
        const std::string tag = "B" + std::to_string(++tagCounter_);
        transport_.write(tag + " IDLE\r\n", idleWriteTimeout * timeoutScale_);

        // The whole IDLE, its DONE and the server's answer fit in one read time-out; what
        // the server says meanwhile is only a sign of change, never kept.
        CommandBudget budget(timeout + idleReadGrace * timeoutScale_);
        const double answerWithin = idleAnswerTimeout * timeoutScale_;
        const auto timerEnd = after(timeout);
        // Waiting for the server to accept, idling until the timer or news, then waiting for
        // the server to end the IDLE after DONE; each wait has its end.
        enum class Phase { asking, idling, ending } phase = Phase::asking;
        auto phaseEnd = after(answerWithin);
        bool changed = false;
        auto end = [&] {
            phase = Phase::ending;
            finishIdle(idleNeedsDone);
            phaseEnd = after(answerWithin);
        };
        for (;;) {
            const double left = secondsUntil(phaseEnd);
            if (left <= 0) {
                if (phase != Phase::idling)
                    throw TransportError(TransportError::Kind::timedOut,
                                         "The mail server “" + host_ + "” did not answer in time.");
                end();
                continue;
            }
            if (!transport_.waitForInput(left)) continue;
            IMAPResponse response(readParts(budget));
            budget.account(UntaggedUse::ignored);
            if (response.isContinuation()) {
                if (phase != Phase::asking) continue;
                idleNeedsDone = true;
                phase = Phase::idling;
                phaseEnd = timerEnd;
                if (onEvent) onEvent(IdleEvent::accepted);
                // News that came before the acknowledgement ends the IDLE now.
                if (changed) end();
            } else if (response.isUntagged()) {
                if (response.status == IMAPStatus::bye) throw closedByServer(response);
                if (idleNews(response) && !changed) {
                    changed = true;
                    if (onEvent) onEvent(IdleEvent::news);
                    if (phase == Phase::idling) end();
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

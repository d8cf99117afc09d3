/*
 * Paces connection attempts that share one object: after a failure, begin lets a single probe
 * through once the pause is over and meets other callers with the last failure. Each Attempt
 * reports its outcome through settle, which clears the failures on a sign-in and sets the next
 * pause on a counted failure. Both raise generation_, so a result from an attempt begun earlier
 * can be told apart.
 */
#include "sync/ConnectPacer.h"

#include <algorithm>
#include <cmath>

#include "net/TransportError.h"

namespace nimbra {

namespace {

enum Outcome { signedInOutcome, failedOutcome, withdrawnOutcome };

}  // namespace

ConnectPacer::Attempt::Attempt(Attempt&& other) noexcept
    : pacer_(std::move(other.pacer_)), generation_(other.generation_), probe_(other.probe_) {
    other.pacer_.reset();
}

ConnectPacer::Attempt& ConnectPacer::Attempt::operator=(Attempt&& other) noexcept {
    if (this == &other) return *this;
    settle(failedOutcome);
    pacer_ = std::move(other.pacer_);
    other.pacer_.reset();
    generation_ = other.generation_;
    probe_ = other.probe_;
    return *this;
}

// An attempt dropped without a report counts as failed; one already settled or moved from has no
// pacer_ and does nothing here.
ConnectPacer::Attempt::~Attempt() { settle(failedOutcome); }

bool ConnectPacer::Attempt::signedIn() { return settle(signedInOutcome); }

void ConnectPacer::Attempt::failed(std::function<void()> rethrow, bool answered) {
    settle(failedOutcome, std::move(rethrow), answered);
}

void ConnectPacer::Attempt::withdraw() { settle(withdrawnOutcome); }

bool ConnectPacer::Attempt::settle(int outcome, std::function<void()> rethrow, bool answered) {
    if (!pacer_) return false;
    // Emptying pacer_ first lets an attempt settle only once.
    const auto pacer = std::move(pacer_);
    pacer_.reset();
    return pacer->settle(*this, outcome, std::move(rethrow), answered);
}

std::shared_ptr<ConnectPacer> ConnectPacer::make(std::shared_ptr<Clock> clock) {
    std::shared_ptr<ConnectPacer> pacer(new ConnectPacer(std::move(clock)));
    // begin makes the pointer it gives each Attempt from self_, so this must be set before the
    // pacer is used.
    pacer->self_ = pacer;
    return pacer;
}

double ConnectPacer::pauseAfter(int failures) {
    if (failures < 1) return 0;
    // The third failure in a row gives four times firstPause, unless longestPause is shorter.
    return std::min(longestPause, firstPause * std::pow(2.0, std::min(failures - 1, 16)));
}

ConnectPacer::Attempt ConnectPacer::begin() {
    std::function<void()> refusal;
    {
        std::lock_guard guard(mutex_);
        if (failures_ == 0) return Attempt(self_.lock(), generation_, false);
        if (!probing_ && clock_->now().secondsSince1970 >= nextAt_) {
            probing_ = true;
            return Attempt(self_.lock(), generation_, true);
        }
        refusal = lastFailure_;
    }
    // Runs after the mutex is released, so the callback may use the pacer. Should it be empty or
    // return, the error below is thrown instead.
    if (refusal) refusal();
    throw TransportError(TransportError::Kind::io, abandoned);
}

double ConnectPacer::secondsUntilNext() const {
    std::lock_guard guard(mutex_);
    if (failures_ == 0 || probing_) return 0;
    return std::max(0.0, nextAt_ - clock_->now().secondsSince1970);
}

int ConnectPacer::failures() const {
    std::lock_guard guard(mutex_);
    return failures_;
}

std::optional<std::uint64_t> ConnectPacer::unansweredPause() const {
    std::lock_guard guard(mutex_);
    if (failures_ == 0 || !unanswered_) return std::nullopt;
    return generation_;
}

bool ConnectPacer::serverTakesConnections(std::uint64_t pause) {
    std::lock_guard guard(mutex_);
    // The number from unansweredPause goes stale with the next counted outcome, so late news
    // cannot shorten a newer pause.
    if (pause != generation_ || failures_ == 0) return false;
    nextAt_ = std::min(nextAt_, clock_->now().secondsSince1970);
    return true;
}

void ConnectPacer::expedite() {
    std::lock_guard guard(mutex_);
    nextAt_ = std::min(nextAt_, clock_->now().secondsSince1970);
    // Remembered for an attempt still running: if it fails, its pause is zero, once.
    expedited_ = true;
}

bool ConnectPacer::settle(const Attempt& attempt, int outcome, std::function<void()> rethrow, bool answered) {
    std::lock_guard guard(mutex_);
    const bool current = attempt.generation_ == generation_;
    if (attempt.probe_ && current) probing_ = false;
    switch (outcome) {
        case signedInOutcome: {
            const bool reachedAgain = failures_ > 0;
            failures_ = 0;
            nextAt_ = 0;
            probing_ = false;
            expedited_ = false;
            unanswered_ = false;
            lastFailure_ = {};
            ++generation_;
            return reachedAgain;
        }
        case failedOutcome:
            // Attempts begun together fail together: they count as one.
            if (!current) return false;
            ++failures_;
            // Of two attempts begun at generation 5, the first failure moves it to 6 and the
            // second no longer matches.
            ++generation_;
            nextAt_ = clock_->now().secondsSince1970 + (expedited_ ? 0 : pauseAfter(failures_));
            expedited_ = false;
            unanswered_ = !answered;
            lastFailure_ = std::move(rethrow);
            return false;
        // Leaves count and pause alone; a current probe has already freed its place above for
        // another.
        case withdrawnOutcome: return false;
    }
    return false;
}

}  // namespace nimbra

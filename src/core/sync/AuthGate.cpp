/*
 * Decides which sign-in errors count against a credential and remembers one refused fingerprint at
 * a time. A refusal stores the message and either a retry time or a hold without end, which the
 * queries then report for that fingerprint alone. Accepting a sign-in clears it all. The mutex
 * guards this shared state.
 */
#include "sync/AuthGate.h"

#include <algorithm>
#include <cmath>

#include "net/MailError.h"
#include "platform/Text.h"

namespace nimbra {

bool refusesCredential(const MailError& error) {
    if (error.kind() != MailError::Kind::authFailed) return false;
    if (!error.serverCode()) return true;  // no password, no sign-in allowed, a refused token
    // Many servers answer a wrong password with a bare NO; only these codes say the server
    // cannot sign anyone in just now.
    const std::string code = text::asciiUpper(error.serverCode()->substr(0, error.serverCode()->find(' ')));
    return code != "UNAVAILABLE" && code != "SERVERBUG" && code != "LIMIT" && code != "INUSE";
}

std::optional<double> AuthGate::secondsUntilRetry(const std::string& fingerprint) const {
    std::lock_guard guard(mutex_);
    if (!fingerprint_ || *fingerprint_ != fingerprint) return std::nullopt;
    // Tested before retryAt_, which refuseUntilChanged leaves as it was.
    if (untilChanged_) return longestPause;  // looked at again then, or when kicked
    const double left = retryAt_ - clock_->now().secondsSince1970;
    if (left <= 0) return std::nullopt;
    return left;
}

std::optional<std::string> AuthGate::blocked(const std::string& fingerprint) const {
    // Called before the guard is taken: it locks mutex_ itself, and a std::mutex must not be
    // locked twice by one thread.
    if (!secondsUntilRetry(fingerprint)) return std::nullopt;
    std::lock_guard guard(mutex_);
    return message_;
}

void AuthGate::refused(const std::string& fingerprint, std::string message) {
    std::lock_guard guard(mutex_);
    // Another credential starts its own count, so its first pause is the shortest.
    if (fingerprint_ != fingerprint) refusals_ = 0;
    ++refusals_;
    fingerprint_ = fingerprint;
    message_ = std::move(message);
    untilChanged_ = false;
    // Refusal 1 waits 60 s and refusal 3 waits 240 s; refusal 7 would give 60 * 64 = 3840 and is
    // cut to 3600. The exponent stops at 16 however long the count grows.
    const double pause = std::min(longestPause, firstPause * std::pow(2.0, std::min(refusals_ - 1, 16)));
    retryAt_ = clock_->now().secondsSince1970 + pause;
}

void AuthGate::refuseUntilChanged(const std::string& fingerprint, std::string message) {
    std::lock_guard guard(mutex_);
    if (fingerprint_ != fingerprint) refusals_ = 0;
    ++refusals_;
    fingerprint_ = fingerprint;
    message_ = std::move(message);
    untilChanged_ = true;
}

std::optional<std::string> AuthGate::refusedUntilChanged(const std::string& fingerprint) const {
    std::lock_guard guard(mutex_);
    if (!untilChanged_ || fingerprint_ != fingerprint) return std::nullopt;
    return message_;
}

void AuthGate::accepted() {
    std::lock_guard guard(mutex_);
    fingerprint_.reset();
    message_.clear();
    retryAt_ = 0;
    refusals_ = 0;
    untilChanged_ = false;
}

int AuthGate::refusals() const {
    std::lock_guard guard(mutex_);
    return refusals_;
}

}  // namespace nimbra

#pragma once
// Keeps a refused sign-in from being tried again and again: once the server refused a
// credential, no connection of the account sends that same credential on its own until
// it changes, the gate is reset (the user signed in again), or a growing pause has passed
// (60 s, doubling up to one hour). What the user asks for explicitly passes the gate. A
// credential refused for good (a token service that will not renew the stored grant) is
// held until it changes or the gate is reset, however long that takes.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Clock.h"

namespace nimbra {

class MailError;

// Whether a sign-in failure says the credential itself is wrong, which is what the gate
// keeps from being sent again: a server's refusal of the sign-in (with or without a response
// code), or a credential missing or refused before any server saw it. A refusal that says
// the server cannot sign anyone in just now (UNAVAILABLE, SERVERBUG, LIMIT, INUSE) is
// failing for now and is tried again like any failing server.
bool refusesCredential(const MailError& error);

class AuthGate {
public:
    explicit AuthGate(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

    // The refusal's message when a credential with this fingerprint must not be sent now.
    std::optional<std::string> blocked(const std::string& fingerprint) const;
    // Seconds until the credential with this fingerprint may be tried again; none when it
    // may be tried now.
    std::optional<double> secondsUntilRetry(const std::string& fingerprint) const;
    void refused(const std::string& fingerprint, std::string message);
    // Holds the credential with this fingerprint until it changes or the gate is reset; even
    // what the user asks for does not send it again.
    void refuseUntilChanged(const std::string& fingerprint, std::string message);
    // The refusal's message while the credential with this fingerprint is held that way.
    std::optional<std::string> refusedUntilChanged(const std::string& fingerprint) const;
    void accepted();
    void reset() { accepted(); }
    int refusals() const;

    static constexpr double firstPause = 60;
    static constexpr double longestPause = 3600;

private:
    std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    std::optional<std::string> fingerprint_;
    std::string message_;
    double retryAt_ = 0;
    int refusals_ = 0;
    bool untilChanged_ = false;
};

}  // namespace nimbra

#pragma once
// Failures of the byte stream itself (name lookup, refusal, TLS trust, resets, time-outs).
// They pass through the protocol clients unchanged and are shown with their own sentence.
#include <stdexcept>
#include <string>

namespace nimbra {

class TransportError : public std::runtime_error {
public:
    enum class Kind { lookupFailed, connectionRefused, timedOut, io, tls };

    TransportError(Kind kind, const std::string& sentence) : std::runtime_error(sentence), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

}  // namespace nimbra

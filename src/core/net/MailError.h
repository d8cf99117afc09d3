#pragma once
// The one error type of the mail core; what() is the sentence shown to the user.
#include <optional>
#include <stdexcept>
#include <string>

namespace nimbra {

class MailError : public std::runtime_error {
public:
    enum class Kind {
        protocolError,
        authFailed,
        commandFailed,
        notConfigured,
        connectionClosed,
        outcomeUnknown,
        unavailable,
    };

    static MailError protocolError(std::string detail) { return {Kind::protocolError, std::move(detail)}; }
    static MailError authFailed(std::string detail) { return {Kind::authFailed, std::move(detail)}; }
    static MailError commandFailed(std::string detail) { return {Kind::commandFailed, std::move(detail)}; }
    static MailError notConfigured(std::string sentence) { return {Kind::notConfigured, std::move(sentence)}; }
    // `reason`: the server's own words when it said why it closed (an IMAP BYE).
    static MailError connectionClosed(std::string reason = {}) { return {Kind::connectionClosed, std::move(reason)}; }
    // The server was handed the whole message, and what it made of it was lost on the way
    // back: it may have been sent. Never to be tried again on its own. `cause`: why the
    // answer was lost, for the log.
    static MailError outcomeUnknown(std::string cause) { return {Kind::outcomeUnknown, std::move(cause)}; }
    // What was asked for cannot be had from the server (the message is no longer there, or
    // its folder waits to be read again): the sentence alone, since the server refused
    // nothing.
    static MailError unavailable(std::string sentence) { return {Kind::unavailable, std::move(sentence)}; }
    // Why a message's body cannot be had: the server no longer has it.
    static constexpr const char* noLongerOnServer = "This message is no longer on the server.";

    Kind kind() const noexcept { return kind_; }
    const std::string& payload() const noexcept { return payload_; }
    // For a command the server refused: the response code of its answer, e.g.
    // "AUTHENTICATIONFAILED" (the empty text when it gave none); none for failures that
    // did not come from a server's answer.
    const std::optional<std::string>& serverCode() const noexcept { return serverCode_; }
    MailError withServerCode(std::string code) const {
        MailError copy = *this;
        copy.serverCode_ = std::move(code);
        return copy;
    }

    friend bool operator==(const MailError& a, const MailError& b) {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

private:
    MailError(Kind kind, std::string payload)
        : std::runtime_error(describe(kind, payload)), kind_(kind), payload_(std::move(payload)) {}

    static std::string describe(Kind kind, const std::string& payload) {
        switch (kind) {
            case Kind::protocolError: return "Unexpected reply from the mail server: " + payload;
            case Kind::authFailed: return "Sign-in failed: " + payload;
            case Kind::commandFailed: return "The mail server refused the request: " + payload;
            case Kind::notConfigured:
            case Kind::unavailable: return payload;
            case Kind::connectionClosed:
                return payload.empty() ? "The mail server closed the connection."
                                       : "The mail server closed the connection: " + payload;
            case Kind::outcomeUnknown:
                return "It isn\u2019t known whether this was sent: the connection to the mail server was lost after "
                       "it had the whole message. Check with a recipient before sending it again.";
        }
        return payload;
    }

    Kind kind_;
    std::string payload_;
    std::optional<std::string> serverCode_;
};

}  // namespace nimbra

#pragma once
// The one error type of the AI layer; what() is the sentence shown to the user.
#include <stdexcept>
#include <string>

namespace nimbra {

class AIError : public std::runtime_error {
public:
    enum class Kind { api, notConfigured, refused, badResponse };

    // A failure the service (or this layer) described in its own sentence.
    static AIError api(std::string message) { return {Kind::api, std::move(message)}; }
    static AIError notConfigured() { return {Kind::notConfigured, {}}; }
    static AIError refused() { return {Kind::refused, {}}; }
    static AIError badResponse() { return {Kind::badResponse, {}}; }

    Kind kind() const noexcept { return kind_; }
    // The carried message of an api error; empty for the other kinds.
    const std::string& message() const noexcept { return message_; }

    friend bool operator==(const AIError& a, const AIError& b) {
        return a.kind_ == b.kind_ && a.message_ == b.message_;
    }

protected:
    AIError(Kind kind, std::string message)
        : std::runtime_error(describe(kind, message)), kind_(kind), message_(std::move(message)) {}

private:
    static std::string describe(Kind kind, const std::string& message);

    Kind kind_;
    std::string message_;
};

}  // namespace nimbra

#pragma once
// Where keychain items live. The system keychain is the Secret Service (libsecret); tests
// and developer tools use a process-local store behind the same interface. There is
// deliberately no file-backed store.
#include <optional>
#include <string>
#include <string_view>

namespace nimbra {

// What the user can do about a refusal of the store.
enum class KeychainProblem {
    unavailable,  // no keyring answers: none is running, or the session bus cannot be reached
    locked,       // the keyring is locked, or its unlock prompt was dismissed
    refused,      // any other refusal
};

// A refusal of the store: its numeric status and the platform's own explanation (both for
// the log), and what the user can do about it.
struct KeychainFailure {
    int status = 0;
    std::string message;
    KeychainProblem problem = KeychainProblem::refused;

    friend bool operator==(const KeychainFailure&, const KeychainFailure&) = default;
};

// What a read found: a value, no item at all, or a store that could not be read
// (no Secret Service, locked keyring, access refused, damaged value).
struct KeychainLookup {
    enum class Kind { found, missing, unreadable };

    Kind kind = Kind::missing;
    std::string value;         // for found
    KeychainFailure failure;   // for unreadable

    static KeychainLookup found(std::string v) { return {Kind::found, std::move(v), {}}; }
    static KeychainLookup missing() { return {Kind::missing, {}, {}}; }
    static KeychainLookup unreadable(KeychainFailure f) { return {Kind::unreadable, {}, std::move(f)}; }

    friend bool operator==(const KeychainLookup&, const KeychainLookup&) = default;
};

class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;

    // Replaces the value of the item `account` of `service`, or adds the item. Never leaves
    // a second item of the same address behind. Returns the refusal, if any; on a refusal
    // the previous value stays.
    virtual std::optional<KeychainFailure> store(std::string_view service, std::string_view account,
                                                 std::string_view value) = 0;
    virtual KeychainLookup read(std::string_view service, std::string_view account) = 0;
    // Removes the item if there is one; failures are not reported.
    virtual void remove(std::string_view service, std::string_view account) = 0;
};

}  // namespace nimbra

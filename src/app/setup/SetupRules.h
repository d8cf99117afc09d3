#pragma once
// The pure rules of adding an account: which addresses are worth a lookup, which are
// already present, what the lookup falls back to, and the user's words for a failure.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "accounts/DiscoveredAccount.h"
#include "model/Account.h"
#include "net/MailError.h"
#include "setup/ProviderChoice.h"

namespace nimbra::app {

// A failure of the sign-in as the sheet tells them apart.
struct SetupFailure {
    enum class Kind {
        mail,        // a MailError; `mailKind` says which
        connection,  // the system could not reach the server
        other,       // anything else (the store, for one)
    };
    Kind kind = Kind::other;
    MailError::Kind mailKind = MailError::Kind::commandFailed;
    std::string text;  // the error's own sentence
    // For a refused sign-in: whether the refusal says the credential itself is wrong, as
    // opposed to a server that cannot sign anyone in just now (UNAVAILABLE, SERVERBUG, …).
    bool refusesCredential = false;
    std::string serverText;  // what the server said, when it answered
    friend bool operator==(const SetupFailure&, const SetupFailure&) = default;

    static SetupFailure from(std::exception_ptr error);
};

// An "@" that is not first, and a "." somewhere after the first "@", once the spaces and
// tabs around the text are gone.
bool isValidEmail(const std::string& text);

// The text trimmed of spaces and tabs and lower-cased: the form the lookup runs for.
std::string normalizedAddress(const std::string& text);

// Whether an account with that address (compared lower-cased) is already stored.
bool isPresent(const std::string& address, const std::vector<Account>& accounts);

// What the lookup yields when it finds nothing: empty hosts on the usual secure ports.
DiscoveredAccount fallbackDiscovery();
// The server settings the sheet starts with.
ServerConfig initialServers();

// The banner text when no servers were found: names the last non-empty piece after "@".
std::string notFoundText(const std::string& address);

// The password as the server wants it: Gmail shows app passwords in groups of four and
// wants them joined; every other provider gets it exactly as typed.
std::string typedSecret(std::string password, Provider provider);

// Where a sign-in failure is told: the setup sheet shows the server settings below its
// banner; signing an added account in again shows none.
enum class FailurePlace { setupSheet, signInAgain };

// The sentence the sheet shows for a failed sign-in.
std::string friendly(const SetupFailure& failure, bool useOAuth, ProviderChoice mapped, const std::string& imapHost,
                     FailurePlace place = FailurePlace::setupSheet);

}  // namespace nimbra::app

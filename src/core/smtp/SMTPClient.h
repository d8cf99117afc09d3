#pragma once
// Submits one finished message to an account's outgoing server: one connection, one
// message, no retry. Queueing, retries and the copy to Sent belong to the caller.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "net/Credential.h"
#include "net/Transport.h"
#include "net/TransportSecurity.h"

namespace nimbra {

class SMTPClient {
public:
    // Runs greeting, EHLO, STARTTLS (when configured), AUTH (when a credential is given and
    // the server offers AUTH at all), MAIL (with the message's SIZE where the server takes
    // it), RCPT for each recipient, DATA and QUIT. Throws MailError (commandFailed for a
    // refused command, naming the address when a recipient is refused; authFailed for
    // refused sign-in, notConfigured for envelope addresses or credentials that must not
    // be sent and for a message larger than the server's SIZE, found before any of it
    // goes; outcomeUnknown when the answer to the whole message was lost or did not come
    // within ten minutes) or TransportError. The
    // transport is closed on every way out, and at once when `stop` is requested.
    //
    // Envelope addresses are checked before any connection is made, and a password or token
    // is only sent over TLS or to a server on this machine.
    //
    // What a caller learns while the message goes, each the moment it happens, so that a
    // record of it can be made while the window for losing that is smallest. Neither may
    // throw.
    struct Progress {
        // Everything but the final dot has been written: from the dot on, the server may
        // deliver the message whatever becomes of its answer.
        std::function<void()> beforeFinalDot;
        // The server has taken the message (before the goodbye).
        std::function<void()> accepted;
    };
    static void send(std::string_view message, const std::string& from, const std::vector<std::string>& recipients,
                     const std::string& host, int port, TransportSecurity security, const std::string& user,
                     const std::optional<Credential>& credential, TransportOptions options = {},
                     const Progress& progress = {}, std::stop_token stop = {});

    // The message goes out in pieces of about this many bytes, dot-stuffed as it goes.
    static constexpr std::size_t messagePiece = 64 * 1024;

    // The DATA payload: a "." at the start of a line (after any LF) doubled, CR LF added when
    // the message does not end with one, then the ".", CR, LF terminator. (send() writes
    // the same bytes a piece at a time.)
    static std::string dotStuffed(std::string_view message);

    // The sentence for a message of `size` bytes that a server taking at most `limit` (its
    // SIZE) is not sent.
    static std::string tooLarge(std::uint64_t size, std::uint64_t limit);

    // Whether an EHLO reply offers AUTH at all (a capability line that begins with "AUTH").
    static bool offersAuth(const std::vector<std::string>& capabilityLines);
    // Mechanism names of the first capability line that begins with "AUTH" (upper-cased;
    // "AUTH PLAIN LOGIN" and the old "AUTH=PLAIN LOGIN" form both read).
    static std::vector<std::string> authMechanisms(const std::vector<std::string>& capabilityLines);

    // An address fit for MAIL FROM or RCPT TO: not empty, and without CR, LF, NUL, blanks
    // or angle brackets that could change the command.
    static bool isSafeEnvelopeAddress(std::string_view address);

    // Longest reply line and most lines in one reply accepted from a server.
    static constexpr std::size_t maxReplyLineLength = 4096;
    static constexpr std::size_t maxReplyLines = 512;
};

}  // namespace nimbra

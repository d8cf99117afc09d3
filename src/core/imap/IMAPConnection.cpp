// Opening, signing in, capabilities, NOOP, LOGOUT and closing.
#include "imap/IMAPConnection.h"

#include "imap/IMAPSlot.h"
#include "net/MailError.h"
#include "platform/Base64.h"
#include "platform/Text.h"

namespace nimbra {

namespace {

// In seconds, before scaling. connect() and hungUp() apply timeoutScale_ themselves because they
// read without going through run().
constexpr double greetingTimeout = 30;
constexpr double commandTimeout = 60;
constexpr double logoutTimeout = 5;

// NUL separates the fields of the PLAIN message, so a user name containing one would shift the
// secret into the wrong field. authenticate() calls this before any sign-in command is sent.
void refuseNul(std::string_view value) {
    if (value.find('\0') != std::string_view::npos)
        throw MailError::notConfigured("The user name or password contains a NUL character, which cannot be sent to the mail server.");
}

}  // namespace

// transport_ is declared before host_, so it is built while host still holds its text. Reordering
// the members would hand it a moved-from string.
IMAPConnection::IMAPConnection(std::string host, int port, TransportSecurity security, TransportOptions options)
    : transport_(host, port, std::move(options)), host_(std::move(host)), security_(security) {}

void IMAPConnection::connect() {
    transport_.open(security_);
    try {
        // The greeting answers no command and carries no tag, so it is read directly instead of
        // through run().
        const IMAPResponse greeting = readResponse(greetingTimeout * timeoutScale_);
        if (greeting.status == IMAPStatus::bye) throw closedByServer(greeting);
        if (greeting.status == IMAPStatus::preauth) {
            std::lock_guard lock(stateMutex_);
            // With PREAUTH the session starts signed in, and a later authenticate() returns
            // without sending anything.
            isAuthenticated_ = true;
        }
        // A greeting may already list the capabilities; the check at the end then saves asking for
        // them.
        absorbCapabilities(greeting.code);
    } catch (...) {
        transport_.close();
        throw;
    }

    if (security_ == TransportSecurity::startTLS) {
        try {
            run(IMAPCommand("STARTTLS"), commandTimeout, {.onUntagged = ignoreUntagged});
            // Anything the server sent after its reply is discarded here, never read as protocol data.
            transport_.startTLS();
        } catch (...) {
            // Refused: this connection can never be made secure, so it is not kept in plain text.
            transport_.close();
            throw;
        }
        {
            // What a server offers can change under TLS, for example AUTH=PLAIN may appear only
            // then, so nothing heard earlier may remain. The inner scope releases stateMutex_
            // before the refresh.
            std::lock_guard lock(stateMutex_);
            capabilities_.clear();
        }
        refreshCapabilities();
        return;
    }
    bool known;
    {
        std::lock_guard lock(stateMutex_);
        known = !capabilities_.empty();
    }
    if (!known) refreshCapabilities();
}

// The mechanism follows from the credential first and the capabilities second, so connect() must
// have run. Whichever branch succeeds, the session is marked signed in only after the server's OK.
void IMAPConnection::authenticate(const std::string& user, const Credential& credential) {
    if (isAuthenticated()) return;
    if (!transport_.isEncrypted() && !transport_.isLoopbackPeer())
        throw MailError::notConfigured(
            "The sign-in was not sent because the connection to the mail server is not encrypted. "
            "Choose SSL/TLS or STARTTLS in the server settings.");
    refuseNul(user);
    refuseNul(credential.secret);

    try {
        if (credential.kind == Credential::Kind::oauthToken) {
            // The literal is split after \x01 on purpose: a hex escape takes every hex digit that
            // follows, so "\x01auth" would start with the single byte 0x1A and lose the "a".
            const std::string initial = base64::encode("user=" + user + "\x01" + "auth=Bearer " + credential.secret + "\x01\x01");
            // A failed XOAUTH2 sign-in arrives as a continuation with details; an empty line asks for the tagged NO.
            run(IMAPCommand("AUTHENTICATE XOAUTH2 " + initial), commandTimeout,
                {.onContinuation = [](const IMAPResponse&) { return std::optional<std::string>("\r\n"); },
                 .onUntagged = ignoreUntagged});
        } else if (has("AUTH=PLAIN")) {
            // The empty first field means no separate authorization identity. User "ann" with
            // secret "pw" gives the bytes NUL ann NUL pw, encoded as AGFubgBwdw==.
            const std::string message = base64::encode(std::string(1, '\0') + user + std::string(1, '\0') + credential.secret);
            if (has("SASL-IR")) {
                run(IMAPCommand("AUTHENTICATE PLAIN " + message), commandTimeout, {.onUntagged = ignoreUntagged});
            } else {
                // The first continuation gets the credentials; a further one is answered with
                // the SASL cancel so a confused server cannot keep the exchange going.
                bool sent = false;
                // Captures sent and message by reference, which holds because run() blocks until
                // the exchange is over.
                const auto answer = [&](const IMAPResponse&) {
                    const std::string line = sent ? "*\r\n" : message + "\r\n";
                    sent = true;
                    return std::optional<std::string>(line);
                };
                run(IMAPCommand("AUTHENTICATE PLAIN"), commandTimeout,
                    {.onContinuation = answer, .onUntagged = ignoreUntagged});
            }
        } else if (has("LOGINDISABLED")) {
            // Raised before any command goes out, so the secret is not sent.
            throw MailError::authFailed("This server does not allow password sign-in on this connection.");
        } else {
            run(IMAPCommand("LOGIN ").string(user).raw(" ").string(credential.secret), commandTimeout,
                {.onUntagged = ignoreUntagged});
        }
    } catch (const MailError& e) {
        // A refused command here means the sign-in was rejected, so it becomes authFailed with the
        // server's code kept. Time-outs and stream errors pass unchanged, which lets callers tell
        // a rejected sign-in from a broken connection.
        if (e.kind() == MailError::Kind::commandFailed)
            throw MailError::authFailed(e.payload()).withServerCode(e.serverCode().value_or(""));
        throw;
    }
    {
        std::lock_guard lock(stateMutex_);
        isAuthenticated_ = true;
    }
    // Servers often offer more once the user is signed in, so the earlier list is out of date.
    refreshCapabilities();
}

bool IMAPConnection::has(std::string_view capability) const {
    std::lock_guard lock(stateMutex_);
    // The lookup is upper-cased, so capabilities_ must hold upper-case names for a match.
    return capabilities_.contains(text::asciiUpper(capability));
}

void IMAPConnection::noop() { run(IMAPCommand("NOOP"), commandTimeout, {.onUntagged = ignoreUntagged}); }

void IMAPConnection::logout() {
    try {
        // The short limit keeps a silent server from delaying the close for long.
        run(IMAPCommand("LOGOUT"), logoutTimeout, {.onUntagged = ignoreUntagged});
    } catch (...) {
        // The stream is closed below whatever happened.
    }
    transport_.close();
}

bool IMAPConnection::hungUp() {
    // Waits its turn behind a running command, so the loop below cannot take replies meant for
    // that command.
    Slot slot(*this);
    try {
        // Updates the server sent unasked are of no use here; a BYE or the stream's end is.
        CommandBudget budget(commandTimeout * timeoutScale_);
        // A wait of 0 only polls: with nothing pending the loop ends and the connection counts as
        // alive. Once input is there, readParts() reads a whole response, bounded by the budget.
        while (transport_.waitForInput(0)) {
            const IMAPResponse response(readParts(budget));
            budget.account(UntaggedUse::ignored);
            if (response.status == IMAPStatus::bye) throw closedByServer(response);
            // Keeps exists_ current, since idleNews() compares the next EXISTS with it.
            if (response.isUntagged()) noteMailboxState(response, false);
        }
        return false;
    } catch (...) {
        // A BYE, the end of the stream and an unreadable or oversized response all end here and
        // count as hung up.
        transport_.close();
        return true;
    }
}

void IMAPConnection::close() { transport_.close(); }

std::set<std::string> IMAPConnection::capabilities() const {
    std::lock_guard lock(stateMutex_);
    return capabilities_;
}

std::optional<std::string> IMAPConnection::selectedMailbox() const {
    std::lock_guard lock(stateMutex_);
    return selectedMailbox_;
}

std::uint32_t IMAPConnection::selectedUIDValidity() const {
    std::lock_guard lock(stateMutex_);
    // Both members are read under one lock, so the number belongs to the mailbox still selected.
    return selectedMailbox_ ? selectedValidity_ : 0;
}

bool IMAPConnection::isAuthenticated() const {
    std::lock_guard lock(stateMutex_);
    return isAuthenticated_;
}

}  // namespace nimbra

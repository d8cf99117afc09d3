/*
 * Decides, without any I/O of its own, what the setup sheets accept as an address, which servers
 * they start from and how a failure is told. A failed job's exception is first sorted by
 * SetupFailure::from into a plain value that can cross threads, and friendly() later turns that
 * value into a sentence. The sorting therefore fixes which sentences are possible: the credential
 * verdict and the server's words are filled in for mail errors alone.
 */
#include "setup/SetupRules.h"

#include <system_error>

#include "net/TransportError.h"
#include "platform/Text.h"
#include "sync/AuthGate.h"

namespace nimbra::app {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// For " \ta b " begin stops at 2 and end at 5, which gives "a b". Text of nothing but blanks ends
// with begin equal to end and gives an empty string. Line breaks don't count as blanks.
std::string trimBlanks(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// A server's words as the sheet quotes them: one line, and not a page of it.
std::string shownServerText(const std::string& text) {
    // Counted in graphemes rather than bytes, so the cut can't fall inside a character; the
    // ellipsis comes on top of the 200.
    constexpr std::size_t longest = 200;
    const std::string line = text::trimmed(text::replacingControls(text));
    if (line.empty()) return "no reason given";
    if (text::graphemeCount(line) <= longest) return line;
    return text::prefixGraphemes(line, longest) + "…";
}

// An error's own text as a sentence that another one follows.
std::string asSentence(const std::string& text) {
    const std::string line = text::trimmed(text::replacingControls(text));
    // Also guards the call to back() below, which needs at least one character.
    if (line.empty()) return line;
    return line.back() == '.' ? line + " " : line + ". ";
}

}  // namespace

SetupFailure SetupFailure::from(std::exception_ptr error) {
    // Rethrowing is how the stored exception gets its type back, so the pointer must not be null.
    // The handlers go from the particular to the general: std::system_error derives from
    // std::exception and would be filed under other if that handler came first.
    try {
        std::rethrow_exception(error);
    } catch (const MailError& e) {
        return {Kind::mail, e.kind(), e.what(), nimbra::refusesCredential(e), e.serverCode() ? e.payload() : std::string()};
    } catch (const TransportError& e) {
        // The byte stream failed: no route, a name that does not resolve, a refusal, a
        // time-out or a TLS certificate that is not trusted.
        return {Kind::connection, MailError::Kind::commandFailed, e.what(), false, {}};
    } catch (const std::system_error& e) {
        return {Kind::connection, MailError::Kind::commandFailed, e.what(), false, {}};
    } catch (const std::exception& e) {
        return {Kind::other, MailError::Kind::commandFailed, e.what(), false, {}};
    } catch (...) {
        return {Kind::other, MailError::Kind::commandFailed, "An unexpected error occurred.", false, {}};
    }
}

bool isValidEmail(const std::string& text) {
    const std::string t = trimBlanks(text);
    const auto at = t.find('@');
    if (at == std::string::npos || at == 0) return false;
    // Searching from behind the first "@" means a dot in the local part doesn't count: in
    // "first.last@host" the dot is at 5 and the "@" at 10, so the address is refused.
    return t.find('.', at + 1) != std::string::npos;
}

std::string normalizedAddress(const std::string& text) { return text::lowercased(trimBlanks(text)); }

bool isPresent(const std::string& address, const std::vector<Account>& accounts) {
    const std::string wanted = text::lowercased(address);
    for (const auto& account : accounts)
        if (text::lowercased(account.email) == wanted) return true;
    return false;
}

ServerConfig initialServers() { return ServerConfig{"", 993, TransportSecurity::tls, "", 465, TransportSecurity::tls}; }

DiscoveredAccount fallbackDiscovery() {
    DiscoveredAccount d;
    d.provider = Provider::other;
    d.server = initialServers();
    d.auth = AuthKind::password;
    return d;
}

std::string notFoundText(const std::string& address) {
    std::string domain;
    for (const auto& piece : text::split(address, "@"))
        if (!piece.empty()) domain = piece;
    return "Tandor couldn't find the servers for " + domain +
           ". Enter them under Server settings below; your provider's help pages list them.";
}

std::string typedSecret(std::string password, Provider provider) {
    // "abcd efgh ijkl mnop" goes from 19 characters to 16. Elsewhere a space may be part of the
    // password, so it stays.
    if (provider == Provider::gmail) std::erase(password, ' ');
    return password;
}

// The order of the tests matters: a missing configuration and both kinds of refused sign-in are
// mail failures too, and must return before the general connection text near the end.
std::string friendly(const SetupFailure& failure, bool useOAuth, ProviderChoice mapped, const std::string& imapHost,
                     FailurePlace place) {
    const bool mail = failure.kind == SetupFailure::Kind::mail;
    const bool authFailed = mail && failure.mailKind == MailError::Kind::authFailed;
    const std::string& label = info(mapped).label;
    if (mail && failure.mailKind == MailError::Kind::notConfigured) return failure.text;
    const bool refused = authFailed && failure.refusesCredential;
    if (useOAuth && refused) {
        // An unfinished browser sign-in is recognised only by these words in the error text. If
        // the wording changes where the error is raised, the user gets the advice about
        // administrators instead.
        if (text::contains(failure.text, "cancelled") || text::contains(failure.text, "timed out"))
            return "Sign-in didn't finish. Press the button to try again.";
        return label +
               " signed you in but refused mail access. If this is a work or school account, your administrator "
               "may need to allow Tandor or turn on IMAP.";
    }
    if (refused) {
        // The tile decides, not the provider itself: an AOL account maps to Yahoo and reads "Yahoo
        // didn't accept that password", while a Zoho one maps to Other, which has no page, and
        // gets the general words.
        if (!info(mapped).appPassword)
            return "The server didn't accept that user name and password. Check them, or ask your email provider "
                   "whether IMAP access is turned on.";
        return label + " didn't accept that password. It needs an app password, not your normal " + label +
               " password. Follow the steps above to create one.";
    }
    // The server refused for a reason other than the credential (it is unavailable or
    // failing): the password may well be right, so the server's words are shown.
    if (authFailed)
        return imapHost + " couldn't sign you in just now. The server said: “" + shownServerText(failure.serverText) +
               "” Try again later.";
    // With the text "Timed out" and a sign-in again, this reads "Couldn't connect to
    // imap.example.org. Timed out. Check your internet connection, or try again later."
    if (mail || failure.kind == SetupFailure::Kind::connection)
        return "Couldn't connect to " + imapHost + ". " + asSentence(failure.text) + "Check your internet connection" +
               (place == FailurePlace::setupSheet ? " and the server settings below" : "") + ", or try again later.";
    // Only failures of kind other get this far, and their own text is shown unchanged.
    return failure.text;
}

}  // namespace nimbra::app

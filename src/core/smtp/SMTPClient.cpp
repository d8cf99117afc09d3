#include "smtp/SMTPClient.h"

#include <algorithm>
#include <charconv>

#include "net/MailError.h"
#include "platform/Base64.h"
#include "platform/Text.h"
#include "smtp/SMTPReply.h"

namespace nimbra {
namespace {

constexpr double commandTimeout = 60;
constexpr double messageTimeout = 300;
// RFC 5321 4.5.3.2.6: the server may take this long to answer the end of the data, and a
// client that gives up sooner may have the message delivered twice.
constexpr double dataEndTimeout = 600;

struct CodeRange {
    int low, high;
    bool contains(int code) const { return code >= low && code <= high; }
};
constexpr CodeRange positive{200, 299};

// One SMTP dialogue over one transport.
class Dialogue {
public:
    explicit Dialogue(Transport& transport) : transport_(transport) {}

    SMTPReply read(double timeout = commandTimeout) {
        SMTPReply reply;
        for (;;) {
            std::string raw = transport_.readLine(timeout);
            // The transport bounds what it buffers; a complete line can still arrive longer.
            if (raw.size() > SMTPClient::maxReplyLineLength)
                throw MailError::protocolError("a reply line longer than " +
                                               std::to_string(SMTPClient::maxReplyLineLength) + " bytes");
            std::string line = text::repairUTF8(raw);
            auto parsed = SMTPReply::parseLine(line);
            if (!parsed) throw MailError::protocolError(text::replacingControls(line));
            if (reply.lines.size() >= SMTPClient::maxReplyLines)
                throw MailError::protocolError("a reply of more than " + std::to_string(SMTPClient::maxReplyLines) +
                                               " lines");
            reply.lines.push_back(std::move(parsed->text));
            reply.code = parsed->code;
            if (!parsed->continues) return reply;
        }
    }

    SMTPReply command(std::string_view line, CodeRange expect) {
        transport_.write(std::string(line) + "\r\n", commandTimeout);
        SMTPReply reply = read();
        if (!expect.contains(reply.code)) throw MailError::commandFailed(reply.joined());
        return reply;
    }

    void writeMessage(std::string_view payload) { transport_.write(payload, messageTimeout); }

private:
    Transport& transport_;
};

// Closes the transport on every way out of a submission.
struct CloseOnExit {
    Transport& transport;
    ~CloseOnExit() { transport.close(); }
};

void authenticate(Dialogue& dialogue, const std::vector<std::string>& capabilities, const std::string& user,
                  const Credential& credential) {
    try {
        if (credential.kind == Credential::Kind::oauthToken) {
            const std::string initial = "user=" + user + "\x01" + "auth=Bearer " + credential.secret + "\x01\x01";
            SMTPReply reply = dialogue.command("AUTH XOAUTH2 " + base64::encode(initial), {200, 399});
            // 334 carries the server's error challenge; an empty line ends the exchange.
            if (reply.code == 334) dialogue.command("", positive);
            return;
        }
        const auto mechanisms = SMTPClient::authMechanisms(capabilities);
        const bool plain = mechanisms.empty() ||
                           std::find(mechanisms.begin(), mechanisms.end(), "PLAIN") != mechanisms.end();
        if (plain) {
            dialogue.command("AUTH PLAIN " + base64::encode(std::string("\0", 1) + user + '\0' + credential.secret),
                             positive);
        } else {
            dialogue.command("AUTH LOGIN", {334, 334});
            dialogue.command(base64::encode(user), {334, 334});
            dialogue.command(base64::encode(credential.secret), positive);
        }
    } catch (const MailError& error) {
        if (error.kind() == MailError::Kind::commandFailed) throw MailError::authFailed(error.payload());
        throw;
    }
}

// Dot-stuffs `message` into `out` (without the final dot line): a "." at the start of a
// line (after any LF) doubled, CR LF added when the message does not end with one. Each
// time `out` holds `piece` bytes or more, `full(out)` is called to take them away, so a
// message of any size passes through a buffer of one piece.
template <typename Full>
void stuffInto(std::string& out, std::string_view message, std::size_t piece, Full&& full) {
    bool lineStart = true;
    // The next LF at or after `at`; looked for again only once passed, so a long line cut
    // into many pieces is not searched over and over.
    std::size_t newline = message.find('\n');
    for (std::size_t at = 0; at < message.size();) {
        if (lineStart && message[at] == '.') out += '.';
        if (newline != std::string_view::npos && newline < at) newline = message.find('\n', at);
        const std::size_t lineEnd = newline == std::string_view::npos ? message.size() : newline + 1;
        const std::size_t room = out.size() < piece ? piece - out.size() : 1;
        const std::size_t take = std::min(lineEnd - at, room);
        out.append(message.substr(at, take));
        at += take;
        lineStart = newline != std::string_view::npos && at == lineEnd;
        if (out.size() >= piece) full(out);
    }
    if (message.size() < 2 || message.substr(message.size() - 2) != "\r\n") out += "\r\n";
}

// The SIZE extension's capability line, when the server offers it: the largest message it
// takes, 0 when it names no fixed limit.
std::optional<std::uint64_t> sizeLimit(const std::vector<std::string>& capabilityLines) {
    for (const auto& line : capabilityLines) {
        const std::string upper = text::asciiUpper(line);
        if (upper.rfind("SIZE", 0) != 0 || (upper.size() > 4 && upper[4] != ' ')) continue;
        const std::string value = text::trimmed(upper.substr(4));
        std::uint64_t limit = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), limit);
        return error == std::errc() && end == value.data() + value.size() ? limit : 0;
    }
    return std::nullopt;
}

// The AUTH keyword alone, or followed by its mechanisms (after a blank or the old "=");
// not a server name such as "authsmtp.example" on the reply's first line.
bool isAuthLine(const std::string& upper) {
    return upper.rfind("AUTH", 0) == 0 && (upper.size() == 4 || upper[4] == ' ' || upper[4] == '=');
}

}  // namespace

bool SMTPClient::isSafeEnvelopeAddress(std::string_view address) {
    if (address.empty()) return false;
    for (char c : address) {
        switch (c) {
            case '\r': case '\n': case '\0': case ' ': case '\t': case '<': case '>':
                return false;
            default:
                break;
        }
    }
    return true;
}

bool SMTPClient::offersAuth(const std::vector<std::string>& capabilityLines) {
    return std::any_of(capabilityLines.begin(), capabilityLines.end(),
                       [](const std::string& line) { return isAuthLine(text::asciiUpper(line)); });
}

std::vector<std::string> SMTPClient::authMechanisms(const std::vector<std::string>& capabilityLines) {
    for (const auto& line : capabilityLines) {
        const std::string upper = text::asciiUpper(line);
        if (!isAuthLine(upper)) continue;
        std::vector<std::string> pieces;
        std::string current;
        for (char c : upper) {
            if (c == ' ' || c == '=') {
                if (!current.empty()) pieces.push_back(std::move(current));
                current.clear();
            } else {
                current.push_back(c);
            }
        }
        if (!current.empty()) pieces.push_back(std::move(current));
        if (!pieces.empty()) pieces.erase(pieces.begin());
        return pieces;
    }
    return {};
}

std::string SMTPClient::dotStuffed(std::string_view message) {
    std::string out;
    out.reserve(message.size() + 16);
    stuffInto(out, message, std::string::npos, [](std::string&) {});
    out += ".\r\n";
    return out;
}

std::string SMTPClient::tooLarge(std::uint64_t size, std::uint64_t limit) {
    return "This message is too large for the mail server: it is " + text::byteCount(static_cast<std::int64_t>(size)) +
           ", and the server takes messages of up to " + text::byteCount(static_cast<std::int64_t>(limit)) + ".";
}

void SMTPClient::send(std::string_view message, const std::string& from, const std::vector<std::string>& recipients,
                      const std::string& host, int port, TransportSecurity security, const std::string& user,
                      const std::optional<Credential>& credential, TransportOptions options,
                      const Progress& progress, std::stop_token stop) {
    if (recipients.empty()) throw MailError::notConfigured("Add at least one recipient.");
    // An address that could end the command line or its brackets is refused before any
    // connection is made.
    auto checkAddress = [](const std::string& address) {
        if (!isSafeEnvelopeAddress(address))
            throw MailError::notConfigured("The address \"" + text::replacingControls(address) +
                                           "\" can't be used to send mail.");
    };
    checkAddress(from);
    for (const auto& recipient : recipients) checkAddress(recipient);

    if (options.maxLineLength > maxReplyLineLength) options.maxLineLength = maxReplyLineLength;
    Transport transport(host, port, options);
    CloseOnExit closer{transport};
    // A stop ends every wait at once, the long one for the answer to the data included.
    std::stop_callback closeOnStop(stop, [&transport] { transport.close(); });
    transport.open(security);
    Dialogue dialogue(transport);

    SMTPReply greeting = dialogue.read();
    if (greeting.code != 220) throw MailError::commandFailed(greeting.joined());

    SMTPReply hello = dialogue.command("EHLO [127.0.0.1]", positive);
    if (security == TransportSecurity::startTLS) {
        // Sent whether or not offered; a refusal ends the submission before any credential.
        dialogue.command("STARTTLS", positive);
        transport.startTLS();
        hello = dialogue.command("EHLO [127.0.0.1]", positive);  // capabilities from before TLS are dropped
    }

    // A message larger than the server takes is not sent at all: it would be refused only
    // once every byte of it had gone.
    const auto limit = sizeLimit(hello.lines);
    if (limit && *limit > 0 && message.size() > *limit) throw MailError::notConfigured(tooLarge(message.size(), *limit));

    // A server that offers no sign-in at all (a relay that takes mail from its own network)
    // is sent the message without one; nothing secret goes out then.
    if (credential && offersAuth(hello.lines)) {
        if (!transport.isEncrypted() && !transport.isLoopbackPeer())
            throw MailError::notConfigured("The connection to " + host +
                                           " isn't encrypted, so Tandor won't send your sign-in over it. "
                                           "Use TLS or STARTTLS for the outgoing server.");
        authenticate(dialogue, hello.lines, user, *credential);
    }

    // Where the server takes the size, it can refuse a message too large for this sender
    // before the message goes.
    dialogue.command("MAIL FROM:<" + from + ">" + (limit ? " SIZE=" + std::to_string(message.size()) : ""), positive);
    for (const auto& recipient : recipients) {
        try {
            dialogue.command("RCPT TO:<" + recipient + ">", positive);
        } catch (const MailError& error) {
            // One refused address stops the whole message; the user needs to know which.
            if (error.kind() != MailError::Kind::commandFailed) throw;
            const std::string named = "the recipient " + text::replacingControls(recipient);
            throw MailError::commandFailed(error.payload().empty() ? named : named + " (" + error.payload() + ")");
        }
    }
    dialogue.command("DATA", {354, 354});
    // The message goes a piece at a time, so no copy of it is made. The final dot goes on
    // its own, so the caller hears of it before the server can have the whole message.
    std::string piece;
    piece.reserve(SMTPClient::messagePiece + 3);
    auto sendPiece = [&](std::string& bytes) {
        dialogue.writeMessage(bytes);
        bytes.clear();
    };
    stuffInto(piece, message, SMTPClient::messagePiece, sendPiece);
    if (!piece.empty()) sendPiece(piece);
    if (progress.beforeFinalDot) progress.beforeFinalDot();
    dialogue.writeMessage(".\r\n");
    // From the final dot on, the server may deliver the message whatever becomes of its
    // answer: an answer that never comes must not read as a message that did not go.
    SMTPReply accepted;
    try {
        accepted = dialogue.read(dataEndTimeout);
    } catch (const std::exception& e) {
        throw MailError::outcomeUnknown(e.what());
    }
    if (!positive.contains(accepted.code)) throw MailError::commandFailed(accepted.joined());
    if (progress.accepted) progress.accepted();

    try {
        dialogue.command("QUIT", positive);
    } catch (const std::exception&) {
        // The message was accepted; how the goodbye goes does not matter.
    }
}

}  // namespace nimbra

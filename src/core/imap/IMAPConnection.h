#pragma once
// One IMAP4rev1 client connection over one Transport, for its whole life.
//
// Every method blocks and may throw; it is safe to call them from several threads: whole
// exchanges are serialised by a first-come-first-served command slot, and close() may be
// called from any thread at any time to end a blocked command or IDLE at once. A connection
// that saw a time-out, an I/O error, a protocol error or BYE is closed and never reused:
// every later call fails with MailError::connectionClosed. Every command works within a
// CommandBudget: a reply past its bounds is a protocol error (or a time-out).
//
// A command on the selected mailbox's messages that hears the mailbox announce another
// UIDVALIDITY throws MailboxRenumbered once it has ended; the connection stays usable, the
// mailbox is no longer selected, and nothing the command received after the announcement
// was handed on.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "imap/CommandBudget.h"
#include "imap/FetchScope.h"
#include "imap/IMAPCommand.h"
#include "imap/IMAPParser.h"
#include "imap/IMAPRecords.h"
#include "imap/IMAPSearch.h"
#include "net/MailError.h"
#include "net/Credential.h"
#include "net/Transport.h"
#include "net/TransportSecurity.h"

namespace nimbra {

class IMAPConnection {
public:
    IMAPConnection(std::string host, int port, TransportSecurity security, TransportOptions options = {});
    IMAPConnection(const IMAPConnection&) = delete;
    IMAPConnection& operator=(const IMAPConnection&) = delete;

    // Opens the stream, reads the greeting, upgrades with STARTTLS when configured (the
    // capabilities from before TLS are dropped) and learns the capabilities.
    void connect();
    // XOAUTH2, AUTHENTICATE PLAIN (with SASL-IR when offered) or LOGIN. Refuses to send a
    // secret over an unencrypted stream unless the server is on this machine.
    void authenticate(const std::string& user, const Credential& credential);
    bool has(std::string_view capability) const;
    // The server accepted the TCP connection: a failure after it was the server's answer,
    // one before it (refused, unreachable, no answer) means nobody was there.
    bool reachedServer() const { return transport_.reachedServer(); }
    void noop();
    // What an IDLE tells its caller as it happens, each at most once.
    enum class IdleEvent {
        accepted,  // the server accepted the IDLE
        news,      // the selected mailbox reported a change; the IDLE is being ended
    };
    // Runs one IDLE for up to `timeout` seconds; true when the selected mailbox reported a
    // change the connection did not know of: another size, a message gone, flags other than
    // those it heard for that message before, another UIDVALIDITY. A size repeated, a RECENT
    // count, flags repeated are no news, and the IDLE goes on. A server that does not accept
    // the IDLE, or does not end it after DONE, within a command's time-out is not listening:
    // the IDLE fails as a time-out and the connection closes.
    bool idle(double timeout, const std::function<void(IdleEvent)>& onEvent = {});
    // Without sending anything: whether the server has ended this connection (closed its
    // end, or said BYE) while nothing ran on it. Reads what the server sent meanwhile; a
    // connection found ended is closed. Never throws.
    bool hungUp();
    void logout();  // never throws; closes the stream
    void close();   // never throws; any thread

    // Multiplies every protocol time-out (tests shorten the waits with it). Call before connect().
    void scaleTimeouts(double factor) { timeoutScale_ = factor; }
    // Callers holding or waiting for the command slot (tests queue callers in a known order).
    std::uint64_t slotQueue();

    std::set<std::string> capabilities() const;
    std::optional<std::string> selectedMailbox() const;
    // The UIDVALIDITY the selected mailbox's SELECT reported: the numbering its UIDs are
    // under. 0 when it named none or nothing is selected.
    std::uint32_t selectedUIDValidity() const;
    bool isAuthenticated() const;

    // Mailbox and message operations. Operations that take UIDs send nothing for an empty list.
    // Every mailbox, up to maxListedMailboxes of them: a listing beyond that (or beyond
    // CommandBudget::defaultDataSize) fails with a protocol error that says so.
    static constexpr std::size_t maxListedMailboxes = 100'000;
    std::vector<IMAPMailbox> listMailboxes();
    void createMailbox(const std::string& name);
    IMAPSelectInfo select(const std::string& path);
    std::vector<IMAPFetched> fetchHeadersSequenceRange(std::int64_t first, std::int64_t last);
    std::vector<IMAPFetched> fetchHeadersUIDs(const std::vector<std::uint32_t>& uids);
    std::optional<std::uint32_t> uidAtSequence(std::int64_t sequence);
    std::optional<std::int64_t> sequenceOfUID(std::uint32_t uid);
    // Flags and sizes from a sequence number to the end: a size that is not the stored
    // one tells that a UID names another message now.
    std::vector<IMAPFetched> fetchFlagsFromSequence(std::int64_t sequence);
    std::vector<IMAPFetched> fetchFlagsFromUID(std::uint32_t uid);
    std::vector<IMAPFetched> fetchFlagsInUIDRange(UIDSpan range);
    // Header fetches hand each header to `onHeader` as soon as it has arrived whole, so those
    // before a failure are already delivered. Only the messages asked for are handed on,
    // each once.
    void fetchHeadersUIDs(const std::vector<std::uint32_t>& uids, const std::function<void(IMAPFetched)>& onHeader);
    void fetchHeadersSequenceRange(std::int64_t first, std::int64_t last,
                                   const std::function<void(IMAPFetched)>& onHeader);
    // What tells the messages of these UIDs from others: their Message-ID field (the
    // header holds only it, or nothing) and size.
    std::vector<IMAPFetched> fetchIdentities(const std::vector<std::uint32_t>& uids);
    std::map<std::uint32_t, std::string> fetchBodies(const std::vector<std::uint32_t>& uids);
    // The same, handing each message to `onBody` as soon as its body has arrived whole,
    // with its UID and, fetched in the same command, its size: when the connection fails
    // in the middle of one body, those before it are already delivered. Only the UIDs
    // asked for are handed on, each once.
    void fetchBodies(const std::vector<std::uint32_t>& uids, const std::function<void(IMAPFetched)>& onBody);
    void store(const std::vector<std::uint32_t>& uids, const std::vector<std::string>& flags, bool add);
    void move(const std::vector<std::uint32_t>& uids, const std::string& destination);
    void expunge(const std::vector<std::uint32_t>& uids);
    // `internalDate`: the date the server files the message under (its arrival, by
    // default the moment of the APPEND).
    void append(const std::string& path, const std::vector<std::string>& flags, std::string message,
                std::optional<Date> internalDate = std::nullopt);
    std::vector<std::uint32_t> search(const IMAPSearch& criteria);

    // Namespaces and extensions.
    // The personal namespace (RFC 2342), where the user's own folders go; none when the
    // server lists none. Refused (commandFailed) by a server without NAMESPACE.
    std::optional<IMAPNamespace> personalNamespace();
    // ENABLE (RFC 5161): the extensions the server turned on, upper-cased.
    std::set<std::string> enable(const std::vector<std::string>& extensions);
    // Whether an ENABLE on this connection turned the extension on.
    bool isEnabled(std::string_view extension) const;
    // Flags of the messages in `first`..`last` (to the end when absent) whose mod-sequence
    // is above `modSeq`; with `vanished` (QRESYNC enabled) also the UIDs expunged since.
    IMAPChanges fetchFlagsChangedSince(std::uint32_t first, std::optional<std::uint32_t> last,
                                       std::uint64_t modSeq, bool vanished);

    // The fixed header fields fetched for every message, and the FETCH items that ask for them.
    static const std::vector<std::string>& headerFields();
    static const std::string& headerItems();

    // Largest literal accepted from the server; past it the connection fails and closes.
    static constexpr std::size_t maxLiteralSize = 256u * 1024 * 1024;
    // Largest sum of literals in one response.
    static constexpr std::size_t maxResponseSize = 512u * 1024 * 1024;
    // Largest sum of the lines of one response, and most literals in it: one message's
    // FETCH has a few.
    static constexpr std::size_t maxResponseTextSize = 8u * 1024 * 1024;
    static constexpr std::size_t maxLiteralsPerResponse = 1000;

private:
    using ContinuationHandler = std::function<std::optional<std::string>(const IMAPResponse&)>;
    // Sees each untagged response as it arrives and says what it made of it; a collected
    // response is returned with the others.
    using UntaggedHandler = std::function<UntaggedUse(IMAPResponse&)>;
    // Sees an untagged response before it is parsed, for replies too long to be worth a
    // token tree (SEARCH); true when it took the response's data.
    using RawUntaggedHandler = std::function<bool(const std::vector<IMAPPart>&)>;
    // How one command takes what the server sends besides its completion.
    struct Handling {
        ContinuationHandler onContinuation = {};
        UntaggedHandler onUntagged = {};  // none: every untagged response is collected
        RawUntaggedHandler onRawUntagged = {};
        std::size_t maxDataSize = CommandBudget::defaultDataSize;
    };
    static UntaggedUse ignoreUntagged(IMAPResponse&) { return UntaggedUse::ignored; }

    class Slot;  // RAII holder of the command slot

    // The command engine: takes the slot, runs one command, returns the collected responses.
    std::vector<IMAPResponse> run(const IMAPCommand& command, double timeout, const Handling& handling);
    std::vector<IMAPResponse> run(const IMAPCommand& command, double timeout);
    // The same while the caller already holds the slot (multi-command operations).
    std::vector<IMAPResponse> exchange(const IMAPCommand& command, double timeout, const Handling& handling);
    std::vector<IMAPResponse> exchangeUnguarded(const IMAPCommand& command, double timeout, const Handling& handling);
    // One whole response within the command's budget, literals included.
    std::vector<IMAPPart> readParts(CommandBudget& budget);
    std::string readLiteral(std::size_t size, CommandBudget& budget);
    IMAPResponse readResponse(double timeout);
    // Follows the selected mailbox's size and notices a UIDVALIDITY announced after its
    // SELECT (the mailbox is then no longer selected); true when this response renumbered it.
    bool noteMailboxState(const IMAPResponse& response, bool selecting);
    void acquire();
    void release();
    // Closes the stream after any failure other than a refused command, then rethrows.
    [[noreturn]] void failAndClose();

    void absorbCapabilities(const std::optional<std::string>& code);
    void refreshCapabilities();
    void finishIdle(bool& idleNeedsDone);
    // Whether an untagged response heard during IDLE tells of a change (see idle()); keeps
    // the size and the flags it reports.
    bool idleNews(const IMAPResponse& response);
    IMAPCommand::LiteralSupport literalSupport() const;
    void expungeHoldingSlot(const std::vector<std::uint32_t>& uids);
    // Runs a FETCH, handing on the first record of each message `scope` asked for; the
    // rest of the reply is ignored.
    void fetchEach(const IMAPCommand& command, double timeout, FetchScope scope,
                   const std::function<void(IMAPFetched)>& onRecord,
                   std::size_t maxDataSize = CommandBudget::defaultDataSize);
    std::vector<IMAPFetched> fetchAll(const IMAPCommand& command, double timeout, FetchScope scope);
    // UID SEARCH while the slot is held: the UIDs of its SEARCH responses, read without a
    // token tree (one line may name every message of the mailbox).
    std::vector<std::uint32_t> searchHoldingSlot(const IMAPCommand& command);

    Transport transport_;
    const std::string host_;
    const TransportSecurity security_;
    // Touched only while holding the slot.
    std::int64_t tagCounter_ = 0;
    std::optional<std::int64_t> exists_;   // the selected mailbox's size as last reported
    // Its UIDVALIDITY as its SELECT reported it; written under stateMutex_ too.
    std::uint32_t selectedValidity_ = 0;
    // Flags of its messages by sequence number, as heard unasked during IDLE.
    std::map<std::int64_t, std::vector<std::string>> reportedFlags_;
    double timeoutScale_ = 1;

    std::mutex slotMutex_;
    std::condition_variable slotFree_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t nowServing_ = 0;

    mutable std::mutex stateMutex_;
    std::set<std::string> capabilities_;
    std::optional<std::string> selectedMailbox_;
    bool isAuthenticated_ = false;
    std::set<std::string> enabled_;
};

// One message of a FETCH response, or nothing when the response is not a readable FETCH.
// Takes the response by value: header and body bytes are moved out of it.
std::optional<IMAPFetched> parseFetch(IMAPResponse response);

// The error for a BYE from the server: its reason kept (on one line, bounded) for the user.
MailError closedByServer(const IMAPResponse& bye);

// The value of a two-word response code such as "UIDVALIDITY 42" whose first word is `key`
// (upper-case; compared without regard to case).
std::optional<std::string> codeValue(const std::optional<std::string>& code, std::string_view key);

// Recognises a literal announcement ("{123}" or "{123+}") at the end of a response line;
// when found, cuts it off the line and gives the size.
std::optional<std::int64_t> trailingLiteralSize(std::string& line);

}  // namespace nimbra

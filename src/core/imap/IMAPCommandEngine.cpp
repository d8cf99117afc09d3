// The command engine: tags, command lines with literals, continuation requests, untagged
// data collected until the tagged completion, and the FIFO command slot.
#include <algorithm>

#include "imap/Decimal.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPSlot.h"
#include "imap/MailboxRenumbered.h"
#include "net/MailError.h"
#include "platform/Text.h"

namespace nimbra {

namespace {

// Seconds, before scaling: the shortest time-out used for a single read of a literal.
constexpr double minimumLiteralTimeout = 120;
constexpr std::size_t longestReason = 300;  // characters of a BYE text kept for the user

// Commands whose data depends on the selected mailbox's UIDs and sequence numbers.
bool namesSelectedMessages(std::string_view command) {
    // Only the start of the command is compared, so "UID " covers every UID form. EXPUNGE has no
    // trailing space because it can stand without arguments.
    for (const char* verb : {"UID ", "FETCH ", "STORE ", "COPY ", "MOVE ", "SEARCH ", "EXPUNGE"})
        if (text::startsWithIgnoreCaseASCII(command, verb)) return true;
    return false;
}

}  // namespace

// Reads a response code of exactly two words: "UIDVALIDITY 7" gives "7" for the key UIDVALIDITY,
// and a code with more words gives nothing. Only the code's word is upper-cased, so the key must
// be passed in upper case.
std::optional<std::string> codeValue(const std::optional<std::string>& code, std::string_view key) {
    if (!code) return std::nullopt;
    std::vector<std::string> words;
    for (auto& word : text::split(*code, " "))
        if (!word.empty()) words.push_back(std::move(word));
    if (words.size() != 2 || text::asciiUpper(words[0]) != key) return std::nullopt;
    return std::move(words[1]);
}

MailError closedByServer(const IMAPResponse& bye) {
    // The server's text is repaired as UTF-8 before its characters are counted and cut.
    std::string reason = text::trimmed(text::replacingControls(text::repairUTF8(bye.text)));
    if (text::graphemeCount(reason) > longestReason) reason = text::prefixGraphemes(reason, longestReason) + "\u2026";
    return MailError::connectionClosed(std::move(reason));
}

// Recognises a literal announced at the end of a line and cuts the announcement off: "BODY[] {12}"
// returns 12 and leaves "BODY[] ". The "{12+}" form is accepted too. When nothing is returned the
// line is unchanged.
std::optional<std::int64_t> trailingLiteralSize(std::string& line) {
    if (line.empty() || line.back() != '}') return std::nullopt;
    const auto open = line.rfind('{');
    if (open == std::string::npos) return std::nullopt;
    std::string_view inside = std::string_view(line).substr(open + 1, line.size() - open - 2);
    if (!inside.empty() && inside.back() == '+') inside.remove_suffix(1);
    if (inside.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : inside) {
        if (c < '0' || c > '9') return std::nullopt;
        const int d = c - '0';
        // The bound is tested before the multiplication, as signed overflow would be undefined.
        if (value > (INT64_MAX - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    line.resize(open);
    return value;
}

// Hands out turns in order of arrival: each caller draws a number and sleeps until it is served.
// Every acquire needs one release, or all later callers wait forever.
void IMAPConnection::acquire() {
    std::unique_lock lock(slotMutex_);
    const std::uint64_t ticket = nextTicket_++;
    slotFree_.wait(lock, [&] { return nowServing_ == ticket; });
}

std::uint64_t IMAPConnection::slotQueue() {
    std::lock_guard lock(slotMutex_);
    // Counts the holder as well as those waiting: next ticket 5 while serving 3 means one command
    // running and one queued.
    return nextTicket_ - nowServing_;
}

void IMAPConnection::release() {
    {
        std::lock_guard lock(slotMutex_);
        ++nowServing_;
    }
    // All waiters are woken because each waits for its own number; waking a single one could pick
    // the wrong thread and leave the next in line asleep.
    slotFree_.notify_all();
}

// Must be called from inside a catch block, since it rethrows the exception being handled to find
// its type. It never returns normally.
void IMAPConnection::failAndClose() {
    try {
        throw;
    } catch (const MailboxRenumbered&) {
        throw;  // the command ended in order: the connection stays usable
    } catch (const MailError& e) {
        // These kinds leave the connection open: a refused command, for one, is thrown after its
        // tagged completion, when the next command can follow. After other errors a reply may be
        // half read, and its rest would be taken for the next command's.
        if (e.kind() != MailError::Kind::commandFailed && e.kind() != MailError::Kind::authFailed &&
            e.kind() != MailError::Kind::notConfigured)
            transport_.close();
        throw;
    } catch (...) {
        transport_.close();
        throw;
    }
}

std::string IMAPConnection::readLiteral(std::size_t size, CommandBudget& budget) {
    // Read in pieces so that the command's deadline moves on as the bytes come: a large
    // message on a slow link is not cut off, a trickle is.
    constexpr std::size_t piece = 1024 * 1024;
    // A command time-out of 60 seconds is raised to 120 here at a scale of 1. The command's
    // deadline is still passed to each read.
    const double timeout = std::max(budget.timeout(), minimumLiteralTimeout * timeoutScale_);
    std::string bytes;
    while (bytes.size() < size) {
        const std::size_t count = std::min(piece, size - bytes.size());
        // The first piece is assigned rather than appended, which saves a copy for literals of up
        // to 1 MiB. An empty literal skips the loop and reads nothing.
        if (bytes.empty()) bytes = transport_.readBytes(count, timeout, budget.deadline());
        else bytes += transport_.readBytes(count, timeout, budget.deadline());
        budget.reading(count);
    }
    return bytes;
}

// Reads one whole response as alternating text and literal parts, starting and ending with text. A
// line that announces a literal is followed by its bytes and then another line; the first line
// without an announcement ends the response.
std::vector<IMAPPart> IMAPConnection::readParts(CommandBudget& budget) {
    std::vector<IMAPPart> parts;
    std::size_t textSize = 0;
    std::size_t literalTotal = 0;
    for (;;) {
        std::string line = transport_.readLine(budget.timeout(), budget.deadline());
        // The 2 stands for the line end, so even empty lines use up the text bound.
        textSize += line.size() + 2;
        budget.reading(line.size() + 2);
        // A response of endless lines, each announcing an empty literal, is one response.
        if (textSize > maxResponseTextSize)
            throw MailError::protocolError("a response longer than " + std::to_string(maxResponseTextSize) + " bytes");
        const auto size = trailingLiteralSize(line);
        parts.push_back(IMAPPart::text(std::move(line)));
        if (!size) return parts;
        // The line just added makes the number of parts odd, so halving gives the literals already
        // read: text, literal, text is 3 parts and 1 literal.
        if (parts.size() / 2 >= maxLiteralsPerResponse)
            throw MailError::protocolError("a response with more than " + std::to_string(maxLiteralsPerResponse) +
                                           " literals");
        const auto count = static_cast<std::uint64_t>(*size);
        // Checked on the announced size, before a byte of the literal is read or stored.
        if (count > maxLiteralSize || literalTotal + count > maxResponseSize)
            throw MailError::protocolError("a literal of " + std::to_string(count) + " bytes is larger than allowed");
        literalTotal += count;
        parts.push_back(IMAPPart::literal(readLiteral(static_cast<std::size_t>(count), budget)));
    }
}

// Reads a single response outside a command. The budget serves only for timing here, the time-out
// is used unscaled, and closing the connection after a failure is left to the caller.
IMAPResponse IMAPConnection::readResponse(double timeout) {
    CommandBudget budget(timeout);
    return IMAPResponse(readParts(budget));
}

// Records what a response says about the selected mailbox and returns true when its UIDVALIDITY
// has changed. The selection is then forgotten, so a further notice finds no mailbox and returns
// false.
bool IMAPConnection::noteMailboxState(const IMAPResponse& response, bool selecting) {
    if (const auto exists = response.number("EXISTS")) exists_ = *exists;
    if (selecting) return false;  // a SELECT reports the UIDVALIDITY it starts with
    const auto validity = codeValue(response.code, "UIDVALIDITY");
    if (!validity) return false;
    const auto value = decimal::readUInt32(*validity);
    // An unreadable value counts as no change.
    if (!value || *value == selectedValidity_) return false;
    std::lock_guard lock(stateMutex_);
    if (!selectedMailbox_) return false;
    selectedMailbox_.reset();
    selectedValidity_ = 0;
    return true;
}

IMAPCommand::LiteralSupport IMAPConnection::literalSupport() const {
    std::lock_guard lock(stateMutex_);
    return {capabilities_.contains("LITERAL+"), capabilities_.contains("LITERAL-")};
}

std::vector<IMAPResponse> IMAPConnection::run(const IMAPCommand& command, double timeout, const Handling& handling) {
    // Declared before the exchange so that it stays in scope until the reply has been read, also
    // when the exchange throws.
    Slot slot(*this);
    return exchange(command, timeout, handling);
}

std::vector<IMAPResponse> IMAPConnection::run(const IMAPCommand& command, double timeout) {
    return run(command, timeout, Handling{});
}

std::vector<IMAPResponse> IMAPConnection::exchange(const IMAPCommand& command, double timeout, const Handling& handling) {
    try {
        // The time-out is scaled once, here; everything below works with the scaled seconds.
        return exchangeUnguarded(command, timeout * timeoutScale_, handling);
    } catch (...) {
        failAndClose();
    }
}

std::vector<IMAPResponse> IMAPConnection::exchangeUnguarded(const IMAPCommand& command, double timeout,
                                                            const Handling& handling) {
    // A fresh tag for each command lets the loop tell this command's completion from any other
    // tagged line.
    const std::string tag = "A" + std::to_string(++tagCounter_);
    const bool isLogout = text::startsWithIgnoreCaseASCII(command.leadingText(), "LOGOUT");
    const bool namesMessages = namesSelectedMessages(command.leadingText());
    const bool selecting = text::startsWithIgnoreCaseASCII(command.leadingText(), "SELECT ") ||
                           text::startsWithIgnoreCaseASCII(command.leadingText(), "EXAMINE ");
    const auto encoding = command.encode(tag, literalSupport());
    const auto& chunks = encoding.chunks();
    // A chunk's pieces go out as one write where it is small (a command line), one by one
    // where it carries a large literal, which is never copied.
    auto writeChunk = [&](std::size_t index) {
        constexpr std::size_t joinedUpTo = 64 * 1024;
        // A chunk of one piece is written straight from its view, as there is nothing to join.
        if (chunks[index].size() == 1 || encoding.size(index) > joinedUpTo) {
            for (std::string_view piece : chunks[index]) transport_.write(piece, timeout);
            return;
        }
        std::string joined;
        joined.reserve(encoding.size(index));
        for (std::string_view piece : chunks[index]) joined += piece;
        transport_.write(joined, timeout);
    };
    // Chunk 0 goes out without waiting; this is the index of the next chunk to send when the
    // server asks for more.
    std::size_t nextChunk = 1;
    writeChunk(0);

    // Started after the first chunk is written, so a slow first write does not eat into the time
    // for the reply.
    CommandBudget budget(timeout, handling.maxDataSize);
    std::vector<IMAPResponse> collected;
    // Data that came after the selected mailbox was renumbered names other messages.
    bool renumbered = false;
    for (;;) {
        // Checked before every response, so a run of quick responses cannot carry the command past
        // its deadline.
        budget.checkTime(host_.c_str());
        std::vector<IMAPPart> parts = readParts(budget);
        // The raw handler runs before parsing and is offered tagged lines and continuation
        // requests as well. It must return false for those, or the loop would miss the command's
        // completion.
        if (handling.onRawUntagged && !renumbered && handling.onRawUntagged(parts)) {
            budget.account(UntaggedUse::taken);
            continue;
        }
        IMAPResponse response(std::move(parts));
        switch (response.kind.type) {
            case IMAPResponse::Kind::Type::continuation:
                budget.account(UntaggedUse::ignored);
                // The command's own remaining chunks come first; the handler is asked only when
                // all are sent. With neither, the request is a protocol error.
                if (nextChunk < chunks.size()) {
                    writeChunk(nextChunk);
                    // The index moves on after its size is taken, so the chunk just written is the
                    // one counted.
                    budget.wrote(encoding.size(nextChunk++));
                } else if (auto bytes = handling.onContinuation ? handling.onContinuation(response) : std::nullopt) {
                    transport_.write(*bytes, timeout);
                } else {
                    throw MailError::protocolError("unexpected continuation request");
                }
                break;
            case IMAPResponse::Kind::Type::untagged: {
                // A BYE is the normal answer to LOGOUT, where the loop goes on to the tagged
                // completion.
                if (response.status == IMAPStatus::bye && !isLogout) throw closedByServer(response);
                // noteMailboxState() must stay on the left of the test: the other way round,
                // commands that name no messages would skip it and miss new message counts.
                if (noteMailboxState(response, selecting) && namesMessages) renumbered = true;
                if (renumbered) {
                    budget.account(UntaggedUse::ignored);
                    break;
                }
                // Without a handler every untagged response is collected. A handler may move the
                // response's contents out, so one that answers collect must leave it whole.
                const UntaggedUse use = handling.onUntagged ? handling.onUntagged(response) : UntaggedUse::collect;
                budget.account(use);
                if (use == UntaggedUse::collect) collected.push_back(std::move(response));
                break;
            }
            case IMAPResponse::Kind::Type::tagged:
                if (response.kind.tag != tag) {
                    budget.account(UntaggedUse::ignored);
                    break;
                }
                // Done before the status is looked at, so capabilities sent with a failure are
                // kept too.
                absorbCapabilities(response.code);
                if (response.status == IMAPStatus::ok) {
                    // Thrown only at the tagged completion, when the reply has been read to its
                    // end and the connection can be used again. If the command failed, that
                    // failure is reported instead.
                    if (renumbered) throw MailboxRenumbered();
                    return collected;
                }
                const std::string text =
                    !response.text.empty() ? response.text : response.code ? *response.code : "request failed";
                throw MailError::commandFailed(text).withServerCode(response.code.value_or(""));
        }
    }
}

// Replaces the known capabilities with those of a response code such as "CAPABILITY IMAP4rev1
// IDLE", which gives two names. Any other code leaves the set as it is.
void IMAPConnection::absorbCapabilities(const std::optional<std::string>& code) {
    if (!code || !text::startsWithIgnoreCaseASCII(*code, "CAPABILITY ")) return;
    std::set<std::string> names;
    bool first = true;
    for (const auto& piece : text::split(*code, " ")) {
        if (piece.empty()) continue;
        if (first) {
            first = false;
            continue;
        }
        names.insert(text::asciiUpper(piece));
    }
    std::lock_guard lock(stateMutex_);
    capabilities_ = std::move(names);
}

void IMAPConnection::refreshCapabilities() {
    const auto responses = run(IMAPCommand("CAPABILITY"), 60);
    // Stays empty when no CAPABILITY response came, and the known set is then kept; an empty list
    // that did arrive replaces it. Of several responses the last one counts.
    std::optional<std::set<std::string>> latest;
    for (const auto& response : responses) {
        if (response.keyword() != "CAPABILITY") continue;
        std::set<std::string> names;
        for (std::size_t i = 1; i < response.tokens.size(); ++i)
            if (auto name = response.tokens[i].stringValue()) names.insert(text::asciiUpper(*name));
        latest = std::move(names);
    }
    if (latest) {
        std::lock_guard lock(stateMutex_);
        capabilities_ = std::move(*latest);
    }
}

}  // namespace nimbra

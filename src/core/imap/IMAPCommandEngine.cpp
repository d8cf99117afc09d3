// The command engine: tags, command lines with literals, continuation requests, untagged
// data collected until the tagged completion, and the FIFO command slot.
#include <algorithm>

#include "imap/IMAPConnection.h"
#include "imap/IMAPSlot.h"
#include "net/MailError.h"
#include "platform/Text.h"

namespace nimbra {

namespace {

constexpr double minimumLiteralTimeout = 120;
constexpr std::size_t longestReason = 300;  // characters of a BYE text kept for the user

}  // namespace

MailError closedByServer(const IMAPResponse& bye) {
    std::string reason = text::trimmed(text::replacingControls(text::repairUTF8(bye.text)));
    if (text::graphemeCount(reason) > longestReason) reason = text::prefixGraphemes(reason, longestReason) + "\u2026";
    return MailError::connectionClosed(std::move(reason));
}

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
        if (value > (INT64_MAX - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    line.resize(open);
    return value;
}

void IMAPConnection::acquire() {
    std::unique_lock lock(slotMutex_);
    const std::uint64_t ticket = nextTicket_++;
    slotFree_.wait(lock, [&] { return nowServing_ == ticket; });
}

std::uint64_t IMAPConnection::slotQueue() {
    std::lock_guard lock(slotMutex_);
    return nextTicket_ - nowServing_;
}

void IMAPConnection::release() {
    {
        std::lock_guard lock(slotMutex_);
        ++nowServing_;
    }
    slotFree_.notify_all();
}

void IMAPConnection::failAndClose() {
    try {
        throw;
    } catch (const MailError& e) {
        if (e.kind() != MailError::Kind::commandFailed && e.kind() != MailError::Kind::authFailed &&
            e.kind() != MailError::Kind::notConfigured)
            transport_.close();
        throw;
    } catch (...) {
        transport_.close();
        throw;
    }
}

IMAPResponse IMAPConnection::readResponse(double timeout) {
    std::vector<IMAPPart> parts;
    std::size_t total = 0;
    for (;;) {
        std::string line = transport_.readLine(timeout);
        const auto size = trailingLiteralSize(line);
        parts.push_back(IMAPPart::text(std::move(line)));
        if (!size) return IMAPResponse(std::move(parts));
        const auto count = static_cast<std::uint64_t>(*size);
        total += count;
        if (count > maxLiteralSize || total > maxResponseSize)
            throw MailError::protocolError("a literal of " + std::to_string(count) + " bytes is larger than allowed");
        parts.push_back(IMAPPart::literal(
            transport_.readBytes(static_cast<std::size_t>(count), std::max(timeout, minimumLiteralTimeout * timeoutScale_))));
    }
}

IMAPCommand::LiteralSupport IMAPConnection::literalSupport() const {
    std::lock_guard lock(stateMutex_);
    return {capabilities_.contains("LITERAL+"), capabilities_.contains("LITERAL-")};
}

std::vector<IMAPResponse> IMAPConnection::run(const IMAPCommand& command, double timeout, ContinuationHandler onContinuation,
                                              UntaggedHandler onUntagged) {
    Slot slot(*this);
    return exchange(command, timeout, onContinuation, onUntagged);
}

std::vector<IMAPResponse> IMAPConnection::exchange(const IMAPCommand& command, double timeout,
                                                   const ContinuationHandler& onContinuation,
                                                   const UntaggedHandler& onUntagged) {
    try {
        return exchangeUnguarded(command, timeout * timeoutScale_, onContinuation, onUntagged);
    } catch (...) {
        failAndClose();
    }
}

std::vector<IMAPResponse> IMAPConnection::exchangeUnguarded(const IMAPCommand& command, double timeout,
                                                            const ContinuationHandler& onContinuation,
                                                            const UntaggedHandler& onUntagged) {
    const std::string tag = "A" + std::to_string(++tagCounter_);
    const bool isLogout = text::startsWithIgnoreCaseASCII(command.leadingText(), "LOGOUT");
    const auto chunks = command.encode(tag, literalSupport());
    std::size_t nextChunk = 1;
    transport_.write(chunks.front(), timeout);

    std::vector<IMAPResponse> collected;
    for (;;) {
        IMAPResponse response = readResponse(timeout);
        switch (response.kind.type) {
            case IMAPResponse::Kind::Type::continuation:
                if (nextChunk < chunks.size()) {
                    transport_.write(chunks[nextChunk++], timeout);
                } else if (auto bytes = onContinuation ? onContinuation(response) : std::nullopt) {
                    transport_.write(*bytes, timeout);
                } else {
                    throw MailError::protocolError("unexpected continuation request");
                }
                break;
            case IMAPResponse::Kind::Type::untagged:
                if (response.status == IMAPStatus::bye && !isLogout) throw closedByServer(response);
                if (onUntagged && onUntagged(response)) break;
                collected.push_back(std::move(response));
                break;
            case IMAPResponse::Kind::Type::tagged:
                if (response.kind.tag != tag) break;
                absorbCapabilities(response.code);
                if (response.status == IMAPStatus::ok) return collected;
                const std::string text =
                    !response.text.empty() ? response.text : response.code ? *response.code : "request failed";
                throw MailError::commandFailed(text).withServerCode(response.code.value_or(""));
        }
    }
}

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

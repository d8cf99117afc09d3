#pragma once
// What one IMAP command may take from the server: time, data kept, responses collected and
// data of no use to it. A server past any of these bounds is broken or hostile: the command
// fails (a protocol error, or a time-out for the time) and the connection closes, as for an
// over-long line. Without them a server that never ends its reply, or sends what nobody
// asked for, holds the command and grows the client's memory for as long as it likes.
#include <chrono>
#include <cstddef>

namespace nimbra {

// What a command made of one untagged response.
enum class UntaggedUse {
    collect,  // returned with the command's other responses
    taken,    // its data was kept or handed on: something the command asked for
    ignored,  // of no use to the command (unsolicited updates, records not asked for, repeats)
};

class CommandBudget {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Data a command may keep, unless it says otherwise: far above any reply but one of bodies.
    static constexpr std::size_t defaultDataSize = 64u * 1024 * 1024;
    // Responses returned to the caller; each costs its parsed form as well as its bytes.
    static constexpr std::size_t maxCollected = 10'000;
    static constexpr std::size_t maxCollectedSize = 8u * 1024 * 1024;
    // Data of no use to the command: room for a mailbox emptied elsewhere meanwhile.
    static constexpr std::size_t maxIgnoredSize = 64u * 1024 * 1024;
    // Past its time-out a command goes on only while its bytes have gone or come at least
    // this fast on average since it began: a slow link still brings a large message, a
    // server that trickles bytes is cut off, and one that floods meets a size bound.
    static constexpr double minimumRate = 64 * 1024;

    // `timeout`: seconds, already scaled; it also bounds every single wait.
    explicit CommandBudget(double timeout, std::size_t maxDataSize = defaultDataSize);

    double timeout() const { return timeout_; }
    // When the command's reads must have ended; moves later as bytes arrive.
    TimePoint deadline() const;
    // Bytes of the response being read; they count for the time until it is accounted.
    void reading(std::size_t bytes) { pending_ += bytes; }
    // Bytes of the command written after it began (a literal sent on the server's request):
    // a large upload earns its time as a large download does.
    void wrote(std::size_t bytes) { sentSize_ += bytes; }
    // The response just read was used so. Throws MailError::protocolError past a bound.
    void account(UntaggedUse use);
    // Throws the time-out once the deadline has passed.
    void checkTime(const char* host) const;

private:
    TimePoint start_;
    double timeout_;
    std::size_t maxDataSize_;
    std::size_t pending_ = 0;
    std::size_t dataSize_ = 0;  // taken and collected
    std::size_t collected_ = 0;
    std::size_t collectedSize_ = 0;
    std::size_t ignoredSize_ = 0;
    std::size_t sentSize_ = 0;
};

}  // namespace nimbra

/*
 * Counts what one command has cost so far and throws once a bound is passed. Bytes gather in a
 * pending count while a response is read, and account() then moves them to the useful or the
 * ignored total, so a response is accounted before the next one is read. The deadline is worked
 * out anew from these totals at each call.
 */
#include "imap/CommandBudget.h"

#include <algorithm>
#include <string>
#include <utility>

#include "net/MailError.h"
#include "net/TransportError.h"

namespace nimbra {

namespace {

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

}  // namespace

CommandBudget::CommandBudget(double timeout, std::size_t maxDataSize)
    : start_(std::chrono::steady_clock::now()), timeout_(timeout), maxDataSize_(maxDataSize) {}

CommandBudget::TimePoint CommandBudget::deadline() const {
    // Ignored and still unaccounted bytes earn time too. With a time-out of 60 seconds, 7,864,320
    // bytes at 65,536 a second earn 120, so the deadline lies 120 seconds after the start.
    const double earned = static_cast<double>(dataSize_ + ignoredSize_ + pending_ + sentSize_) / minimumRate;
    const auto allowed = std::chrono::duration<double>(std::max(timeout_, earned));
    // Far beyond any real command; keeps the sum inside the clock's range.
    if (allowed.count() > 1e7) return TimePoint::max();
    return start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(allowed);
}

void CommandBudget::account(UntaggedUse use) {
    // Zeroing the pending count as it is read keeps a response from being counted twice.
    const std::size_t size = std::exchange(pending_, 0);
    switch (use) {
        case UntaggedUse::collect:
            ++collected_;
            collectedSize_ += size;
            if (collected_ > maxCollected || collectedSize_ > maxCollectedSize)
                throw MailError::protocolError("more than " + std::to_string(maxCollected) + " responses or " +
                                               mebibytes(maxCollectedSize) + " to one command");
            // Collected data counts against its own bound above and the command's data bound
            // below.
            dataSize_ += size;
            break;
        case UntaggedUse::taken:
            dataSize_ += size;
            break;
        case UntaggedUse::ignored:
            ignoredSize_ += size;
            if (ignoredSize_ > maxIgnoredSize)
                throw MailError::protocolError("more than " + mebibytes(maxIgnoredSize) +
                                               " of data nobody asked for in reply to one command");
            return;
    }
    if (dataSize_ > maxDataSize_)
        throw MailError::protocolError("a reply of more than " + mebibytes(maxDataSize_) + " to one command");
}

void CommandBudget::checkTime(const char* host) const {
    if (std::chrono::steady_clock::now() < deadline()) return;
    throw TransportError(TransportError::Kind::timedOut,
                         std::string("The mail server “") + host + "” did not answer in time.");
}

}  // namespace nimbra

/*
 * Carries a mail connection's bytes over a plain or TLS socket and buffers what arrives. open
 * stores a failure instead of throwing it, and checkUsable rethrows it at the next read or write.
 * Reads go through fill, which appends one chunk at size_, while readLine and readBytes consume
 * from offset_; the bytes between the two are received but not yet handed out. compact reclaims
 * the consumed front before more is read. close sets closed_ and interrupts the socket, which ends
 * a wait in progress in another thread.
 */
#include "net/Transport.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "net/MailError.h"
#include "net/Socket.h"
#include "net/TLSSession.h"
#include "net/TransportError.h"

namespace nimbra {

namespace {

constexpr std::size_t readChunk = 262144;    // bytes asked for by one read
constexpr std::size_t compactAfter = 65536;  // consumed bytes kept until compaction

}  // namespace

// Members are destroyed in reverse order, so the TLS session goes before the socket whose
// descriptor it uses.
struct Transport::Stream {
    Socket socket;
    std::unique_ptr<TLSSession> tls;

    // Waits for the socket; a close() from another thread ends the wait as a closed stream.
    void await(short events, Deadline deadline, const std::string& host) {
        switch (socket.wait(events, deadline)) {
            case Socket::Wait::ready: return;
            case Socket::Wait::interrupted: throw MailError::connectionClosed();
            case Socket::Wait::timedOut:
                throw TransportError(TransportError::Kind::timedOut, "The mail server “" + host + "” did not answer in time.");
        }
    }
};

Transport::Transport(std::string host, int port, TransportOptions options)
    : host_(std::move(host)), port_(port), options_(std::move(options)), stream_(std::make_unique<Stream>()) {}

Transport::~Transport() = default;

void Transport::open(TransportSecurity security) {
    try {
        stream_->socket.connect(host_, port_, options_.connectTimeout);
        // With startTLS the stream stays plain here, just as with none, until the caller asks for
        // the upgrade through startTLS().
        if (security == TransportSecurity::tls)
            stream_->tls = std::make_unique<TLSSession>(stream_->socket.fd(), host_, options_.extraCAFile);
    } catch (...) {
        openError_ = std::current_exception();
    }
}

void Transport::startTLS() {
    // Bytes received before the upgrade came unencrypted. Dropping them keeps them from being read
    // later as if they had arrived over TLS.
    size_ = 0;
    offset_ = 0;
    checkUsable();
    stream_->tls = std::make_unique<TLSSession>(stream_->socket.fd(), host_, options_.extraCAFile);
}

void Transport::close() {
    // The exchange lets one caller through, so repeated or simultaneous calls interrupt the socket
    // once.
    if (closed_.exchange(true)) return;
    stream_->socket.interrupt();
}

bool Transport::isEncrypted() const { return stream_->tls != nullptr; }

bool Transport::isLoopbackPeer() const { return !openError_ && stream_->socket.isLoopbackPeer(); }

bool Transport::reachedServer() const { return stream_->socket.fd() >= 0; }

// Closing takes precedence: after close() callers see connectionClosed even if open had failed as
// well. The stored exception is kept, so each later call throws it again.
void Transport::checkUsable() const {
    if (closed_.load()) throw MailError::connectionClosed();
    if (openError_) std::rethrow_exception(openError_);
}

void Transport::write(std::string_view bytes, double timeout) {
    checkUsable();
    Stream& s = *stream_;
    while (!bytes.empty()) {
        // Renewed on every pass, so the time-out bounds each wait for progress and not the whole
        // write.
        const Deadline deadline = deadlineAfter(timeout);
        if (s.tls) {
            const auto result = s.tls->write(bytes.data(), bytes.size());
            switch (result.status) {
                case TLSSession::Status::done: bytes.remove_prefix(result.count); continue;
                // TLS may need to receive before it can send, as in the handshake. The loop then
                // repeats the write with the same remaining bytes.
                case TLSSession::Status::wantRead: s.await(POLLIN, deadline, host_); continue;
                case TLSSession::Status::wantWrite: s.await(POLLOUT, deadline, host_); continue;
                case TLSSession::Status::endOfStream: throw MailError::connectionClosed();
            }
        }
        const ssize_t n = ::send(s.socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            s.await(POLLOUT, deadline, host_);
        } else if (n < 0 && errno != EINTR) {
            // When close() was called meanwhile, the caller gets connectionClosed instead of a
            // socket error.
            if (closed_.load()) throw MailError::connectionClosed();
            throw TransportError(TransportError::Kind::io,
                                 "The connection to the mail server “" + host_ + "” failed: " + std::strerror(errno));
        }
    }
    // A close() during the last send is still reported, even though the bytes were handed over.
    if (closed_.load()) throw MailError::connectionClosed();
}

// Ensures `count` free bytes after size_, doubling the capacity as needed. With 262144 allocated,
// 100000 used and 262144 wanted, only 162144 are free, so the buffer grows to 524288. Positions
// stay the same, but pointers into the old buffer become invalid.
void Transport::reserveTail(std::size_t count) {
    if (capacity_ - size_ >= count) return;
    std::size_t capacity = capacity_ == 0 ? readChunk : capacity_;
    while (capacity - size_ < count) capacity *= 2;
    auto grown = std::make_unique<char[]>(capacity);
    if (size_ > 0) std::memcpy(grown.get(), buffer_.get(), size_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
}

// Returns after the first successful read, however few bytes it brought; callers loop if they need
// more. End of stream is thrown, so a normal return means size_ has grown.
void Transport::fill(double timeout, TimePoint limit) {
    checkUsable();
    Stream& s = *stream_;
    // Checked before reading too: a peer that always has bytes ready never makes a wait.
    if (std::chrono::steady_clock::now() >= limit)
        throw TransportError(TransportError::Kind::timedOut, "The mail server “" + host_ + "” did not answer in time.");
    reserveTail(readChunk);
    // Set once before the loop: waits for several pieces of one TLS record share this deadline.
    // The default limit, TimePoint::max(), leaves the time-out in charge.
    const Deadline deadline = std::min(deadlineAfter(timeout), limit);
    // Computed after reserveTail, which may have moved the buffer.
    char* destination = buffer_.get() + size_;
    for (;;) {
        if (s.tls) {
            const auto result = s.tls->read(destination, readChunk);
            switch (result.status) {
                case TLSSession::Status::done: size_ += result.count; return;
                case TLSSession::Status::wantRead: s.await(POLLIN, deadline, host_); continue;
                case TLSSession::Status::wantWrite: s.await(POLLOUT, deadline, host_); continue;
                case TLSSession::Status::endOfStream: throw MailError::connectionClosed();
            }
        }
        const ssize_t n = ::recv(s.socket.fd(), destination, readChunk, 0);
        if (n > 0) {
            size_ += static_cast<std::size_t>(n);
            return;
        }
        if (n == 0) throw MailError::connectionClosed();
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            s.await(POLLIN, deadline, host_);
        } else if (errno != EINTR) {
            if (closed_.load()) throw MailError::connectionClosed();
            throw TransportError(TransportError::Kind::io,
                                 "The connection to the mail server “" + host_ + "” failed: " + std::strerror(errno));
        }
    }
}

// Drops consumed bytes. A fully consumed buffer is simply reset, with no copying. Otherwise the
// remainder moves to the front only once more than compactAfter bytes are consumed: at an offset
// of 65536 nothing happens, at 65537 it moves. Many short lines therefore do not each cost a
// memmove.
void Transport::compact() {
    if (offset_ < 1) return;
    if (offset_ < size_) {
        if (offset_ <= compactAfter) return;
        std::memmove(buffer_.get(), buffer_.get() + offset_, size_ - offset_);
        size_ -= offset_;
        offset_ = 0;
        return;
    }
    size_ = 0;
    offset_ = 0;
}

std::string Transport::readLine(double timeout, TimePoint limit) {
    compact();
    std::size_t searchStart = offset_;
    for (;;) {
        if (searchStart < size_) {
            const char* begin = buffer_.get();
            const auto* lf = static_cast<const char*>(std::memchr(begin + searchStart, '\n', size_ - searchStart));
            if (lf) {
                // CR LF ends a line, and so does a bare LF: some servers end their lines
                // that way, and waiting for a CR that never comes would hang the session.
                const char* end = lf > begin + offset_ && lf[-1] == '\r' ? lf - 1 : lf;
                std::string line(begin + offset_, end);
                // Continues after the LF, so neither it nor a CR before it is handed out later.
                offset_ = static_cast<std::size_t>(lf - begin) + 1;
                return line;
            }
        }
        // Reached only when the unconsumed bytes hold no LF. The stream is closed because the rest
        // of the line would otherwise be read as new input.
        if (size_ - offset_ > options_.maxLineLength) {
            close();
            throw MailError::protocolError("a line longer than " + std::to_string(options_.maxLineLength) + " bytes");
        }
        // Bytes already searched are not scanned again. The index stays valid because fill only
        // appends, and compact runs before the loop, not in it.
        searchStart = size_;
        fill(timeout, limit);
    }
}

std::string Transport::readBytes(std::size_t count, double timeout, TimePoint limit) {
    // The result grows with the bytes that arrive, never with the count announced: a peer
    // that announces gigabytes and sends a few costs a few.
    std::string bytes;
    while (bytes.size() < count) {
        // Running this on each pass resets the emptied buffer before the next fill, so a large
        // block streams through it without making it grow.
        compact();
        if (offset_ == size_) fill(timeout, limit);
        const std::size_t take = std::min(count - bytes.size(), size_ - offset_);
        bytes.append(buffer_.get() + offset_, take);
        offset_ += take;
    }
    return bytes;
}

// Reads ahead without consuming: bytes that arrive stay buffered for the next readLine or
// readBytes. Only a time-out becomes false; other failures propagate.
bool Transport::waitForInput(double timeout) {
    if (offset_ < size_) return true;
    compact();
    try {
        fill(timeout);
    } catch (const TransportError& e) {
        if (e.kind() == TransportError::Kind::timedOut) return false;
        throw;
    }
    return true;
}

}  // namespace nimbra

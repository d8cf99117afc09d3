#pragma once
// One TCP byte stream to one host and port: plain, TLS from the first byte, or upgraded
// to TLS in place, with a read buffer that hands out lines and counted byte blocks.
//
// Reads and writes come from one thread at a time (the protocol client serialises them);
// close() may be called from any thread and makes a blocked read or write fail at once.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "net/TransportSecurity.h"

namespace nimbra {

struct TransportOptions {
    // A further certificate authority to trust besides the system's (PEM file); tests use it
    // for their own CA. Chain and host name are verified in every case.
    std::string extraCAFile;
    double connectTimeout = 30;
    // Longest line accepted from the server; past it the read fails with a protocol error.
    std::size_t maxLineLength = 8 * 1024 * 1024;
};

class Transport {
public:
    Transport(std::string host, int port, TransportOptions options = {});
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Connects and, for `tls`, prepares the handshake that runs before the first byte is read
    // or written. Never throws: a failure surfaces at the first read or write.
    void open(TransportSecurity security);
    // Discards every buffered byte and upgrades the open stream to TLS.
    void startTLS();

    // All three throw MailError::connectionClosed once closed or at end of stream, and
    // TransportError for time-outs, resets and TLS failures. Time-outs bound each wait; a
    // read also fails once `limit` has passed, however steadily bytes arrive before it.
    using TimePoint = std::chrono::steady_clock::time_point;
    void write(std::string_view bytes, double timeout);
    // Without its line end: CR LF, or a bare LF. A bare CR stays inside the line.
    std::string readLine(double timeout, TimePoint limit = TimePoint::max());
    std::string readBytes(std::size_t count, double timeout, TimePoint limit = TimePoint::max());
    // True when unconsumed bytes are buffered or more arrive within the time-out; false
    // when the time-out passes first. Fails like a read otherwise.
    bool waitForInput(double timeout);

    // Idempotent; callable from any thread.
    void close();
    bool isClosed() const { return closed_.load(); }
    bool isEncrypted() const;
    bool isLoopbackPeer() const;
    // The server accepted the TCP connection (whatever happened after).
    bool reachedServer() const;
    const std::string& host() const { return host_; }

    // Read buffer state, for tests of compaction and growth.
    std::size_t bufferedByteCount() const { return size_; }
    std::size_t consumedByteCount() const { return offset_; }
    std::size_t bufferCapacity() const { return capacity_; }

private:
    struct Stream;

    void compact();
    void fill(double timeout, TimePoint limit = TimePoint::max());
    void reserveTail(std::size_t count);
    void checkUsable() const;

    std::string host_;
    int port_;
    TransportOptions options_;
    std::unique_ptr<Stream> stream_;
    std::atomic<bool> closed_{false};
    std::exception_ptr openError_;

    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t offset_ = 0;
};

}  // namespace nimbra

#pragma once
// A non-blocking TCP socket with waits that another thread can interrupt.
#include <atomic>
#include <chrono>
#include <string>

namespace nimbra {

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline deadlineAfter(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

class Socket {
public:
    Socket();
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Resolves the host and connects to the first address that answers. Throws
    // TransportError, or MailError::connectionClosed when interrupted.
    void connect(const std::string& host, int port, double timeout);

    enum class Wait { ready, timedOut, interrupted };
    // Waits until the socket has one of `events` (POLLIN, POLLOUT) or the deadline passes.
    Wait wait(short events, Deadline deadline) const;

    // Makes every current and later wait return `interrupted`; safe from any thread.
    void interrupt();

    int fd() const { return fd_.load(); }
    bool isLoopbackPeer() const;

private:
    std::atomic<int> fd_{-1};
    int wakeFd_ = -1;
    std::atomic<bool> interrupted_{false};
};

}  // namespace nimbra

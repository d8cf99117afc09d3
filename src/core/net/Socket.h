#pragma once
// A non-blocking TCP socket with waits that another thread can interrupt.
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace nimbra {

// One address a name resolved to, with its port.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family() const { return storage.ss_family; }
};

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
    // Connects to the first of the addresses that answers within the time-out. An address
    // that has not answered after `attemptDelay` does not hold up the next one: both stay in
    // the race (RFC 8305), and one that fails lets the next start at once. `host` names the
    // server in error sentences.
    void connect(const std::vector<SocketAddress>& addresses, double timeout, const std::string& host);

    // The host's addresses for a TCP connection, in the resolver's order of preference with
    // the address families taken in turn. Throws TransportError::lookupFailed.
    static std::vector<SocketAddress> resolve(const std::string& host, int port);
    // The addresses with their families alternating, starting with the first one's family;
    // the order within a family is kept.
    static std::vector<SocketAddress> interleavedFamilies(std::vector<SocketAddress> addresses);

    // How long an address may take before the next one is tried alongside it.
    static constexpr std::chrono::milliseconds attemptDelay{250};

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

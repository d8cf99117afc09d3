/*
 * Opens a TCP connection that another thread can break off, and waits on it with a deadline. A
 * host is resolved to addresses, the address families are interleaved, and connection attempts are
 * started one after another, with a delay between them, until the first succeeds. The waits poll
 * an eventfd beside the sockets; interrupt() sets a flag and writes to that eventfd, so a blocked
 * wait ends at once. The flag is not reset here, so an interrupted socket stays interrupted.
 */
#include "net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>

#include "net/MailError.h"
#include "net/TransportError.h"

namespace nimbra {

namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// For poll(): 0 once the deadline has passed, and at most a day (86,400,000 ms) so that the count
// fits an int. A rest under one millisecond is cut to 0.
int remainingMilliseconds(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return 0;
    return left > 24 * 3600 * 1000 ? 24 * 3600 * 1000 : static_cast<int>(left);
}

}  // namespace

Socket::Socket() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Socket::~Socket() {
    if (const int fd = fd_.load(); fd >= 0) ::close(fd);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::vector<SocketAddress> Socket::resolve(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0 || !found)
        throw TransportError(TransportError::Kind::lookupFailed, "The mail server “" + host + "” could not be found.");
    std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);
    std::vector<SocketAddress> addresses;
    for (const addrinfo* a = list.get(); a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        SocketAddress address;
        std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        addresses.push_back(address);
    }
    return interleavedFamilies(std::move(addresses));
}

// Alternates between the first address's family and the others, keeping the order within each
// group: v6a, v6b, v4a becomes v6a, v4a, v6b. If the preferred family does not answer, the other
// gets its turn after a single attempt.
std::vector<SocketAddress> Socket::interleavedFamilies(std::vector<SocketAddress> addresses) {
    if (addresses.empty()) return addresses;
    const int first = addresses.front().family();
    std::vector<SocketAddress> preferred, others, out;
    for (SocketAddress& a : addresses) (a.family() == first ? preferred : others).push_back(a);
    out.reserve(addresses.size());
    for (std::size_t i = 0; i < preferred.size() || i < others.size(); ++i) {
        if (i < preferred.size()) out.push_back(preferred[i]);
        if (i < others.size()) out.push_back(others[i]);
    }
    return out;
}

void Socket::connect(const std::string& host, int port, double timeout) {
    connect(resolve(host, port), timeout, host);
}

namespace {

// The connection attempts in flight; those still open when it goes are closed.
struct Attempts {
    std::vector<int> fds;
    ~Attempts() {
        for (const int fd : fds) ::close(fd);
    }
    // Hands the descriptor to the caller, who must close or keep it; once erased, the destructor
    // no longer closes it.
    int take(std::size_t i) {
        const int fd = fds[i];
        fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
        return fd;
    }
};

int portOf(const SocketAddress& address) {
    if (address.family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&address.storage)->sin_port);
    if (address.family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address.storage)->sin6_port);
    return 0;
}

}  // namespace

void Socket::connect(const std::vector<SocketAddress>& addresses, double timeout, const std::string& host) {
    using std::chrono::steady_clock;
    const Deadline deadline = deadlineAfter(timeout);
    Attempts attempts;
    std::size_t next = 0;
    Deadline nextStart = steady_clock::now();
    int lastError = ECONNREFUSED;

    // The winner becomes the socket; the other attempts are closed with `attempts`.
    auto won = [&](int fd) {
        // Stored before the flag is read, while interrupt() sets the flag before it reads fd_.
        // Whichever thread is first, either the descriptor is shut down there or the throw happens
        // here.
        fd_.store(fd);
        if (interrupted_.load()) throw MailError::connectionClosed();
    };

    for (;;) {
        if (interrupted_.load()) throw MailError::connectionClosed();
        // The next address starts when nothing is in flight or the last one had its time.
        while (next < addresses.size() && (attempts.fds.empty() || steady_clock::now() >= nextStart)) {
            const SocketAddress& a = addresses[next++];
            const int fd = ::socket(a.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                lastError = errno;
                continue;
            }
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0) return won(fd);
            if (errno != EINPROGRESS) {
                lastError = errno;
                ::close(fd);
                continue;
            }
            attempts.fds.push_back(fd);
            nextStart = steady_clock::now() + attemptDelay;
            break;
        }
        if (attempts.fds.empty()) break;  // every address failed

        // Checked after the start of an attempt, so even a timeout of 0 tries an address.
        if (steady_clock::now() >= deadline) {
            throw TransportError(TransportError::Kind::timedOut,
                                 "The connection to the mail server “" + host + "” timed out.");
        }
        // Wakes for the next start while addresses remain; after that only the deadline limits the
        // wait.
        const Deadline until = next < addresses.size() ? std::min(nextStart, deadline) : deadline;
        std::vector<pollfd> fds;
        for (const int fd : attempts.fds) fds.push_back({fd, POLLOUT, 0});
        // Last in the list, so that fds[i] and attempts.fds[i] stand for the same attempt.
        fds.push_back({wakeFd_, POLLIN, 0});
        const int rc = ::poll(fds.data(), fds.size(), remainingMilliseconds(until));
        if (interrupted_.load()) throw MailError::connectionClosed();
        if (rc <= 0) continue;  // a wait that ended, or EINTR
        // Backwards, because take(i) shifts the later entries down; those below i still match fds.
        for (std::size_t i = attempts.fds.size(); i-- > 0;) {
            if (fds[i].revents == 0) continue;
            int soError = 0;
            socklen_t length = sizeof soError;
            // Writability only says that the attempt has ended; SO_ERROR tells whether it
            // succeeded (0) or why not.
            if (getsockopt(attempts.fds[i], SOL_SOCKET, SO_ERROR, &soError, &length) != 0) soError = errno;
            if (soError == 0) return won(attempts.take(i));
            lastError = soError;
            ::close(attempts.take(i));
            nextStart = steady_clock::now();  // a refusal hands over at once
        }
    }
    const std::string port = addresses.empty() ? std::string() : std::to_string(portOf(addresses.front()));
    // Only the failure recorded last is reported: a refusal followed by an unreachable network
    // ends in the general error below.
    if (lastError == ECONNREFUSED) {
        throw TransportError(TransportError::Kind::connectionRefused,
                             "The mail server “" + host + "” refused the connection on port " + port + ".");
    }
    throw TransportError(TransportError::Kind::io,
                         "Could not connect to the mail server “" + host + "”: " + std::strerror(lastError));
}

Socket::Wait Socket::wait(short events, Deadline deadline) const {
    for (;;) {
        if (interrupted_.load()) return Wait::interrupted;
        pollfd fds[2] = {{fd_.load(), events, 0}, {wakeFd_, POLLIN, 0}};
        const int rc = ::poll(fds, 2, remainingMilliseconds(deadline));
        if (interrupted_.load()) return Wait::interrupted;
        // poll() also sets revents on an error or hang-up, which counts as ready so that the
        // following read or write meets it.
        if (rc > 0 && fds[0].revents != 0) return Wait::ready;
        if (rc == 0) return Wait::timedOut;
        if (rc < 0 && errno != EINTR) return Wait::ready;  // let the next I/O call report the error
        if (std::chrono::steady_clock::now() >= deadline) return Wait::timedOut;
    }
}

void Socket::interrupt() {
    if (interrupted_.exchange(true)) return;
    // Shut down but not closed: the number stays taken until the destructor, so a thread still
    // using it cannot hit a new file that was given the same number.
    if (const int fd = fd_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        // The counter is not read back here, so the eventfd stays readable and later polls return
        // at once too.
        [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    }
}

bool Socket::isLoopbackPeer() const {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd_.load(), reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    if (peer.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
        // The first byte decides, so the whole 127 block counts as loopback.
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
        // An IPv4 peer on an IPv6 socket carries its IPv4 address in the last four bytes, so index
        // 12 is the first of them.
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) return in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

}  // namespace nimbra

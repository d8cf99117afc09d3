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
#include <cstring>
#include <memory>

#include "net/MailError.h"
#include "net/TransportError.h"

namespace nimbra {

namespace {

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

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

void Socket::connect(const std::string& host, int port, double timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0 || !found)
        throw TransportError(TransportError::Kind::lookupFailed, "The mail server “" + host + "” could not be found.");
    std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);

    const Deadline deadline = deadlineAfter(timeout);
    int lastError = ECONNREFUSED;
    for (addrinfo* a = addresses.get(); a; a = a->ai_next) {
        if (interrupted_.load()) throw MailError::connectionClosed();
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            lastError = errno;
            ::close(fd);
            continue;
        }
        fd_.store(fd);
        const Wait w = wait(POLLOUT, deadline);
        if (w == Wait::interrupted) throw MailError::connectionClosed();
        if (w == Wait::timedOut) {
            throw TransportError(TransportError::Kind::timedOut,
                                 "The connection to the mail server “" + host + "” timed out.");
        }
        int soError = 0;
        socklen_t length = sizeof soError;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
        if (soError == 0) return;
        lastError = soError;
        fd_.store(-1);
        ::close(fd);
    }
    if (lastError == ECONNREFUSED) {
        throw TransportError(TransportError::Kind::connectionRefused,
                             "The mail server “" + host + "” refused the connection on port " + service + ".");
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
        if (rc > 0 && fds[0].revents != 0) return Wait::ready;
        if (rc == 0) return Wait::timedOut;
        if (rc < 0 && errno != EINTR) return Wait::ready;  // let the next I/O call report the error
        if (std::chrono::steady_clock::now() >= deadline) return Wait::timedOut;
    }
}

void Socket::interrupt() {
    if (interrupted_.exchange(true)) return;
    if (const int fd = fd_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    }
}

bool Socket::isLoopbackPeer() const {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd_.load(), reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    if (peer.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) return in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

}  // namespace nimbra

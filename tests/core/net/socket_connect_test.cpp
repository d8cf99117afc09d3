// Connecting to a host with several addresses: one that never answers does not hold up the
// next, the overall time-out still holds, and stop() ends the attempts at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "../../support/Eventually.h"
#include "net/MailError.h"
#include "net/Socket.h"
#include "net/TransportError.h"

using namespace nimbra;
using namespace std::chrono_literals;

namespace {

SocketAddress loopback(int port) {
    SocketAddress address;
    auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(static_cast<std::uint16_t>(port));
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.length = sizeof(sockaddr_in);
    return address;
}

SocketAddress ofFamily(int family, std::uint8_t mark) {
    SocketAddress address;
    address.storage.ss_family = static_cast<sa_family_t>(family);
    reinterpret_cast<unsigned char*>(&address.storage)[sizeof(sa_family_t) + 2] = mark;
    return address;
}

int portOf(int fd, bool peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
         : getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A listening socket on loopback that accepts nobody.
struct Listener {
    int fd = -1;
    explicit Listener(int backlog) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd, backlog);
    }
    ~Listener() { ::close(fd); }
    int port() const { return portOf(fd, false); }
    SocketAddress address() const { return loopback(port()); }
};

// An address whose SYNs go unanswered, like an IPv6 route that drops everything: a
// listener whose accept queue is full drops new connection requests, and the client
// keeps retrying until its own time-out.
struct SilentAddress {
    Listener listener{0};
    std::vector<int> fillers;

    SilentAddress() {
        for (int i = 0; i < 16; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            const SocketAddress a = loopback(listener.port());
            ::connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length);
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 500) == 0) {  // this one hangs: the queue is full
                ::close(fd);
                return;
            }
            fillers.push_back(fd);
        }
        ADD_FAILURE() << "the accept queue never filled";
    }
    ~SilentAddress() {
        for (const int fd : fillers) ::close(fd);
    }
    SocketAddress address() const { return loopback(listener.port()); }
};

int closedPort() {
    Listener probe(1);
    return probe.port();  // nobody listens there once the probe is gone
}

}  // namespace

TEST(SocketConnect, AnAddressThatDoesNotAnswerHandsOverToTheNext) {
    SilentAddress silent;
    Listener answering(8);
    Socket socket;
    // Before, the silent address took the whole time-out and the connection failed.
    ASSERT_NO_THROW(socket.connect({silent.address(), answering.address()}, 30, "mail.example.com"));
    EXPECT_EQ(portOf(socket.fd(), true), answering.port());
}

TEST(SocketConnect, ARefusingAddressHandsOverAtOnce) {
    Listener answering(8);
    Socket socket;
    socket.connect({loopback(closedPort()), loopback(closedPort()), answering.address()}, 30, "mail.example.com");
    EXPECT_EQ(portOf(socket.fd(), true), answering.port());
}

TEST(SocketConnect, TheOverallTimeOutHoldsWhenNoAddressAnswers) {
    SilentAddress first, second;
    Socket socket;
    // Not a speed check: only that the attempts did not go on to the kernel's own limit,
    // over two minutes, for a time-out of one second.
    EXPECT_TRUE(nimbra::testing::finishes(
        [&] {
            try {
                socket.connect({first.address(), second.address()}, 1, "mail.example.com");
                ADD_FAILURE() << "connected to a silent address";
            } catch (const TransportError& e) {
                EXPECT_EQ(e.kind(), TransportError::Kind::timedOut);
                EXPECT_STREQ(e.what(), "The connection to the mail server “mail.example.com” timed out.");
            }
        },
        std::chrono::minutes(1)));
    EXPECT_EQ(socket.fd(), -1);
}

TEST(SocketConnect, EveryAddressRefusingIsARefusal) {
    Socket socket;
    const int port = closedPort();
    try {
        socket.connect({loopback(port), loopback(port)}, 30, "mail.example.com");
        ADD_FAILURE() << "connected";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.kind(), TransportError::Kind::connectionRefused);
        EXPECT_EQ(std::string(e.what()),
                  "The mail server “mail.example.com” refused the connection on port " + std::to_string(port) + ".");
    }
}

TEST(SocketConnect, InterruptEndsTheAttempts) {
    SilentAddress first, second;
    Socket socket;
    // An hour of time-out: only the interrupt can end the attempts within the hang guard.
    auto attempt = std::async(std::launch::async, [&] {
        socket.connect({first.address(), second.address()}, 3600, "mail.example.com");
    });
    std::this_thread::sleep_for(400ms);  // both attempts are likely in flight by now
    socket.interrupt();
    ASSERT_EQ(attempt.wait_for(nimbra::testing::hangGuard), std::future_status::ready);
    EXPECT_THROW(attempt.get(), MailError);
}

TEST(SocketConnect, FamiliesAreTakenInTurn) {
    struct Case {
        std::vector<std::pair<int, int>> given, expected;  // (family, mark)
    } cases[] = {
        {{{AF_INET6, 1}, {AF_INET6, 2}, {AF_INET, 3}, {AF_INET, 4}},
         {{AF_INET6, 1}, {AF_INET, 3}, {AF_INET6, 2}, {AF_INET, 4}}},
        {{{AF_INET, 1}, {AF_INET6, 2}, {AF_INET6, 3}, {AF_INET6, 4}},
         {{AF_INET, 1}, {AF_INET6, 2}, {AF_INET6, 3}, {AF_INET6, 4}}},
        {{{AF_INET, 1}, {AF_INET, 2}}, {{AF_INET, 1}, {AF_INET, 2}}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<SocketAddress> given;
        for (auto [family, mark] : c.given) given.push_back(ofFamily(family, static_cast<std::uint8_t>(mark)));
        std::vector<std::pair<int, int>> got;
        for (const SocketAddress& a : Socket::interleavedFamilies(given))
            got.emplace_back(a.family(), reinterpret_cast<const unsigned char*>(&a.storage)[sizeof(sa_family_t) + 2]);
        EXPECT_EQ(got, c.expected);
    }
}

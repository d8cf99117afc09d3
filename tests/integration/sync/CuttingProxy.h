#pragma once
// A plain TCP relay on loopback in front of a server that cuts a connection the moment the
// server's bytes reach a marker: the client receives everything before the marker and then
// the end of the stream, as when a link drops in the middle of a message.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nimbra::testing {

class CuttingProxy {
public:
    CuttingProxy(int targetPort, std::string marker) : target_(targetPort), marker_(std::move(marker)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 16);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::jthread([this](std::stop_token stop) { acceptLoop(stop); });
    }
    ~CuttingProxy() {
        acceptor_.request_stop();
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        std::lock_guard lock(mutex_);
        relays_.clear();  // stops and joins
        ::close(listener_);
    }
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    int port() const { return port_; }
    int cuts() const { return cuts_.load(); }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static bool sendAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // How many of the last bytes could begin the marker: held back until the next bytes
    // tell, everything before them goes on at once.
    std::size_t heldBack(const std::string& bytes) const {
        for (std::size_t n = std::min(bytes.size(), marker_.size() - 1); n > 0; --n)
            if (bytes.compare(bytes.size() - n, n, marker_, 0, n) == 0) return n;
        return 0;
    }

    void acceptLoop(std::stop_token stop) {
        while (!stop.stop_requested()) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            std::lock_guard lock(mutex_);
            relays_.emplace_back([this, client](std::stop_token relayStop) { relay(client, relayStop); });
        }
    }

    void relay(int client, std::stop_token stop) {
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(target_);
        if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(server);
            ::close(client);
            return;
        }
        std::string carry;  // the server's bytes not yet passed on
        char chunk[65536];
        while (!stop.stop_requested()) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, 2, 100) <= 0) continue;
            if (fds[0].revents) {
                const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
                if (n <= 0 || !sendAll(server, chunk, static_cast<std::size_t>(n))) break;
            }
            if (fds[1].revents) {
                const ssize_t n = ::recv(server, chunk, sizeof chunk, 0);
                if (n <= 0) break;
                carry.append(chunk, static_cast<std::size_t>(n));
                if (const auto at = carry.find(marker_); at != std::string::npos) {
                    sendAll(client, carry.data(), at);
                    ++cuts_;
                    break;
                }
                const std::size_t keep = heldBack(carry);
                if (!sendAll(client, carry.data(), carry.size() - keep)) break;
                carry.erase(0, carry.size() - keep);
            }
        }
        ::close(server);
        ::close(client);
    }

    const int target_;
    const std::string marker_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> cuts_{0};
    std::mutex mutex_;
    std::vector<std::jthread> relays_;
    std::jthread acceptor_;
};

}  // namespace nimbra::testing

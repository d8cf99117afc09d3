#pragma once
// A server on a loopback port of its own for the session tests: it takes every connection
// and hands each to `talk` on a thread of its own; without `talk` a connection is held open
// and nothing is said, so a client waits for a greeting until it gives up. Made closed, the
// port is bound (no other program can listen there) but refuses connections until open().
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nimbra::testing {

// Binds `fd` to a free loopback port and returns the port.
inline int bindToLoopback(int fd) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

class AcceptingServer {
public:
    explicit AcceptingServer(std::function<void(int client)> talk = {}, bool open = true)
        : fd_(socket(AF_INET, SOCK_STREAM, 0)), port_(bindToLoopback(fd_)), talk_(std::move(talk)) {
        if (open) this->open();
    }
    static AcceptingServer closed() { return AcceptingServer({}, false); }
    ~AcceptingServer() {
        shutdown(fd_, SHUT_RDWR);
        if (acceptor_.joinable()) acceptor_.join();
        close(fd_);
        std::lock_guard lock(mutex_);
        for (int c : clients_) shutdown(c, SHUT_RDWR);
        for (auto& t : talkers_) t.join();
        for (int c : clients_) close(c);
    }
    AcceptingServer(const AcceptingServer&) = delete;
    AcceptingServer& operator=(const AcceptingServer&) = delete;

    // Starts taking connections.
    void open() {
        listen(fd_, 64);
        acceptor_ = std::thread([this] {
            for (;;) {
                const int client = accept(fd_, nullptr, nullptr);
                if (client < 0) return;
                std::lock_guard lock(mutex_);
                clients_.push_back(client);
                if (talk_) talkers_.emplace_back(talk_, client);
            }
        });
    }
    int port() const { return port_; }
    std::size_t accepted() const {
        std::lock_guard lock(mutex_);
        return clients_.size();
    }

private:
    int fd_;
    int port_;
    std::function<void(int client)> talk_;
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<int> clients_;
    std::vector<std::thread> talkers_;
};

}  // namespace nimbra::testing

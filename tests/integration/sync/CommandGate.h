#pragma once
// A plain relay on loopback between the engine and a server's plain-text port that shows
// each command line to the test before passing it on. The test's hook may block, holding
// that connection's command back: this forces an order between the session's connections
// that timing alone would only sometimes give.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nimbra::testing {

class CommandGate {
public:
    // Called with the connection's number (in order of arrival) and each command line
    // (without CR LF), before the line goes on to the server.
    using Hook = std::function<void(int connection, const std::string& line)>;

    CommandGate(int serverPort, Hook hook) : serverPort_(serverPort), hook_(std::move(hook)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~CommandGate() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        std::vector<std::thread> relays;
        {
            std::lock_guard lock(mutex_);
            for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
            relays = std::move(relays_);
        }
        for (auto& t : relays) t.join();
        for (int fd : sockets_) ::close(fd);
    }
    CommandGate(const CommandGate&) = delete;
    CommandGate& operator=(const CommandGate&) = delete;

    int port() const { return port_; }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

    void acceptLoop() {
        for (int number = 0;; ++number) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0 || stopping_) {
                if (client >= 0) ::close(client);
                return;
            }
            const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = loopback(serverPort_);
            if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                ::close(upstream);
                continue;
            }
            std::lock_guard lock(mutex_);
            sockets_.push_back(client);
            sockets_.push_back(upstream);
            relays_.emplace_back([this, client, upstream, number] { relayCommands(client, upstream, number); });
            relays_.emplace_back([client, upstream] { relayReplies(upstream, client); });
        }
    }

    // Client to server, line by line through the hook.
    void relayCommands(int client, int upstream, int number) {
        std::string pending;
        char chunk[16384];
        for (;;) {
            const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            pending.append(chunk, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                if (!stopping_) hook_(number, line);
                if (!sendAll(upstream, pending.substr(0, end + 2))) return;
                pending.erase(0, end + 2);
            }
        }
        ::shutdown(upstream, SHUT_RDWR);
    }

    // Server to client, as it comes.
    static void relayReplies(int upstream, int client) {
        char chunk[16384];
        for (;;) {
            const ssize_t n = ::recv(upstream, chunk, sizeof chunk, 0);
            if (n <= 0 || !sendAll(client, std::string(chunk, static_cast<std::size_t>(n)))) break;
        }
        ::shutdown(client, SHUT_RDWR);
    }

    static bool sendAll(int fd, const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    const int serverPort_;
    const Hook hook_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> relays_;
};

}  // namespace nimbra::testing

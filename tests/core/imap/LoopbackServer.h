/*
 * Listens from the constructor on, so a client may connect as soon as port() can be asked, then
 * accepts one client on a thread of its own and runs the script with a Peer over that socket. Peer
 * keeps bytes received beyond what was asked for, so lines and counted bytes can be read in turn.
 * The socket is closed when the script returns.
 */
#pragma once
// A one-connection plain TCP peer on 127.0.0.1 whose behaviour is a test's script.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

namespace nimbra::testing {

class Peer {
public:
    explicit Peer(int fd) : fd_(fd) {}
    void send(const std::string& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
            // connection the client has closed into an error instead of a signal that ends the
            // test program.
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    // One line without CR LF; empty at end of stream.
    std::string readLine() {
        for (;;) {
            if (const auto end = pending_.find("\r\n"); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 2);
                return line;
            }
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return {};
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    std::string readBytes(std::size_t count) {
        while (pending_.size() < count) {
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            // At end of stream the caller gets fewer bytes than it asked for.
            if (n <= 0) break;
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
        std::string bytes = pending_.substr(0, count);
        pending_.erase(0, bytes.size());
        return bytes;
    }
    // The tag of a command line ("A1 NOOP" -> "A1").
    static std::string tagOf(const std::string& line) { return line.substr(0, line.find(' ')); }
    void closeWrite() const { ::shutdown(fd_, SHUT_WR); }

private:
    int fd_;
    std::string pending_;
};

class LoopbackServer {
public:
    explicit LoopbackServer(std::function<void(Peer&)> script) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, so the system picks a free one, which getsockname reads back below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            Peer peer(fd);
            script(peer);
            ::close(fd);
        });
    }
    // Shutting the listener down wakes an accept no client came to. It doesn't wake a running
    // script, so the client must let that end, or the join waits on.
    ~LoopbackServer() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace nimbra::testing

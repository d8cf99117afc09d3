#pragma once
// A TCP proxy on loopback in front of a test server, to play the network: it can cut
// every connection and refuse new ones (an outage) or drop only those open (a reset),
// hold the bytes in flight (a stall),
// pass the server's bytes slowly (a slow line), and rewrite or drop the server's lines (a
// server that answers otherwise; only meaningful on an unencrypted connection).
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace nimbra::testing {

class TcpProxy {
public:
    explicit TcpProxy(int targetPort) : targetPort_(targetPort) {
        listen(0);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~TcpProxy() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
            held_ = false;
        }
        changed_.notify_all();
        closeListener();
        closeConnections();
        acceptor_.join();
        std::vector<std::thread> pumps;
        {
            std::lock_guard lock(mutex_);
            pumps.swap(pumps_);
        }
        for (auto& t : pumps) t.join();
    }
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int port() const { return port_.load(); }

    // The outage: every open connection is cut and the port refuses new ones.
    void cut() {
        {
            std::lock_guard lock(mutex_);
            down_ = true;
        }
        closeListener();
        closeConnections();
    }
    // The network is back: the same port accepts again.
    void restore() {
        {
            std::lock_guard lock(mutex_);
            if (!down_) return;
            down_ = false;
        }
        listen(port_);
        changed_.notify_all();
    }
    // Every open connection ends, as when a link resets; new ones are accepted as before.
    void dropConnections() { closeConnections(); }
    // Bytes stop moving in both directions until released; nothing is lost.
    void hold(bool held) {
        {
            std::lock_guard lock(mutex_);
            held_ = held;
        }
        changed_.notify_all();
    }
    // Each line the server sends (with its CRLF) is passed through `rewrite`, which
    // returns what to send instead (the empty text drops the line); none passes all.
    using LineRewrite = std::function<std::string(const std::string& line)>;
    void rewriteServerLines(LineRewrite rewrite) {
        std::lock_guard lock(mutex_);
        rewrite_ = std::move(rewrite);
    }
    // A connection whose client sends the marker is cut there (a line that drops in the
    // middle of a command); the empty marker cuts nothing.
    void cutConnectionsSending(std::string marker) {
        std::lock_guard lock(mutex_);
        clientMarker_ = std::move(marker);
    }
    // Each chunk the server sends waits this long before it is passed on.
    void pace(std::chrono::milliseconds perChunk) { pace_ = perChunk.count(); }
    int accepted() const { return accepted_.load(); }

private:
    void listen(int port) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
            ::close(fd);
            throw std::runtime_error("proxy cannot listen on port " + std::to_string(port));
        }
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        std::lock_guard lock(mutex_);
        port_ = ntohs(address.sin_port);
        listener_ = fd;
    }
    void closeListener() {
        int fd;
        {
            std::lock_guard lock(mutex_);
            fd = listener_;
            listener_ = -1;
        }
        if (fd >= 0) {
            shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }
    void closeConnections() {
        std::lock_guard lock(mutex_);
        for (int fd : open_) shutdown(fd, SHUT_RDWR);
    }

    void acceptLoop() {
        for (;;) {
            int listener;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return ending_ || listener_ >= 0; });
                if (ending_) return;
                listener = listener_;
            }
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            const int server = connectTarget();
            std::lock_guard lock(mutex_);
            if (server < 0 || down_ || ending_) {
                ::close(client);
                if (server >= 0) ::close(server);
                continue;
            }
            ++accepted_;
            open_.push_back(client);
            open_.push_back(server);
            auto pair = std::make_shared<std::atomic<int>>(2);
            pumps_.emplace_back([this, client, server, pair] { pump(client, server, false, pair); });
            pumps_.emplace_back([this, client, server, pair] { pump(server, client, true, pair); });
        }
    }
    int connectTarget() const {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(targetPort_));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Copies one direction until either side ends; the last pump of a pair closes both.
    void pump(int from, int to, bool fromServer, const std::shared_ptr<std::atomic<int>>& pair) {
        std::string pending;  // a server line not yet complete, while lines are filtered
        char buffer[16384];
        for (;;) {
            const ssize_t n = read(from, buffer, sizeof buffer);
            if (n <= 0) break;
            if (fromServer && pace_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pace_.load()));
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !held_ || ending_; });
            }
            std::string out(buffer, static_cast<std::size_t>(n));
            LineRewrite rewrite;
            std::string clientMarker;
            {
                std::lock_guard lock(mutex_);
                rewrite = rewrite_;
                clientMarker = clientMarker_;
            }
            if (!fromServer && !clientMarker.empty() && out.find(clientMarker) != std::string::npos) break;
            if (fromServer && (rewrite || !pending.empty())) {
                pending += out;
                out.clear();
                for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                    std::string line = pending.substr(0, end + 2);
                    pending.erase(0, end + 2);
                    out += rewrite ? rewrite(line) : line;
                }
            }
            if (!writeAll(to, out)) break;
        }
        shutdown(from, SHUT_RDWR);
        shutdown(to, SHUT_RDWR);
        if (--*pair == 0) {
            std::lock_guard lock(mutex_);
            std::erase(open_, from);
            std::erase(open_, to);
            ::close(from);
            ::close(to);
        }
    }
    static bool writeAll(int fd, const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    const int targetPort_;
    std::atomic<int> port_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    int listener_ = -1;
    bool down_ = false;
    bool held_ = false;
    bool ending_ = false;
    LineRewrite rewrite_;
    std::string clientMarker_;
    std::vector<int> open_;
    std::vector<std::thread> pumps_;
    std::atomic<int> accepted_{0};
    std::atomic<long> pace_{0};
    std::thread acceptor_;
};

}  // namespace nimbra::testing

/*
 * Serves HTTP on a background thread until the object is destroyed, and hands the first settled
 * sign-in outcome to the waiting caller. The thread polls the listeners and clients, answers each
 * readable client once, and publishes the query parameters when the redirect matches. The outcome
 * and the mismatch flag are shared under mutex_; the condition variable wakes the waiting caller,
 * and the eventfd wakes the poll loop. Once the thread runs, the listener list belongs to it
 * alone, and the destructor touches the list only after joining. start must come before
 * waitForCallback, or no redirect can arrive.
 */
#include "accounts/LoopbackReceiver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "net/QueryString.h"
#include "platform/Text.h"

namespace nimbra {
namespace {

constexpr std::size_t maxRequestBytes = 16384;
// Counted from the accept and not extended afterwards.
constexpr auto idleConnectionLimit = std::chrono::seconds(10);

[[noreturn]] void throwErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Returns a non-blocking listening socket, or -1. addressInUse is written only when bind or listen
// fails; if the socket itself cannot be created it keeps the caller's value, which start takes as
// a host without that address family.
int listenOn(int family, int port, bool* addressInUse) {
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int rc;
    if (family == AF_INET) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } else {
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_port = htons(static_cast<uint16_t>(port));
        addr.sin6_addr = in6addr_loopback;
        rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    if (rc != 0 || listen(fd, 16) != 0) {
        // errno is read before close, which may overwrite it.
        if (addressInUse) *addressInUse = errno == EADDRINUSE;
        close(fd);
        return -1;
    }
    setNonBlocking(fd);
    return fd;
}

// Port 0 lets the system choose, so the real number has to be asked for after the bind. Returns 0
// when that fails.
int boundPort(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
}

void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would by default end the whole process.
        ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

LoopbackReceiver::LoopbackReceiver(std::string redirectPath, std::string expectedState)
    : redirectPath_(std::move(redirectPath)), expectedState_(std::move(expectedState)) {}

// The stop is requested before the wake-up, so the woken loop sees it at its next test. The
// descriptors are closed only after the join, because the loop still polls them until then.
LoopbackReceiver::~LoopbackReceiver() {
    if (thread_.joinable()) {
        thread_.request_stop();
        uint64_t one = 1;
        (void)!write(wakeFD_, &one, sizeof one);
        thread_.join();
    }
    closeListeners();
    if (wakeFD_ >= 0) close(wakeFD_);
}

void LoopbackReceiver::closeListeners() {
    for (int fd : listeners_) close(fd);
    listeners_.clear();
}

int LoopbackReceiver::start() {
    wakeFD_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFD_ < 0) throwErrno("eventfd");
    // The IPv6 loopback listens on the port the system chose for IPv4; should that port be
    // taken on ::1, start over with a new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int v4 = listenOn(AF_INET, 0, nullptr);
        if (v4 < 0) throwErrno("Could not open the sign-in listener");
        int port = boundPort(v4);
        bool inUse = false;
        int v6 = listenOn(AF_INET6, port, &inUse);
        // If IPv4 was given port 40123 and ::1 already has 40123 in use, both must move, so the
        // IPv4 socket is dropped and a new port is drawn. Other IPv6 failures do not cause a
        // retry.
        if (v6 < 0 && inUse) {
            close(v4);
            continue;
        }
        listeners_.push_back(v4);
        if (v6 >= 0) listeners_.push_back(v6);  // a host without IPv6 keeps IPv4 alone
        // Started last, because the loop reads the listener list without a lock.
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
        return port;
    }
    throw std::system_error(EADDRINUSE, std::generic_category(), "Could not open the sign-in listener");
}

void LoopbackReceiver::run(std::stop_token stop) {
    using Clock = std::chrono::steady_clock;
    struct Client {
        int fd;
        Clock::time_point deadline;
    };
    std::vector<Client> clients;
    while (!stop.stop_requested()) {
        bool listening;
        {
            std::lock_guard lock(mutex_);
            listening = !result_.has_value();
        }
        if (!listening && !listeners_.empty()) closeListeners();  // no new connection after the outcome

        std::vector<pollfd> fds;
        // The order of this list matters: slot 0 is the wake-up descriptor, then come the
        // listeners, then the clients in their own order. With two listeners the first client is
        // in slot 3.
        fds.push_back({wakeFD_, POLLIN, 0});
        for (int fd : listeners_) fds.push_back({fd, POLLIN, 0});
        for (const auto& c : clients) fds.push_back({c.fd, POLLIN, 0});
        // The 250 ms limit brings the loop round to check client deadlines even when nothing
        // happens.
        int ready = poll(fds.data(), fds.size(), 250);
        if (ready < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            // Reading resets the eventfd counter; left unread, it would make every later poll
            // return at once.
            uint64_t drained;
            (void)!read(wakeFD_, &drained, sizeof drained);
        }

        std::size_t index = 1;
        for (std::size_t i = 0; i < listeners_.size(); ++i, ++index) {
            if (!(fds[index].revents & POLLIN)) continue;
            int client = accept4(listeners_[i], nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0) clients.push_back({client, Clock::now() + idleConnectionLimit});
        }
        const std::size_t firstClient = index;
        std::vector<Client> waiting;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const auto& c = clients[i];
            const std::size_t slot = firstClient + i;
            // A client accepted in this same pass was not polled yet. With two listeners and one
            // older client the list has four entries, so the new client's slot 4 lies past the end
            // and it waits for the next pass.
            const bool polled = slot < fds.size() && fds[slot].fd == c.fd;
            if (polled && (fds[slot].revents & (POLLIN | POLLHUP | POLLERR))) {
                handle(c.fd);
                close(c.fd);
            } else if (Clock::now() >= c.deadline) {
                close(c.fd);  // a stray connection that never spoke
            } else {
                waiting.push_back(c);
            }
        }
        clients = std::move(waiting);
    }
    for (const auto& c : clients) close(c.fd);
}

// "GET /cb?code=a&state=b HTTP/1.1" gives the path "/cb" and the parameters code=a and state=b.
// Text that does not parse gives an empty Request, which handle answers with the page for an
// unfinished sign-in.
LoopbackReceiver::Request LoopbackReceiver::parseRequest(std::string_view head) {
    Request request;
    const std::string textForm = text::repairUTF8(head);
    // The request target is the text between the first two runs of spaces.
    std::vector<std::string> pieces;
    for (auto& piece : text::split(textForm, " "))
        if (!piece.empty()) pieces.push_back(std::move(piece));
    if (pieces.size() < 2) return request;
    std::string_view target = pieces[1];
    if (target.empty() || target.front() != '/') return request;
    // Only the request line is read: the target ends at its line break.
    if (auto end = target.find_first_of("\r\n"); end != std::string_view::npos) target = target.substr(0, end);
    if (auto hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);

    std::string_view pathPart = target, queryPart;
    if (auto q = target.find('?'); q != std::string_view::npos) {
        pathPart = target.substr(0, q);
        queryPart = target.substr(q + 1);
    }
    auto path = query::percentDecode(pathPart);
    auto items = query::parse(queryPart);
    if (!path || !items) return request;
    request.path = *path;
    // An item without a value also removes an earlier one of the same name.
    for (auto& item : *items) {
        if (item.value)
            request.parameters[item.name] = std::move(*item.value);  // a later duplicate wins
        else
            request.parameters.erase(item.name);
    }
    return request;
}

std::string LoopbackReceiver::response(std::string_view title) {
    const std::string body =
        "<html><body style=\"font-family:-apple-system;text-align:center;padding-top:80px\"><h2>" +
        std::string(title) + "</h2><p>You can close this tab and return to Tandor.</p></body></html>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Reads once, answers and leaves closing the descriptor to run. A peer that hung up gives zero
// bytes, which parse to an empty request.
void LoopbackReceiver::handle(int fd) {
    char buffer[maxRequestBytes];
    ssize_t n;
    do {
        n = recv(fd, buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    const std::string_view head(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    Request request = parseRequest(head);

    bool finishes = false;
    // Requests for other paths or without parameters, such as a browser asking for an icon, get
    // the page but do not count as a mismatch.
    if (!request.parameters.empty() && request.path == redirectPath_) {
        auto state = request.parameters.find("state");
        if (state != request.parameters.end() && state->second == expectedState_) {
            finishes = true;
        } else {
            std::lock_guard lock(mutex_);
            sawMismatch_ = true;  // a forged or stale redirect must not end this sign-in
        }
    }
    // A matching state without a code still ends the wait: the browser is told that sign-in did
    // not finish, and the caller receives the parameters to examine.
    const bool signedIn = finishes && request.parameters.count("code") > 0;

    // Blocking send with a bound, so a browser that stops reading cannot stall the listener.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The five seconds bound each send call, not the response as a whole.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sendAll(fd, response(signedIn ? "Signed in" : "Sign-in did not finish"));
    shutdown(fd, SHUT_WR);

    if (finishes) finish(std::move(request.parameters));
}

void LoopbackReceiver::finish(Outcome outcome) {
    {
        std::lock_guard lock(mutex_);
        // That may also be the timeout error stored by waitForCallback, so a redirect arriving
        // after the timeout changes nothing.
        if (result_) return;  // the first outcome stands
        result_ = std::move(outcome);
    }
    changed_.notify_all();
    uint64_t one = 1;
    (void)!write(wakeFD_, &one, sizeof one);  // lets the loop stop accepting at once
}

LoopbackReceiver::Parameters LoopbackReceiver::waitForCallback(double timeout) {
    std::unique_lock lock(mutex_);
    const auto limit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(timeout));
    // The condition is tested before sleeping, so an outcome that came early returns at once. On a
    // timeout the lock is held again, so no redirect can slip in between the test and the
    // assignment.
    if (!changed_.wait_for(lock, limit, [this] { return result_.has_value(); })) {
        result_ = sawMismatch_ ? MailError::authFailed("The sign-in response did not match this request.")
                               : MailError::authFailed("Sign-in timed out.");
        lock.unlock();
        // Wakes the loop so that it closes the listeners now that an outcome exists.
        uint64_t one = 1;
        (void)!write(wakeFD_, &one, sizeof one);
        lock.lock();
    }
    // The outcome is copied out and stays stored, so a second call gives the same answer or error.
    if (auto* error = std::get_if<MailError>(&*result_)) throw *error;
    return std::get<Parameters>(*result_);
}

}  // namespace nimbra

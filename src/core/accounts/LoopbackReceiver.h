#pragma once
// The one-shot HTTP listener that receives the browser's redirect at the end of a browser
// sign-in. It listens on an ephemeral loopback port (127.0.0.1 and ::1, so "localhost"
// reaches it too), answers every request with a short page, and finishes only on a request
// for its redirect path whose "state" matches the sign-in's.
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "net/MailError.h"

namespace nimbra {

class LoopbackReceiver {
public:
    using Parameters = std::map<std::string, std::string>;

    LoopbackReceiver(std::string redirectPath, std::string expectedState);
    ~LoopbackReceiver();
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    // Binds the listening sockets and starts serving; returns the port. Throws
    // std::system_error when no loopback socket can be opened.
    int start();

    // The redirect's query parameters, possibly delivered before the wait began. After
    // `timeout` seconds without one: MailError::authFailed "Sign-in timed out.", or the
    // mismatch text when only redirects carrying another state arrived.
    Parameters waitForCallback(double timeout);

    // What one request would produce: its query parameters (empty when it has none or does
    // not parse) and its path. Exposed for tests.
    struct Request {
        std::string path;
        Parameters parameters;
    };
    static Request parseRequest(std::string_view head);
    // The complete HTTP response sent to the browser for a page title.
    static std::string response(std::string_view title);

private:
    using Outcome = std::variant<Parameters, MailError>;

    void run(std::stop_token stop);
    void handle(int fd);
    void finish(Outcome outcome);
    void closeListeners();

    const std::string redirectPath_;
    const std::string expectedState_;
    std::vector<int> listeners_;
    int wakeFD_ = -1;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Outcome> result_;
    bool sawMismatch_ = false;

    std::jthread thread_;
};

}  // namespace nimbra

#pragma once
// One token refresh per account at a time: callers that ask while a refresh for the same
// key is running wait for it and share its outcome (token or error).
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>

namespace nimbra {

class OAuthRefresher {
public:
    using Refresh = std::function<std::string()>;

    // Runs `refresh` on the calling thread unless one is already running for `key`, in
    // which case it waits for that one. Rethrows the refresh's error.
    std::string token(const std::string& key, const Refresh& refresh);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_future<std::string>> running_;
};

}  // namespace nimbra

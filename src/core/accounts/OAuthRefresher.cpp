#include "accounts/OAuthRefresher.h"

namespace nimbra {

std::string OAuthRefresher::token(const std::string& key, const Refresh& refresh) {
    std::promise<std::string> promise;
    {
        std::unique_lock lock(mutex_);
        if (auto it = running_.find(key); it != running_.end()) {
            auto shared = it->second;
            lock.unlock();
            return shared.get();
        }
        running_.emplace(key, promise.get_future().share());
    }

    // The refresh runs outside the lock so that other accounts and late joiners are not held.
    try {
        promise.set_value(refresh());
    } catch (...) {
        promise.set_exception(std::current_exception());
    }

    std::shared_future<std::string> outcome;
    {
        std::lock_guard lock(mutex_);
        auto it = running_.find(key);
        outcome = it->second;
        running_.erase(it);  // only the creator removes the entry
    }
    return outcome.get();
}

}  // namespace nimbra

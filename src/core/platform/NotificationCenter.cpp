#include "platform/NotificationCenter.h"

#include <algorithm>
#include <utility>

namespace nimbra {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, Observer observer) {
    std::lock_guard lock(mutex_);
    Token token = next_++;
    entries_.push_back(Entry{token, std::move(name), std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const Notification& notification) {
    // Deliver outside the lock, so observers may post, add or remove observers
    // (themselves included) while they run. An observer removed by an earlier one
    // during this delivery is skipped.
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_)
            if (e.name.empty() || e.name == notification.name) targets.emplace_back(e.token, e.observer);
    }
    for (const auto& [token, observer] : targets) {
        {
            std::lock_guard lock(mutex_);
            bool stillRegistered = std::any_of(entries_.begin(), entries_.end(), [t = token](const Entry& e) { return e.token == t; });
            if (!stillRegistered) continue;
        }
        (*observer)(notification);
    }
}

void NotificationCenter::post(std::string name, std::optional<std::string> object, std::map<std::string, std::any> userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

ObserverRegistration::ObserverRegistration(NotificationCenter& center, std::string name, NotificationCenter::Observer observer)
    : center_(&center), token_(center.addObserver(std::move(name), std::move(observer))) {}

ObserverRegistration::~ObserverRegistration() {
    if (center_) center_->removeObserver(token_);
}

ObserverRegistration::ObserverRegistration(ObserverRegistration&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), token_(std::exchange(other.token_, 0)) {}

ObserverRegistration& ObserverRegistration::operator=(ObserverRegistration&& other) noexcept {
    if (this != &other) {
        if (center_) center_->removeObserver(token_);
        center_ = std::exchange(other.center_, nullptr);
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

}  // namespace nimbra

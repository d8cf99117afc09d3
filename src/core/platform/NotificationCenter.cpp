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

// Marks one call to an observer as under way for as long as it runs, however it ends.
class NotificationCenter::DeliveryScope {
public:
    // Takes the center's lock as held by the caller.
    DeliveryScope(NotificationCenter& center, Token token) : center_(center), token_(token) {
        center_.deliveries_.push_back(Delivery{token_, std::this_thread::get_id()});
    }
    ~DeliveryScope() {
        std::lock_guard lock(center_.mutex_);
        auto& deliveries = center_.deliveries_;
        const auto self = std::this_thread::get_id();
        deliveries.erase(std::find_if(deliveries.begin(), deliveries.end(), [&](const Delivery& d) {
            return d.token == token_ && d.thread == self;
        }));
        if (center_.removalsWaiting_ > 0) center_.deliveryEnded_.notify_all();
    }
    DeliveryScope(const DeliveryScope&) = delete;
    DeliveryScope& operator=(const DeliveryScope&) = delete;

private:
    NotificationCenter& center_;
    Token token_;
};

bool NotificationCenter::delivering(Token token, std::optional<std::thread::id> thread) const {
    return std::any_of(deliveries_.begin(), deliveries_.end(), [&](const Delivery& d) {
        return d.token == token && (!thread || d.thread == *thread);
    });
}

void NotificationCenter::removeObserver(Token token) {
    std::unique_lock lock(mutex_);
    std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
    // A call still running on another thread may use what the observer captured, which
    // its owner frees once this returns, so removal waits for it. From inside the
    // observer's own call it does not: the caller would wait on itself, or, with the
    // observer running on two threads that both remove it, the two on each other.
    if (delivering(token, std::this_thread::get_id())) return;
    ++removalsWaiting_;
    deliveryEnded_.wait(lock, [&] { return !delivering(token, std::nullopt); });
    --removalsWaiting_;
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
        std::optional<DeliveryScope> underWay;
        {
            std::lock_guard lock(mutex_);
            bool stillRegistered = std::any_of(entries_.begin(), entries_.end(), [t = token](const Entry& e) { return e.token == t; });
            if (!stillRegistered) continue;
            underWay.emplace(*this, token);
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

#pragma once
// The core's thread-safe notification bus. Posting is synchronous on the poster's
// thread; observers that touch the user interface re-post to their own thread.
#include <any>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nimbra {

struct Notification {
    std::string name;
    std::optional<std::string> object;     // e.g. an account id
    std::map<std::string, std::any> userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    // The process's one center.
    static NotificationCenter& defaultCenter();

    // Observes one name (an empty name observes every notification).
    Token addObserver(std::string name, Observer observer);
    // Once this returns the observer is not called again and no call to it is still
    // running, so what it uses may go. Called from inside the observer's own call, it
    // returns at once (calls under way, this one included, finish normally).
    void removeObserver(Token token);
    void post(const Notification& notification);
    void post(std::string name, std::optional<std::string> object = std::nullopt,
              std::map<std::string, std::any> userInfo = {});

private:
    struct Entry {
        Token token;
        std::string name;
        std::shared_ptr<Observer> observer;
    };
    // A call to an observer that is under way, and the thread making it.
    struct Delivery {
        Token token;
        std::thread::id thread;
    };
    class DeliveryScope;

    // Whether a call to the observer is under way (on the given thread, or on any).
    bool delivering(Token token, std::optional<std::thread::id> thread) const;

    std::mutex mutex_;
    std::condition_variable deliveryEnded_;
    std::vector<Entry> entries_;
    std::vector<Delivery> deliveries_;
    int removalsWaiting_ = 0;
    Token next_ = 1;
};

// Removes its observer when destroyed.
class ObserverRegistration {
public:
    ObserverRegistration() = default;
    ObserverRegistration(NotificationCenter& center, std::string name, NotificationCenter::Observer observer);
    ~ObserverRegistration();
    ObserverRegistration(ObserverRegistration&&) noexcept;
    ObserverRegistration& operator=(ObserverRegistration&&) noexcept;
    ObserverRegistration(const ObserverRegistration&) = delete;
    ObserverRegistration& operator=(const ObserverRegistration&) = delete;

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::Token token_ = 0;
};

}  // namespace nimbra

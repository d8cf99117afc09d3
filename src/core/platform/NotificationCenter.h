#pragma once
// The core's thread-safe notification bus. Posting is synchronous on the poster's
// thread; observers that touch the user interface re-post to their own thread.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
    std::mutex mutex_;
    std::vector<Entry> entries_;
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

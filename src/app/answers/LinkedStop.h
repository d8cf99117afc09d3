#pragma once
// A stop for one piece of work that also stops with the stops it is linked to: a summary
// ends when the user presses Stop, when the AI settings change under it, and when the
// model goes. Not movable (the links point at it): hold it by pointer.
#include <memory>
#include <stop_token>
#include <vector>

namespace nimbra::app {

class LinkedStop {
public:
    explicit LinkedStop(const std::vector<std::stop_token>& links = {}) {
        for (const std::stop_token& link : links) links_.push_back(std::make_unique<Link>(link, Stopper{&source_}));
    }
    LinkedStop(const LinkedStop&) = delete;
    LinkedStop& operator=(const LinkedStop&) = delete;

    std::stop_token token() const { return source_.get_token(); }
    void requestStop() { source_.request_stop(); }
    bool stopRequested() const { return source_.stop_requested(); }

private:
    struct Stopper {
        std::stop_source* source;
        void operator()() const { source->request_stop(); }
    };
    using Link = std::stop_callback<Stopper>;

    std::stop_source source_;  // before the links, which may stop it as they are made
    std::vector<std::unique_ptr<Link>> links_;
};

}  // namespace nimbra::app

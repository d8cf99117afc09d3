#pragma once
// Stand-ins for the network in OAuth tests; their clock is the tests' FakeClock.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "../../support/FakeClock.h"
#include "net/Http.h"

namespace nimbra::testing {

// Answers every request with the reply the test scripted, recording the requests.
class ScriptedHttp : public HttpClient {
public:
    using Reply = std::function<HttpResponse(const HttpRequest&)>;
    explicit ScriptedHttp(Reply reply, std::chrono::milliseconds delay = {}) : reply_(std::move(reply)), delay_(delay) {}

    HttpResponse perform(const HttpRequest& request) const override {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        if (delay_.count()) std::this_thread::sleep_for(delay_);
        return reply_(request);
    }
    std::vector<HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    Reply reply_;
    std::chrono::milliseconds delay_;
    mutable std::mutex mutex_;
    mutable std::vector<HttpRequest> requests_;
};

inline HttpResponse reply(long status, std::string body) { return HttpResponse{status, std::move(body)}; }

}  // namespace nimbra::testing

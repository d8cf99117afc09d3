#pragma once
// Core work off the GUI thread: a job runs on the model's worker pool and its outcome
// comes back to the GUI thread by a queued call, unless the receiver is gone by then.
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace nimbra::app {

// A GUI-thread receiver that worker threads may post to safely: the owner cuts the line
// in its destructor, after which posts are dropped and the jobs' stop flag is raised. It
// also counts the jobs under way for its owner, so the owner can wait for them.
class Lifeline {
public:
    explicit Lifeline(QObject* target) : target_(target) {}
    void cut() {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
        stop_.request_stop();
    }
    // Raised once the owner is going: a job looks at it between its steps and leaves early.
    std::stop_token stopToken() const { return stop_.get_token(); }
    // A job for the owner starts, or has ended (its result posted or dropped).
    void enter() {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    void leave() {
        std::lock_guard lock(mutex_);
        if (--running_ == 0) idle_.notify_all();
    }
    // Blocks until every job entered has left, or for `limit` at most; true when none runs.
    bool waitIdle(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
    }
    // Queues `call` on the target's thread; false when the target is gone.
    template <typename F>
    bool post(F&& call) {
        std::lock_guard lock(mutex_);
        if (!target_) return false;
        return QMetaObject::invokeMethod(target_, std::forward<F>(call), Qt::QueuedConnection);
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    std::stop_source stop_;
    QObject* target_;
    int running_ = 0;
};

// The result of a job: its value, or the user's sentence of the error it threw.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::string error;
    bool ok() const { return value.has_value(); }
};

// Runs `work` here and now: what it returns (std::monostate for nothing), or the sentence
// of the error it threw.
template <typename Work>
auto attempt(Work&& work) {
    using R = std::invoke_result_t<Work&>;
    using T = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    Outcome<T> outcome;
    try {
        if constexpr (std::is_void_v<R>) {
            work();
            outcome.value = std::monostate{};
        } else {
            outcome.value = work();
        }
    } catch (const std::exception& error) {
        outcome.error = error.what();
    } catch (...) {
        outcome.error = "An unexpected error occurred.";
    }
    return outcome;
}

// Thrown by a job that leaves between its steps once its owner's stop flag is up; nobody
// sees its outcome, the owner being gone.
struct JobStopped : std::exception {
    const char* what() const noexcept override { return "The work was stopped."; }
};
inline void leaveIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw JobStopped();
}

// The pool core work runs on. Larger than the core count: jobs block on the network.
QThreadPool& workerPool();

// Runs `work` on the pool and hands its Outcome to `then` on the GUI thread. A job that
// returns nothing gives an Outcome<std::monostate>.
template <typename Work, typename Then>
void inBackground(const std::shared_ptr<Lifeline>& line, Work work, Then then) {
    line->enter();
    workerPool().start([line, work = std::move(work), then = std::move(then)]() mutable {
        {
            // What the job holds goes before it leaves: once its owner stops waiting,
            // nothing of the owner's is released on this thread. A job that outlives the
            // owner's wait holds only its own references, so it may run on to its end.
            auto run = std::move(work);
            auto deliver = std::move(then);
            auto outcome = attempt(run);
            line->post([deliver = std::move(deliver), outcome = std::move(outcome)]() mutable {
                deliver(std::move(outcome));
            });
        }
        line->leave();
    });
}

}  // namespace nimbra::app

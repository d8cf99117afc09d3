#pragma once
// Core work off the GUI thread: a job runs on the model's worker pool and its outcome
// comes back to the GUI thread by a queued call, unless the receiver is gone by then.
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace nimbra::app {

// A GUI-thread receiver that worker threads may post to safely: the owner cuts the line
// in its destructor, after which posts are dropped. It also counts the jobs under way for
// its owner, so the owner can wait for them before what they use goes away.
class Lifeline {
public:
    explicit Lifeline(QObject* target) : target_(target) {}
    void cut() {
        std::lock_guard lock(mutex_);
        target_ = nullptr;
    }
    // A job for the owner starts, or has ended (its result posted or dropped).
    void enter() {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    void leave() {
        std::lock_guard lock(mutex_);
        if (--running_ == 0) idle_.notify_all();
    }
    // Blocks until every job entered has left.
    void waitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0; });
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
            // nothing of the owner's is released on this thread.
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

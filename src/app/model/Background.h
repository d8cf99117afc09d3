#pragma once
// Core work off the GUI thread: a job runs on the model's worker pool and its outcome
// comes back to the GUI thread by a queued call, unless the receiver is gone by then.
// Every job is stamped when it is handed over, and `Freshness` keeps the one rule for what
// its result may set: a result asked for before a newer change never overwrites it.
#include <QMetaObject>
#include <atomic>
#include <QObject>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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
// also counts the jobs under way for its owner, so the owner can wait for them, and
// stamps its jobs and its own changes in one order.
class Lifeline {
public:
    explicit Lifeline(QObject* target) : target_(target) {}
    // The next stamp: later than every one given before.
    std::uint64_t stamp() { return ++stamps_; }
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
    std::atomic<std::uint64_t> stamps_ = 0;
};

// The result of a job: its value, or the user's sentence of the error it threw.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::string error;
    // The job's stamp, taken when it was handed over: whatever it read, it read after this.
    std::uint64_t asked = 0;
    bool ok() const { return value.has_value(); }
};

// When a value that jobs' results set was last set. The jobs of one owner run side by side
// and their results land in no set order: a read of the accounts' states asked for before
// the account went offline can land after the read that saw it go. So a result sets the
// value only when nothing asked for later has set it, and a change the owner makes itself
// (a row taken out of the list at once) counts as set at that moment. Each value that
// results set keeps one of these beside it; its setters go through it.
class Freshness {
public:
    // Whether the result of a job stamped `asked` may set the value; when it may, the value
    // is as of `asked` from then on.
    bool admits(std::uint64_t asked) {
        if (asked < setAt_) return false;
        setAt_ = asked;
        return true;
    }
    template <typename T>
    bool admits(const Outcome<T>& outcome) {
        return outcome.ok() && admits(outcome.asked);
    }
    // The owner set the value itself, under the stamp `now` of its line.
    void changed(std::uint64_t now) { setAt_ = std::max(setAt_, now); }

private:
    std::uint64_t setAt_ = 0;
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
// returns nothing gives an Outcome<std::monostate>. The job is stamped here, when it is
// asked for: the pool may start a job asked for later first.
template <typename Work, typename Then>
void inBackground(const std::shared_ptr<Lifeline>& line, Work work, Then then) {
    line->enter();
    const std::uint64_t asked = line->stamp();
    workerPool().start([line, asked, work = std::move(work), then = std::move(then)]() mutable {
        {
            // What the job holds goes before it leaves: once its owner stops waiting,
            // nothing of the owner's is released on this thread. A job that outlives the
            // owner's wait holds only its own references, so it may run on to its end.
            auto run = std::move(work);
            auto deliver = std::move(then);
            auto outcome = attempt(run);
            outcome.asked = asked;
            line->post([deliver = std::move(deliver), outcome = std::move(outcome)]() mutable {
                deliver(std::move(outcome));
            });
        }
        line->leave();
    });
}

}  // namespace nimbra::app

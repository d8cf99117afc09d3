#pragma once
// The streamed AI answers of one kind of card (summaries by thread, translations by
// message): each running answer's stop and its watch for a pause, and the line a card
// shows about an answer that is not whole. GUI thread, except the worker's sink.
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "ai/ClaudeClient.h"
#include "answers/AnswerFeed.h"
#include "model/AppClock.h"
#include "model/Background.h"
#include "answers/LinkedStop.h"
#include "answers/QuietWatch.h"

namespace nimbra::app {

template <typename Key>
class AnswerStreams {
public:
    // One answer on its way: its request stops with the card's Stop, closing the card,
    // a change of the AI settings (`work`) or the model going.
    struct Run {
        Run(const std::stop_token& work, AppClock& clock, std::function<void()> quietChanged)
            : stop({work}), quiet(clock, std::move(quietChanged)) {}
        LinkedStop stop;
        std::shared_ptr<AnswerFeed> feed = std::make_shared<AnswerFeed>();  // at most once a frame, capped
        QuietWatch quiet;
    };

    // Starts the run of `key`, in place of one still there; `quietChanged` runs whenever
    // it starts or stops waiting.
    std::shared_ptr<Run> start(const Key& key, const std::stop_token& work, AppClock& clock,
                               std::function<void()> quietChanged) {
        auto run = std::make_shared<Run>(work, clock, std::move(quietChanged));
        runs_[key] = run;
        notes.erase(key);
        return run;
    }
    // Whether `run` is still the run of `key`: one stopped meanwhile, or followed by
    // another, lands nothing more.
    bool isCurrent(const Key& key, const Run* run) const {
        const auto found = runs_.find(key);
        return found != runs_.end() && found->second.get() == run;
    }
    bool waiting(const Key& key) const {
        const auto found = runs_.find(key);
        return found != runs_.end() && found->second->quiet.waiting();
    }
    // The run is over (its outcome has landed).
    void finish(const Key& key) { runs_.erase(key); }
    // Stops the run of `key`, if any, and gives what came that was not handed over yet.
    std::optional<std::string> end(const Key& key) {
        const auto found = runs_.find(key);
        if (found == runs_.end()) return std::nullopt;
        found->second->stop.requestStop();
        std::string rest = found->second->feed->finish();
        runs_.erase(found);
        return rest;
    }
    std::vector<Key> running() const {
        std::vector<Key> keys;
        for (const auto& [key, run] : runs_) keys.push_back(key);
        return keys;
    }
    std::string note(const Key& key) const {
        const auto found = notes.find(key);
        return found == notes.end() ? std::string() : found->second;
    }

    // How an answer ended short of its end, or why it is not the whole, by key.
    std::map<Key, std::string> notes;

private:
    std::map<Key, std::shared_ptr<Run>> runs_;
};

// The worker's end of a run: each piece goes into the feed (its kept part also onto
// `kept`, when given), and the GUI thread is asked for a delivery to `apply` when none is
// pending.
inline TextSink feedSink(const std::shared_ptr<AnswerFeed>& feed, const std::shared_ptr<Lifeline>& line,
                         QObject* target, std::function<void(std::string)> apply, std::string* kept = nullptr) {
    return [feed, line, target, apply = std::move(apply), kept](const std::string& piece) {
        const auto added = feed->add(piece);
        if (kept) kept->append(added.kept);
        if (added.wake) line->post([target, feed, apply] { feed->deliver(target, apply); });
        return added.more;
    };
}

}  // namespace nimbra::app

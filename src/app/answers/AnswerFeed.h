#pragma once
// One streamed AI answer on its way to the window. The worker adds each piece as it
// arrives; the GUI thread takes what has gathered at most once a frame, so a service that
// sends thousands of pieces a second costs the window one update per frame, not one per
// piece. What one answer may put on screen is capped: past the cap the rest is dropped
// and the worker is told to stop reading.
#include <QObject>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace nimbra::app {

namespace answers {

// The most of one answer that a card, an exchange or a composer takes: far beyond any
// useful answer, small enough to lay out without holding the window up.
inline constexpr std::size_t maxBytes = 1'000'000;
// The most a composer takes into the message being written. Lower, because an editor
// lays out and redraws its whole text with every change (a text view shows a long answer
// in parts instead): past about this much, each piece the writer sees costs a frame more
// than the window can spare. No e-mail is longer than this.
inline constexpr std::size_t composerMaxBytes = 100'000;
// The most of one earlier Ask answer that goes back to the agent with a follow-up
// question: any answer worth referring to fits; of a longer one only the beginning goes,
// so every later question does not carry it whole again.
inline constexpr std::size_t historyMaxBytes = 20'000;
inline constexpr std::string_view historyCutNote = "\n[The rest of this long answer is left out here.]";
// The same for an e-mail the agent proposed in an earlier answer.
inline constexpr std::string_view historyEmailCutNote = "\n[The rest of this long email is left out here.]";
// An e-mail the agent proposes is kept, shown and sent up to `maxBytes`, as an answer is;
// the note its card shows under a body that was cut.
inline constexpr std::string_view proposalCutNote =
    "Tandor shows the first 1 MB of an email it proposes. This one was longer, so it was cut here; Send sends what is shown.";
// What is said when a proposed e-mail opened in the composer was cut to what it takes.
inline constexpr std::string_view composerCutWord =
    "Only the first 100 KB of the email went into the composer (the most a message takes).";
// The paragraph put where an answer was cut, saying why.
inline constexpr std::string_view cutNote =
    "\n\n(Tandor shows the first 1 MB of an answer. This one was longer, so it was cut here.)";
// The length of the longest start of `text` within `limit` bytes that ends on a
// character boundary.
std::size_t boundaryWithin(std::string_view text, std::size_t limit);
// Cuts `text` to at most `limit` bytes, at a character boundary; true when it was cut.
bool cap(std::string& text, std::size_t limit = maxBytes);
// The answer as shown: capped, with the note where it was cut (an answer that already
// ends in the note stays as it is).
std::string shown(std::string text, std::size_t limit = maxBytes);

}  // namespace answers

class AnswerFeed : public std::enable_shared_from_this<AnswerFeed> {
public:
    // A frame of the window: deliveries are at least this far apart.
    static constexpr std::chrono::milliseconds frame{16};

    explicit AnswerFeed(std::size_t limit = answers::maxBytes) : limit_(limit) {}

    struct Added {
        std::string_view kept;  // the part of the piece within the cap
        bool wake = false;      // no delivery is pending: ask the GUI thread for one
        bool more = true;       // false once the cap is reached: stop reading
    };
    // Any thread.
    Added add(std::string_view piece);
    bool cut() const;

    // GUI thread: hands what has gathered to `apply` now, or once a frame has passed since
    // the last hand-over (on a timer of `context`). Nothing after finish().
    using Apply = std::function<void(std::string text)>;
    void deliver(QObject* context, Apply apply);
    // GUI thread, at the end of the answer: the rest not yet handed over; later
    // deliveries do nothing.
    std::string finish();

private:
    std::string take();
    void deliverNow(const Apply& apply);

    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::string buffer_;
    std::size_t total_ = 0;
    bool pending_ = false;
    bool cut_ = false;
    // GUI thread only.
    bool finished_ = false;
    bool timerSet_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace nimbra::app

/*
 * Gathers pieces under a mutex and hands them over in batches. add() asks for a wake only when it
 * turns pending_ on; take() clears that flag under the same lock that empties the buffer, so a
 * later piece asks again. deliver() takes at once or sets a single timer, and finish() takes the
 * rest and bars later deliveries.
 */
#include "answers/AnswerFeed.h"

#include <QTimer>

namespace nimbra::app {

namespace answers {

std::size_t boundaryWithin(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    // text[end] is the first byte left out; while it is a UTF-8 continuation byte, the cut would
    // split a character. For 61 C3 A9 and limit 2, end moves from 2 to 1.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return end;
}

bool cap(std::string& text, std::size_t limit) {
    if (text.size() <= limit) return false;
    text.resize(boundaryWithin(text, limit));
    return true;
}

std::string shown(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // An answer cut before (a stored one) is not cut again.
    if (text.size() <= limit + cutNote.size() && text.ends_with(cutNote)) return text;
    cap(text, limit);
    return text += cutNote;
}

}  // namespace answers

AnswerFeed::Added AnswerFeed::add(std::string_view piece) {
    std::lock_guard lock(mutex_);
    Added added;
    if (cut_) {
        added.more = false;
        return added;
    }
    std::string_view kept = piece;
    // total_ counts all bytes kept so far and take() does not reset it. It never exceeds limit_,
    // so the subtraction cannot wrap.
    if (total_ + piece.size() > limit_) {
        kept = piece.substr(0, answers::boundaryWithin(piece, limit_ - total_));
        cut_ = true;
        added.more = false;
    }
    total_ += kept.size();
    buffer_.append(kept);
    added.kept = kept;
    if (!kept.empty() && !pending_) {
        pending_ = true;
        added.wake = true;
    }
    return added;
}

bool AnswerFeed::cut() const {
    std::lock_guard lock(mutex_);
    return cut_;
}

std::string AnswerFeed::take() {
    std::lock_guard lock(mutex_);
    pending_ = false;
    return std::exchange(buffer_, std::string());
}

void AnswerFeed::deliver(QObject* context, Apply apply) {
    if (finished_ || timerSet_) return;
    const auto since = std::chrono::steady_clock::now() - last_;
    if (since >= frame) {
        deliverNow(apply);
        return;
    }
    timerSet_ = true;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(frame - since);
    // The lambda's shared pointer keeps the feed alive until the timer fires.
    QTimer::singleShot(wait, context, [self = shared_from_this(), apply = std::move(apply)] {
        self->timerSet_ = false;
        self->deliverNow(apply);
    });
}

void AnswerFeed::deliverNow(const Apply& apply) {
    if (finished_) return;
    last_ = std::chrono::steady_clock::now();
    std::string text = take();
    if (!text.empty()) apply(std::move(text));
}

std::string AnswerFeed::finish() {
    finished_ = true;
    return take();
}

}  // namespace nimbra::app

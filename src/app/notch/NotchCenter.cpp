/*
 * Drives a small panel that shows one card at a time: a new message, a brief or a short notice. An
 * offer fills the fields, presents the panel and starts a hide timer; actions on the card usually
 * end in a notice that closes it soon after. Store and service calls run on the worker pool, and
 * their results return to the GUI thread, where the fields live. Since the card may have changed
 * by then, results are checked against the current state before use.
 */
#include "notch/NotchCenter.h"

#include "mime/LoginCode.h"
#include "model/AppModel.h"
#include "model/Background.h"
#include "platform/Text.h"
#include "prefs/Prefs.h"
#include "reader/AssistantText.h"
#include "store/Store.h"

namespace nimbra::app {

namespace {

// How long each card stays up on its own, in seconds.
constexpr double messageTime = 8;
constexpr double briefTime = 10;
constexpr double afterLeaving = 2.5;
constexpr double afterAction = 1.4;
// While the pointer is on the card or a reply is begun, the hide timer looks again at this
// interval.
constexpr double recheck = 3;
constexpr double exitTime = 0.3;  // the card's leaving animation, before the panel goes
// The body text the card reads: the preview shown and the text searched for a code.
constexpr std::size_t previewLength = 700;
constexpr std::size_t codeSearchLength = 2000;
// The start of the brief the card renders: it shows fourteen lines at most, and a runaway
// brief rendered and laid out whole held the window up for seconds.
constexpr std::size_t briefShownBytes = 4000;

std::string senderWord(const Address& from) { return from.name.empty() ? from.email : from.name; }

}  // namespace

NotchCenter::NotchCenter(NotchEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), lifeline_(std::make_shared<Lifeline>(this)) {
    // The other hooks are tested before each call, but the timers use the clock without a test, so
    // it must be set here.
    if (!environment_.clock) environment_.clock = AppClock::system();
}

// The jobs' callbacks hold a bare `this`. Cutting the line makes later posts fail; jobs still
// running share ownership of the line itself.
NotchCenter::~NotchCenter() { lifeline_->cut(); }

// ---- fields ----

template <typename T>
void NotchCenter::assign(T& field, T value, void (NotchCenter::*changed)()) {
    // An equal value emits nothing. The card's name derives from several fields, so it is worked
    // out again after each change and announced only when it differs: a message arriving under a
    // notice emits messageChanged but not cardChanged.
    if (field == value) return;
    field = std::move(value);
    emit(this->*changed)();
    const QString card = this->card();
    if (card != card_) {
        card_ = card;
        emit cardChanged();
    }
}

void NotchCenter::setMessage(std::optional<MessageSummary> message) { assign(message_, std::move(message), &NotchCenter::messageChanged); }
void NotchCenter::setNotice(std::optional<std::string> notice) { assign(notice_, std::move(notice), &NotchCenter::noticeChanged); }
void NotchCenter::setBrief(std::optional<std::string> brief) { assign(brief_, std::move(brief), &NotchCenter::briefChanged); }
void NotchCenter::setExpanded(bool value) { assign(expanded_, value, &NotchCenter::expandedChanged); }
void NotchCenter::setReply(const std::string& text) { assign(reply_, text, &NotchCenter::replyChanged); }

// A notice covers everything, and a message covers a brief. So an action's notice can show while
// its message is still set.
QString NotchCenter::card() const {
    if (notice_) return QStringLiteral("notice");
    if (brief_ && !message_) return QStringLiteral("brief");
    if (message_) return QStringLiteral("message");
    return {};
}

QString NotchCenter::senderName() const { return message_ ? QString::fromStdString(senderWord(message_->from)) : QString(); }
QString NotchCenter::senderEmail() const { return message_ ? QString::fromStdString(message_->from.email) : QString(); }
QString NotchCenter::subject() const { return message_ ? QString::fromStdString(message_->subject) : QString(); }
QString NotchCenter::briefHtml() const {
    // The text is cut before it is rendered, so the cost does not grow with the brief.
    return brief_ ? QString::fromStdString(reader::AssistantText::render(text::prefixBytes(*brief_, briefShownBytes))) : QString();
}

// ---- offers ----

std::set<std::int64_t> NotchCenter::show(const std::vector<MessageSummary>& messages, AppModel& model, bool force) {
    // Returns the ids of all messages that passed, not just the newest one shown. `force` skips
    // the quiet check, the preferences and the sound.
    const Prefs& prefs = model.prefs();
    if (!force && (quiet() || !prefs.notifyEnabled() || !prefs.notchEnabled())) return {};

    std::vector<const MessageSummary*> passed;
    for (const MessageSummary& m : messages) {
        // With people only switched on, a message of another category still passes if its subject
        // or snippet holds a login code.
        const bool passes = force || !prefs.notifyPeopleOnly() || m.category == MailCategory::people ||
                            LoginCode::find(m.subject, m.snippet).has_value();
        if (passes) passed.push_back(&m);
    }
    if (passed.empty()) return {};

    // On equal dates the earlier one in the list stays.
    const MessageSummary* newest = passed.front();
    for (const MessageSummary* m : passed)
        if (m->date > newest->date) newest = m;

    model_ = &model;
    setMessage(*newest);
    // Counts the messages behind the one shown: three passed give 2.
    assign(extra_, static_cast<int>(passed.size()) - 1, &NotchCenter::extraChanged);
    assign(preview_, newest->snippet, &NotchCenter::previewChanged);
    assign(code_, LoginCode::find(newest->subject, newest->snippet), &NotchCenter::codeChanged);
    setNotice(std::nullopt);
    setReply({});
    setExpanded(false);

    // Comes after the fields are set, so the panel appears with its new content.
    present();
    if (prefs.notifySound() && !force && environment_.playSound) environment_.playSound();
    scheduleHide(messageTime);
    // The snippet fills the card at once; the body's text replaces it when it arrives.
    refineFromBody(*newest);

    std::set<std::int64_t> ids;
    for (const MessageSummary* m : passed) ids.insert(m->id);
    return ids;
}

void NotchCenter::showBrief(const std::string& text, AppModel& model) {
    const Prefs& prefs = model.prefs();
    // A brief does not interrupt a message, but it does replace an earlier brief.
    if (quiet() || !prefs.notifyEnabled() || !prefs.notchEnabled() || message_) return;
    model_ = &model;
    setBrief(text);
    setNotice(std::nullopt);
    setExpanded(false);
    present();
    scheduleHide(briefTime);
}

void NotchCenter::refineFromBody(const MessageSummary& message) {
    if (!model_) return;
    inBackground(
        lifeline_, [service = model_->service(), message] { return service->body(message).plainText(); },
        [this, id = message.id](Outcome<std::string> body) {
            // Dropped when it failed, when a newer show or a dismissal came first, or when
            // the model has gone.
            if (!body.ok() || !message_ || message_->id != id || !model_) return;
            const std::string text = text::trimmedWhitespaceAndNewlines(*body.value);
            assign(preview_, text::prefixGraphemes(text, previewLength), &NotchCenter::previewChanged);
            // A code already found in the snippet stays. The search covers more text than the
            // preview, so a code past the 700 shown can still be found.
            if (!code_)
                assign(code_, LoginCode::find(message_->subject, text::prefixGraphemes(text, codeSearchLength)),
                       &NotchCenter::codeChanged);
        });
}

// ---- the panel and its timers ----

void NotchCenter::present() {
    // Drops the order-out left by an earlier dismissal, which would otherwise take away the panel
    // now being shown.
    orderOutTimer_.reset();
    if (environment_.present) environment_.present();
}

void NotchCenter::scheduleHide(double seconds) {
    // A new call replaces the pending timer, so the latest delay counts. A message card under the
    // pointer at 8 seconds is looked at again at 11, then 14.
    hideTimer_ = environment_.clock->after(seconds, [this] {
        if (hovering_ || !reply_.empty()) {
            scheduleHide(recheck);
        } else {
            dismiss();
        }
    });
}

void NotchCenter::hover(bool inside) {
    hovering_ = inside;
    if (inside) {
        // Leaving with a reply begun starts no short timer; the pending one keeps checking until
        // the text is gone.
        setExpanded(true);
    } else if (reply_.empty()) {
        scheduleHide(afterLeaving);
    }
}

void NotchCenter::dismiss() {
    hideTimer_.reset();
    // The message goes before the notice, so a closing notice does not uncover the message for a
    // moment.
    setMessage(std::nullopt);
    setNotice(std::nullopt);
    setBrief(std::nullopt);
    // The panel leaves once the card's exit has played, unless something new came meanwhile.
    orderOutTimer_ = environment_.clock->after(exitTime, [this] {
        if (!message_ && !notice_ && !brief_ && environment_.orderOut) environment_.orderOut();
    });
}

void NotchCenter::finish(const std::string& notice) {
    setNotice(notice);
    // The reply and the hover flag are cleared because either would hold the card open: the click
    // that led here leaves the pointer on it. The message stays set until the timer dismisses it.
    setExpanded(false);
    setReply({});
    hovering_ = false;
    scheduleHide(afterAction);
}

// ---- actions ----

void NotchCenter::withThread(std::function<void(AppModel&, const ThreadSummary&)> then) {
    // Looks up the message's thread on a worker, then runs `then` on the GUI thread. The account
    // and key are copied now, so dismissing the card meanwhile does not matter. If the lookup
    // fails or finds no thread, `then` does not run.
    if (!message_ || !model_) return;
    inBackground(
        lifeline_,
        [store = model_->service()->store(), accountID = message_->accountID, threadKey = message_->threadKey] {
            return store->thread(accountID, threadKey);
        },
        [this, then = std::move(then)](Outcome<std::optional<ThreadSummary>> found) {
            // Two layers: the outcome's value is there if the job did not throw, and the thread
            // inside it if the store had one.
            if (!model_ || !found.ok() || !*found.value) return;
            then(*model_, **found.value);
        });
}

void NotchCenter::open() {
    withThread([this](AppModel& model, const ThreadSummary& thread) {
        // Runs once the thread is found, so the card stays up until then.
        dismiss();
        if (environment_.bringMainToFront) environment_.bringMainToFront();
        model.setAccountFilter(std::nullopt);
        model.openThread(thread);
    });
}

void NotchCenter::openBrief() {
    if (!model_) return;
    dismiss();
    if (environment_.bringMainToFront) environment_.bringMainToFront();
    model_->showAssistant();
}

void NotchCenter::markRead(bool silently) {
    // Two jobs in turn: the lookup, then the change, started from the GUI thread. The lambda holds
    // the line instead of `this`, as it needs nothing else from here.
    withThread([lifeline = lifeline_](AppModel& model, const ThreadSummary& thread) {
        inBackground(lifeline, [service = model.service(), thread] { service->setRead(true, thread); },
                     [](Outcome<std::monostate>) {});
    });
    // Shown at once, without waiting for the jobs. Callers with a notice of their own pass true.
    if (!silently) finish("Marked as read");
}

void NotchCenter::archive() {
    withThread([lifeline = lifeline_](AppModel& model, const ThreadSummary& thread) {
        inBackground(lifeline,
                     [service = model.service(), thread] {
                         // The inbox is given as the scope of the move, with the archive as its
                         // target.
                         service->move(thread, FolderRole::archive, MailboxScope::role(FolderRole::inbox), std::nullopt);
                     },
                     [](Outcome<std::monostate>) {});
    });
    finish("Archived");
}

void NotchCenter::copyCode() {
    if (!code_) return;
    const std::string code = *code_;
    if (environment_.copy) environment_.copy(QString::fromStdString(code));
    // Silent, so that the notice below names the code instead.
    markRead(true);
    finish("Code " + code + " copied");
}

void NotchCenter::sendReply() {
    const std::string text = text::trimmedWhitespaceAndNewlines(reply_);
    // A reply of nothing but white space is not sent, and the card stays as it is.
    if (text.empty() || !canReply() || !model_) return;
    // Copies of the message and text are used from here on; finish() clears the reply field.
    const MessageSummary message = *message_;
    model_->quickReply(message, text);
    markRead(true);
    finish("Reply sent to " + senderWord(message.from));
}

}  // namespace nimbra::app

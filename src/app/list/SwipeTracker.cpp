/*
 * Connects a window's wheel events to the swipe state and carries out what a finished swipe asks
 * for. The event filter turns each wheel event into a ScrollInput, handle feeds it to the gesture,
 * and announce tells the rows what changed; when a swipe ends, finish sets the resting offset and
 * may run an action on the app model. Pixel scrolls without phases get a beginning and an end made
 * up for them, the end by a timer. Code that changes the gesture's offsets notes the revision
 * first and passes it to announce afterwards, or the rows would not hear of the change.
 */
#include "list/SwipeTracker.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include "model/AppModel.h"
#include "model/QtValues.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

// Inertia becomes phase none plus the momentum flag, so it can't be taken for finger movement.
// Only pixel deltas are carried over: a wheel that reports just steps arrives with zero deltas and
// precise false, and the gesture ignores it.
ScrollInput scrollInput(const QWheelEvent& event) {
    ScrollInput input;
    switch (event.phase()) {
        case Qt::NoScrollPhase: input.phase = ScrollInput::Phase::none; break;
        case Qt::ScrollBegin: input.phase = ScrollInput::Phase::began; break;
        case Qt::ScrollUpdate: input.phase = ScrollInput::Phase::changed; break;
        case Qt::ScrollEnd: input.phase = ScrollInput::Phase::ended; break;
        case Qt::ScrollMomentum:
            input.phase = ScrollInput::Phase::none;
            input.momentum = true;
            break;
    }
    // A trackpad reports pixel deltas; a mouse wheel only steps.
    input.precise = !event.pixelDelta().isNull() || event.phase() != Qt::NoScrollPhase;
    input.inverted = event.inverted();
    input.deltaX = event.pixelDelta().x();
    input.deltaY = event.pixelDelta().y();
    input.x = event.position().x();
    input.y = event.position().y();
    return input;
}

namespace {
// Trackpads report scrolls every few milliseconds while the fingers move.
constexpr int phaselessQuietMilliseconds = 120;
}  // namespace

SwipeTracker::SwipeTracker(QObject* parent) : QObject(parent) {
    quiet_.setSingleShot(true);
    quiet_.setInterval(phaselessQuietMilliseconds);
    // Runs once no phaseless scroll has come for the whole interval. The flag is cleared before
    // the end is delivered, so the next scroll starts a new gesture; the end reuses the last
    // pointer position and adds no movement.
    connect(&quiet_, &QTimer::timeout, this, [this] {
        if (!phaseless_) return;
        phaseless_ = false;
        ScrollInput end = lastPhaseless_;
        end.phase = ScrollInput::Phase::ended;
        end.deltaX = end.deltaY = 0;
        handle(end);
    });
}

SwipeTracker::~SwipeTracker() { uninstall(); }

QObject* SwipeTracker::appModelObject() const { return model_.data(); }

void SwipeTracker::setAppModel(QObject* object) {
    // An object of another type casts to null and so clears the model, after which handle consumes
    // nothing.
    auto* model = qobject_cast<AppModel*>(object);
    if (model == model_) return;
    model_ = model;
    emit appModelChanged();
}

void SwipeTracker::install(QQuickItem* item) {
    QWindow* window = item ? item->window() : nullptr;
    // An item that is not in a window yet leaves the present watch alone; an item in another
    // window moves the watch there.
    if (!window || window == window_) return;
    uninstall();
    window_ = window;
    window_->installEventFilter(this);
}

void SwipeTracker::uninstall() {
    if (window_) window_->removeEventFilter(this);
    window_.clear();
}

// Emits revisionChanged at most once, however many offsets the step moved. The dragging row is
// named only while the gesture is locked, so a touch that may still become a vertical scroll is
// not reported as a drag.
void SwipeTracker::announce(std::uint64_t before) {
    if (gesture_.revision() != before) emit revisionChanged();
    const QString dragging = gesture_.locked() && gesture_.active() ? qs(*gesture_.active()) : QString();
    if (dragging != dragging_) {
        dragging_ = dragging;
        emit draggingRowChanged();
    }
}

void SwipeTracker::close(const QString& rowID) {
    const auto before = gesture_.revision();
    gesture_.close(rowID.isEmpty() ? std::nullopt : std::optional<std::string>(rowID.toStdString()));
    announce(before);
}

double SwipeTracker::offset(const QString& rowID) const { return gesture_.offset(rowID.toStdString()); }

void SwipeTracker::setFrame(const QString& rowID, double x, double y, double width, double height) {
    gesture_.setFrame(rowID.toStdString(), {x, y, width, height});
}

void SwipeTracker::removeFrame(const QString& rowID) { gesture_.removeFrame(rowID.toStdString()); }

// The pointer leads into the model's own list and holds only until that list changes; callers copy
// the thread before they call perform.
const ThreadSummary* SwipeTracker::threadWithID(const std::string& id) const {
    if (!model_) return nullptr;
    for (const ThreadSummary& thread : model_->threads())
        if (thread.id() == id) return &thread;
    return nullptr;
}

QVariantList SwipeTracker::buttons(const QString& side, const QString& rowID) const {
    QVariantList list;
    const ThreadSummary* thread = threadWithID(rowID.toStdString());
    if (!model_ || !thread) return list;
    const SwipeActionLists lists = swipeActionLists(model_->prefs());
    // Any side other than "left" is answered with the right list.
    for (SwipeAction action : side == QStringLiteral("left") ? lists.left : lists.right)
        list.append(QVariantMap{{QStringLiteral("action"), qs(rawValue(action))},
                                {QStringLiteral("label"), qs(label(action, *thread))},
                                {QStringLiteral("icon"), qs(icon(action, *thread))},
                                {QStringLiteral("color"), color(action)}});
    return list;
}

void SwipeTracker::run(const QString& action, const QString& rowID) {
    // The row closes even when the action text is unknown or the thread has gone.
    close(rowID);
    const auto choice = fromRawValue<SwipeAction>(action.toStdString());
    if (!model_ || !choice) return;
    if (const ThreadSummary* thread = threadWithID(rowID.toStdString())) {
        const ThreadSummary copy = *thread;  // perform changes the list it points into
        model_->perform(*choice, copy);
    }
}

bool SwipeTracker::handle(const ScrollInput& input) {
    if (!model_ || !model_->prefs().swipeEnabled()) return false;
    // Must come before the gesture sees the event: it picks the row by the stored frames, and rows
    // may have moved since they last reported them.
    if (input.phase == ScrollInput::Phase::began || input.phase == ScrollInput::Phase::mayBegin) emit framesNeeded();
    const auto before = gesture_.revision();
    const SwipeActionLists lists = swipeActionLists(model_->prefs());
    const auto result = gesture_.handle(input, lists);
    // Announced before finish, so that draggingRow is already empty when the resting offset
    // arrives and the row can animate to it.
    announce(before);
    if (result.finished) finish(*result.finished);
    return result.consumed;
}

void SwipeTracker::finish(const std::string& rowID) {
    const auto before = gesture_.revision();
    const ThreadSummary* thread = threadWithID(rowID);
    // The thread may have left the list during the swipe; its row is then only put back to rest.
    if (!thread || !model_) {
        gesture_.close(rowID);
        announce(before);
        return;
    }
    const SwipeRelease release = swipeRelease(gesture_.offset(rowID), swipeActionLists(model_->prefs()));
    // With an action to run the resting offset is 0, so the row is told to close before perform
    // changes the list.
    gesture_.setOffset(rowID, release.restOffset);
    announce(before);
    if (release.action) {
        const ThreadSummary copy = *thread;
        model_->perform(*release.action, copy);
    }
}

bool SwipeTracker::handleWheel(const QWheelEvent& event) {
    ScrollInput input = scrollInput(event);
    // Phase none with a pixel delta and no momentum marks a scroll from a platform without phases.
    const bool phaseless = input.phase == ScrollInput::Phase::none && !input.momentum && !event.pixelDelta().isNull();
    if (!phaseless) return handle(input);
    input.precise = true;
    if (!phaseless_) {
        phaseless_ = true;
        // The made-up beginning has no movement, because the same event follows as a change and
        // would otherwise count twice.
        ScrollInput begin = input;
        begin.phase = ScrollInput::Phase::began;
        begin.deltaX = begin.deltaY = 0;
        handle(begin);
    }
    input.phase = ScrollInput::Phase::changed;
    lastPhaseless_ = input;
    // Starting a running timer restarts it, so the gesture lasts as long as scrolls keep coming
    // less than 120 ms apart.
    quiet_.start();
    return handle(input);
}

bool SwipeTracker::eventFilter(QObject* watched, QEvent* event) {
    // The window's name is checked at each event, so it may be set after install. Returning true
    // for a consumed event keeps it from the list, which would scroll as well.
    if (watched == window_ && event->type() == QEvent::Wheel && window_->objectName().startsWith(QStringLiteral("main")))
        return handleWheel(*static_cast<QWheelEvent*>(event));
    return QObject::eventFilter(watched, event);
}

}  // namespace nimbra::app

// The core's notifications reach the model here: each delivery is re-posted to the GUI
// thread, where its handler re-reads what changed or hands the work to its owner.
#include <any>

#include "model/AppModel.h"
#include "model/Notifications.h"
#include "model/QtValues.h"
#include "platform/SystemWake.h"
#include "platform/NetworkWatch.h"

namespace nimbra::app {

namespace {

// A user-info value of the expected type, or none (missing or of another type).
template <typename T>
std::optional<T> userInfo(const Notification& notification, std::string_view key) {
    const auto found = notification.userInfo.find(std::string(key));
    if (found == notification.userInfo.end()) return std::nullopt;
    // The pointer form of any_cast yields null on a mismatch instead of throwing. The stored type
    // must match exactly: a string literal put in as const char* is not found as std::string.
    if (const T* value = std::any_cast<T>(&found->second)) return *value;
    return std::nullopt;
}

bool allIdle(const std::map<std::string, SyncState>& states) {
    // No states at all does not count as idle, so the work that follows a finished sync does not
    // start before an account has reported.
    if (states.empty()) return false;
    for (const auto& [id, state] : states)
        if (state.kind != SyncState::Kind::idle) return false;
    return true;
}

}  // namespace

// Each handler copies what it needs out of the notification, then posts through its own copy of
// the lifeline. The model's members are touched only in the posted part, on the GUI thread.
void AppModel::observe() {
    auto& center = NotificationCenter::defaultCenter();
    const auto line = lifeline_;
    auto on = [&](std::string_view name, std::function<void(const Notification&)> handler) {
        registrations_.emplace_back(center, std::string(name), std::move(handler));
    };
    on(nimbraStoreChanged, [this, line](const Notification&) { line->post([this] { storeChanged(); }); });
    on(nimbraSyncStatusChanged, [this, line](const Notification&) { line->post([this] { syncStatusChanged(); }); });
    on(nimbraOutboxChanged, [this, line](const Notification& n) {
        // Read before posting: the notification is only borrowed for the length of this call,
        // while the posted work runs later and needs its own copies.
        auto sent = userInfo<ScheduledMessage>(n, notificationKeySent);
        auto failed = userInfo<ScheduledMessage>(n, notificationKeyFailed);
        auto sentCopyError = userInfo<std::string>(n, "sentCopyError");
        line->post([this, sent, failed, sentCopyError] { outboxChanged(sent, failed, sentCopyError); });
    });
    on(nimbraOperationFailed, [this, line](const Notification& n) {
        if (auto error = userInfo<std::string>(n, notificationKeyError))
            line->post([this, error = *error] { show(error, {}, std::nullopt, true); });
    });
    on(nimbraSyncProgressChanged, [this, line](const Notification&) { line->post([this] { syncProgressChanged(); }); });
    on(nimbraNewMail, [this, line](const Notification& n) {
        // A missing or mistyped list is treated as no messages, so newMail still runs but
        // announces nothing.
        auto messages = userInfo<std::vector<MessageSummary>>(n, notificationKeyMessages).value_or(
            std::vector<MessageSummary>{});
        line->post([this, messages] { newMail(messages); });
    });
    if (environment_.observeWake) {
        wake_ = std::make_unique<SystemWake>([this] { wokeFromSleep(); }, [this] { clockChanged(); });
        network_ = std::make_unique<NetworkWatch>(QDBusConnection::systemBus(), [this] { networkBack(); });
    }
}

void AppModel::storeChanged() { scheduleReload(); }

void AppModel::syncStatusChanged() {
    background([service = service_] { return service->states(); },
               [this](Outcome<std::map<std::string, SyncState>> states) {
                   // An answer that is not admitted is dropped before its value is read; the lines
                   // below dereference it without checking again.
                   if (!fresh_.states.admits(states)) return;
                   setSyncStates(std::move(*states.value));
                   // One account still syncing or in trouble holds back everything below. This
                   // runs on each status change that finds all accounts idle, not just on the
                   // first.
                   if (!allIdle(syncStates_)) return;
                   setLastUpdated(now());
                   runTriageIfNeeded(false);
                   prepareBrief(false);
                   autoArchiveIfDue();
               });
}

void AppModel::setSyncStates(std::map<std::string, SyncState> states) {
    // A failing account's retries report syncing between failures: it stays in trouble
    // until a try succeeds, so the window never flickers back to "Fetching your mail…".
    std::map<std::string, SyncState> troubles;
    // An account that goes offline, syncing, offline, idle keeps its offline entry through the
    // retry and loses it at idle. Syncing with no earlier trouble adds none. The map is built
    // afresh, so accounts absent from the new states drop out too, and the old map must stay
    // untouched until the loop ends.
    for (const auto& [id, state] : states) {
        if (state.kind == SyncState::Kind::offline || state.kind == SyncState::Kind::authFailed)
            troubles[id] = state;
        else if (const auto before = troubles_.find(id);
                 state.kind == SyncState::Kind::syncing && before != troubles_.end())
            troubles[id] = before->second;
    }
    troubles_ = std::move(troubles);  // changes only with the states, whose signal tells of both
    assign(syncStates_, std::move(states), &AppModel::syncStatesChanged);
}

void AppModel::outboxChanged(std::optional<ScheduledMessage> sent, std::optional<ScheduledMessage> failed,
                             std::optional<std::string> sentCopyError) {
    // A problem with the sent copy replaces the confirmation rather than joining it. The failed
    // message is handled separately, and the outbox is refreshed even when the notification
    // carried none of the three values.
    if (sent && sentCopyError) show(*sentCopyError, {}, std::nullopt, true);
    else if (sent) show("Sent \u201c" + (sent->subject.empty() ? std::string("(no subject)") : sent->subject) + "\u201d");
    if (failed) {
        show("A scheduled message could not be sent. See Scheduled in the sidebar.", {}, std::nullopt, true);
        // The identifier is built from the message's own id, so two different failures do not
        // share one: id 42 gives scheduled-42.
        if (environment_.note)
            environment_.note(QStringLiteral("Scheduled message not sent"), qs(failed->subject),
                              QStringLiteral("scheduled-") + qs(failed->id));
    }
    refreshOutbox();
}

void AppModel::syncProgressChanged() {
    background([service = service_] { return service->backfillProgress(); },
               [this](Outcome<std::optional<BackfillProgress>> progress) {
                   // The value is itself optional: an admitted answer of none is assigned as well
                   // and clears the progress on show.
                   if (fresh_.backfill.admits(progress)) assign(backfill_, *progress.value, &AppModel::backfillChanged);
               });
}

void AppModel::newMail(std::vector<MessageSummary> messages) {
    std::set<std::int64_t> shown;
    // The notch panel chooses first, and must do so before the loop moves the messages away. If 7,
    // 8 and 9 arrive and it takes 8, only 7 and 9 are announced. Without a panel the set stays
    // empty and all of them are.
    if (environment_.notchShow) shown = environment_.notchShow(messages);
    std::vector<MessageSummary> rest;
    for (auto& message : messages)
        if (!shown.count(message.id)) rest.push_back(std::move(message));
    if (!rest.empty() && environment_.announce) environment_.announce(rest);
}

void AppModel::clockChanged() {
    // The model's own timers are brought in line here, on the GUI thread; the scheduler restart
    // goes to a worker and its outcome is ignored.
    clock_->resynchronize();
    // The outbox's next send time is a wall-clock moment too.
    background([service = service_] { service->restartScheduler(); }, [](Outcome<std::monostate>) {});
}

void AppModel::wokeFromSleep() {
    // Snooze wake-ups, reminders and held sends are due by the wall clock, which ran on
    // while the timers slept.
    clock_->resynchronize();
    // The connections are renewed on a worker, so waking does not hold up the window.
    background([service = service_] { service->reconnect(); }, [](Outcome<std::monostate>) {});
}

// The clock is left alone here, since a returning network does not move the time.
void AppModel::networkBack() {
    background([service = service_] { service->networkAvailable(); }, [](Outcome<std::monostate>) {});
}

}  // namespace nimbra::app

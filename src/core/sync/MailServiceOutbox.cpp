// MailService: the outbox scheduler, a task that delivers each scheduled message when its
// time has come. Delivery and taking back exclude each other through the store's claim.
#include <algorithm>
#include <any>

#include "model/Notifications.h"
#include "net/MailError.h"
#include "platform/NotificationCenter.h"
#include "sync/MailService.h"

namespace nimbra {
namespace {

constexpr double retryPause = 60;
constexpr double shortestWait = 0.5;

void postOutbox(std::string_view key, const ScheduledMessage& entry, const std::optional<std::string>& note = {}) {
    std::map<std::string, std::any> info{{std::string(key), entry}};
    if (note) info.emplace("sentCopyError", *note);
    NotificationCenter::defaultCenter().post(std::string(nimbraOutboxChanged), std::nullopt, std::move(info));
}

}  // namespace

void MailService::restartScheduler() {
    std::vector<Task> finished;
    std::lock_guard lock(mutex_);
    if (scheduler_.thread.joinable()) {
        scheduler_.thread.request_stop();
        retiredSchedulers_.push_back(std::move(scheduler_));
    }
    // Old tasks that have ended are joined at once; one still finishing a delivery stays.
    for (auto it = retiredSchedulers_.begin(); it != retiredSchedulers_.end();) {
        if (it->finished->load()) {
            finished.push_back(std::move(*it));
            it = retiredSchedulers_.erase(it);
        } else {
            ++it;
        }
    }
    auto flag = std::make_shared<std::atomic<bool>>(false);
    scheduler_.finished = flag;
    scheduler_.thread = std::jthread([this, flag](std::stop_token stop) {
        runScheduler(stop);
        flag->store(true);
    });
    // `finished` is declared before the lock, so its joins run after the lock is released.
}

void MailService::runScheduler(std::stop_token stop) {
    bool holdNow = false;
    {
        std::lock_guard lock(mutex_);
        holdNow = !heldInterrupted_;
        heldInterrupted_ = true;
    }
    if (holdNow) {
        // Entries left being sent by an earlier run of the program may have gone out: they
        // are held for the user, never sent again on their own.
        try {
            store_->holdInterruptedSends();
        } catch (...) {
        }
    }
    while (!stop.stop_requested()) {
        bool retryLater = false;
        for (const auto& entry : store_->dueScheduled(clock_->now())) {
            if (stop.stop_requested()) return;
            if (!deliver(entry)) retryLater = true;
        }
        const auto next = store_->nextScheduledDate();
        if (!next) return;
        const double wait =
            retryLater ? retryPause : std::max(shortestWait, next->timeIntervalSince(clock_->now()));
        if (!clock_->sleep(wait, stop)) return;
    }
}

void MailService::failDelivery(const ScheduledMessage& entry, const std::string& text) {
    try {
        store_->endSending(entry.id, text);
    } catch (...) {
    }
    postOutbox(notificationKeyFailed, entry);
}

bool MailService::deliver(const ScheduledMessage& entry) {
    bool claimed = false;
    try {
        claimed = store_->beginSending(entry.id);
    } catch (...) {
        return true;
    }
    if (!claimed) return true;

    // Not gone out, to be tried again: `why` stays on the entry for the user to see.
    const auto release = [&](const std::optional<std::string>& why) {
        try {
            store_->releaseSending(entry.id, why);
        } catch (...) {
        }
    };

    auto message = store_->scheduledContent(entry.id);
    if (!message) {
        failDelivery(entry, unreadableMessage);
        return true;
    }
    const auto s = session(entry.accountID);
    if (!s) {
        // Only an account that is gone fails the entry; one whose session is not running
        // (the service is stopping or not started yet) is tried again later.
        if (storedAccount(entry.accountID)) {
            release(std::nullopt);
            return false;
        }
        failDelivery(entry, accountRemoved);
        return true;
    }

    message->date = clock_->now();
    SendOutcome outcome;
    try {
        outcome = s->send(*message);
    } catch (const MailError& error) {
        // Cut short before the server had it: tried again, with the account's new
        // settings when a change of them was what cut it short.
        if (error.kind() == MailError::Kind::connectionClosed) {
            release(std::string(error.what()));
            return false;
        }
        if (error.payload() == sendStoppedBySettings) {
            release(std::nullopt);
            return false;
        }
        // Refused, or perhaps sent (outcomeUnknown): held for the user with the reason,
        // never tried again on its own.
        failDelivery(entry, error.what());
        return true;
    } catch (const std::exception& error) {
        // The server not reached (refused, reset, no network): tried again a minute later.
        release(std::string(error.what()));
        return false;
    } catch (...) {
        release(std::nullopt);
        return false;
    }

    // Sent: from here on nothing may make it go out again.
    try {
        store_->removeScheduled(entry.id);
    } catch (...) {
        // Stays claimed: never due again, held at the next launch.
    }
    recordFollowUp(entry.accountID, *message, entry.remindDays);
    postOutbox(notificationKeySent, entry, outcome.sentCopyError);
    return true;
}

}  // namespace nimbra

// The outbox: scheduled messages and follow-up reminders, the announcement of reminders
// that have fallen due, and the timer that looks again shortly after the next one is due.
#include <algorithm>

#include "model/AppModel.h"
#include "model/QtValues.h"

namespace nimbra::app {

namespace {

constexpr double followUpSlack = 0.5;
constexpr double shortestFollowUpSleep = 1.0;

QString reminderTitle(const FollowUp& reminder) {
    if (reminder.to.empty()) return QStringLiteral("No reply from anyone");
    const Address& first = reminder.to.front();
    return QStringLiteral("No reply from ") + qs(first.name.empty() ? first.email : first.name);
}

}  // namespace

void AppModel::refreshOutbox(std::function<void()> done) {
    using Outbox = std::pair<std::vector<ScheduledMessage>, std::vector<FollowUp>>;
    background(
        [service = service_] {
            Store& store = *service->store();
            auto scheduled = store.scheduledMessages();
            return Outbox{std::move(scheduled), store.followUps()};
        },
        [this, done = std::move(done)](Outcome<Outbox> outbox) mutable {
            // A read asked for before a newer one has landed says nothing the newer did not:
            // its reminders were announced and its timer armed by that one.
            if (!fresh_.scheduled.admits(outbox)) {
                if (done) done();
                return;
            }
            announceHeldBack(outbox.value->first);
            assign(scheduled_, std::move(outbox.value->first), &AppModel::scheduledChanged);
            if (fresh_.followUps.admits(outbox.asked))
                assign(followUps_, std::move(outbox.value->second), &AppModel::followUpsChanged);
            followUpTimer_.cancel();

            const Date moment = now();
            std::vector<std::string> announced;
            for (const auto& reminder : followUps_) {
                if (reminder.due > moment || reminder.notified) continue;
                if (environment_.note)
                    environment_.note(reminderTitle(reminder), qs(reminder.subject),
                                      QStringLiteral("followup-") + qs(reminder.id));
                announced.push_back(reminder.id);
            }
            std::optional<Date> next;
            for (const auto& reminder : followUps_)
                if (reminder.due > moment && (!next || reminder.due < *next)) next = reminder.due;

            // A failed mark leaves the reminder unannounced in the store, so the next
            // refresh announces it again.
            background(
                [service = service_, announced] {
                    for (const auto& id : announced) {
                        try {
                            service->store()->setFollowUp(id, std::nullopt, true);
                        } catch (const std::exception&) {
                        }
                    }
                },
                [this, next, done = std::move(done)](Outcome<std::monostate>) {
                    if (next) {
                        const double wait =
                            std::max(next->timeIntervalSince(now()) + followUpSlack, shortestFollowUpSleep);
                        followUpTimer_.start(*clock_, wait, [this] { refreshOutbox(); });
                    }
                    if (done) done();
                });
        });
}

void AppModel::announceHeldBack(const std::vector<ScheduledMessage>& outbox) {
    // Said once, when the first attempt past its time did not go out; its card goes on
    // saying it while the message is tried again.
    for (const auto& entry : outbox) {
        if (!entry.retrying || entry.error) continue;
        const auto before = std::find_if(scheduled_.begin(), scheduled_.end(),
                                         [&](const ScheduledMessage& e) { return e.id == entry.id; });
        if (before == scheduled_.end() || before->retrying) continue;
        show("\u201c" + (entry.subject.empty() ? std::string("(no subject)") : entry.subject) +
                 "\u201d has not gone out yet: " + retryNote(*entry.retrying),
             {}, std::nullopt, true);
    }
}

}  // namespace nimbra::app

// Follow-up reminders: one set afterwards on a conversation the user wrote in, and the
// sidebar card's operations (open the conversation, stop the reminder, remind again).
// The reminders on show change only through the outbox refresh the store's change starts.
#include <algorithm>

#include "model/AppModel.h"
#include "model/QtValues.h"
#include "platform/Text.h"

namespace nimbra::app {

namespace {

constexpr double secondsPerDay = 86'400;

std::optional<FollowUp> reminderWithID(const std::vector<FollowUp>& reminders, const QString& id) {
    for (const auto& reminder : reminders)
        if (qs(reminder.id) == id) return reminder;
    return std::nullopt;
}

}  // namespace

void AppModel::remindIfNoReply(ThreadSummary thread, std::int64_t days) {
    const auto own = account(thread.accountID);
    const std::string me = own ? text::lowercased(own->email) : std::string();
    const Date due{now().secondsSince1970 + static_cast<double>(days) * secondsPerDay};
    enum class Reminder { nothingSent, set, alreadyAnswered };
    // A failure to record the reminder throws.
    background(
        [service = service_, thread, me, due] {
            Store& store = *service->store();
            const auto messages = store.conversation(thread.accountID, thread.threadKey, false);
            // The user's newest message that can be recognised in a reply.
            const auto mine = std::find_if(messages.rbegin(), messages.rend(), [&](const MessageSummary& m) {
                return text::lowercased(m.from.email) == me && !m.messageID.empty();
            });
            if (mine == messages.rend()) return Reminder::nothingSent;
            std::vector<Address> recipients = mine->to;
            recipients.insert(recipients.end(), mine->cc.begin(), mine->cc.end());
            const FollowUp added =
                store.addFollowUp(thread.accountID, mine->messageID, mine->subject, recipients, mine->date, due);
            // The store keeps no reminder for a message someone has answered already.
            const auto open = store.followUps();
            const bool kept = std::any_of(open.begin(), open.end(), [&](const FollowUp& f) { return f.id == added.id; });
            return kept ? Reminder::set : Reminder::alreadyAnswered;
        },
        [this, due](Outcome<Reminder> result) {
            if (!result.ok())
                show("Could not set the reminder: " + result.error, {}, std::nullopt, true);
            else if (*result.value == Reminder::nothingSent)
                show("You haven't sent anything in this conversation yet.", {}, std::nullopt, true);
            else if (*result.value == Reminder::alreadyAnswered)
                show("No reminder set: your last message in this conversation already has a reply.");
            else
                show("Reminder set for " + fullDate(due));
        });
}

void AppModel::openFollowUp(FollowUp reminder) {
    background(
        [service = service_, reminder]() -> std::optional<ThreadSummary> {
            Store& store = *service->store();
            const auto key = store.threadKey(reminder.accountID, reminder.messageID);
            if (!key) return std::nullopt;
            return store.thread(reminder.accountID, *key);
        },
        [this](Outcome<std::optional<ThreadSummary>> thread) {
            if (!fresh_.place.admits(thread.asked)) return;  // the user went elsewhere meanwhile
            if (thread.ok() && *thread.value) {
                openThread(std::move(**thread.value));
                return;
            }
            show("That message hasn't synced to this computer yet. Open Sent to find it.", {}, std::nullopt, true);
        });
}

void AppModel::dismissFollowUp(FollowUp reminder) {
    background([service = service_, id = reminder.id] { service->store()->removeFollowUp(id); },
               [](Outcome<std::monostate>) {});
}

void AppModel::snoozeFollowUp(FollowUp reminder, std::int64_t days) {
    // A new due date clears the announced mark, so the reminder is announced again then.
    const Date due{now().secondsSince1970 + static_cast<double>(days) * secondsPerDay};
    background([service = service_, id = reminder.id, due] { service->store()->setFollowUp(id, due, std::nullopt); },
               [](Outcome<std::monostate>) {});
}

// ---- QML-facing forms ----------------------------------------------------------------

void AppModel::remindIfNoReply(const QString& threadID, int days) {
    if (auto thread = threadWithID(threadID.toStdString())) remindIfNoReply(std::move(*thread), days);
}

void AppModel::openFollowUp(const QString& id) {
    if (auto reminder = reminderWithID(followUps_, id)) openFollowUp(std::move(*reminder));
}

void AppModel::dismissFollowUp(const QString& id) {
    if (auto reminder = reminderWithID(followUps_, id)) dismissFollowUp(std::move(*reminder));
}

void AppModel::snoozeFollowUp(const QString& id, int days) {
    if (auto reminder = reminderWithID(followUps_, id)) snoozeFollowUp(std::move(*reminder), days);
}

}  // namespace nimbra::app

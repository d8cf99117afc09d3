// Scheduled sending: a draft handed to the outbox for a later time, and the sidebar's
// operations on a waiting message (take it back for editing, send it now, move it, delete
// it). The outbox on show is re-read when the core reports the change.
#include <QTextDocument>
#include <algorithm>

#include "model/AppModel.h"
#include "composer/DraftKeeper.h"
#include "model/QtValues.h"
#include "composer/StyledText.h"
#include "platform/Crypto.h"

namespace nimbra::app {

namespace {

std::string fullList(const std::vector<Address>& addresses) {
    std::string text;
    for (const auto& address : addresses) {
        if (!text.empty()) text += ", ";
        text += address.full();
    }
    return text;
}

// The composer's styled text of a message's HTML part; none when it holds no text. The
// document is only read into runs, never laid out, so nothing it refers to is loaded.
std::optional<std::string> styledFromHTML(const std::string& html) {
    QTextDocument document;
    document.setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    const StyledText runs = merged(runsOf(document));
    if (runs.empty()) return std::nullopt;
    return encode(runs);
}

// A draft of a message taken back from the outbox: a new draft, sent anew when the user
// sends it (its old time is forgotten).
ComposeDraft draftOf(const OutgoingMessage& message, const ScheduledMessage& entry) {
    ComposeDraft draft;
    draft.id = uuid::make();
    draft.accountID = entry.accountID;
    draft.to = fullList(message.to);
    draft.cc = fullList(message.cc);
    draft.bcc = fullList(message.bcc);
    draft.subject = message.subject;
    draft.body = message.text;
    if (message.html) draft.rich = styledFromHTML(*message.html);
    draft.inReplyTo = message.inReplyTo;
    draft.references = message.references;
    draft.attachments = message.attachments;
    draft.remindDays = entry.remindDays;
    draft.edited = true;
    draft.includeQuote = true;
    return draft;
}

std::optional<ScheduledMessage> entryWithID(const std::vector<ScheduledMessage>& outbox, const QString& id) {
    for (const auto& entry : outbox)
        if (qs(entry.id) == id) return entry;
    return std::nullopt;
}

}  // namespace

void AppModel::sendLater(ComposeDraft draft, Date at) {
    const auto from = account(draft.accountID);
    if (!from) {
        senderMissing(std::move(draft));
        return;
    }
    leaveEditor(draft.id);
    // Dated and given its message id now, when the user chose the time.
    auto message = outgoing(draft, *from);
    // The draft as handed in is kept until the outbox holds its message, and leaves the
    // store in the same step as the message goes in: a process ended at any moment leaves
    // the one or the other, never both to be sent twice.
    auto drafts = drafts_;
    drafts[draft.id] = draft;
    setDrafts(std::move(drafts));
    const std::shared_future<void> kept = draftKeeper_->handOver(draft, std::nullopt);
    insertInto(delivering_, draft.id, &AppModel::draftsChanged);
    // Taken before the call: the second task takes the draft itself, and the two tasks are
    // made in no set order.
    const std::string draftID = draft.id;
    const std::int64_t days = draft.remindDays;
    background(
        [service = service_, message = std::move(message), accountID = from->id, at, days, id = draftID, kept] {
            // Nothing written for the draft before may land after the outbox has removed it.
            kept.wait();
            return service->schedule(message, accountID, at, days, id);
        },
        [this, draft = std::move(draft), at](Outcome<ScheduledMessage> scheduled) mutable {
            const std::string id = draft.id;
            eraseFrom(delivering_, id, &AppModel::draftsChanged);
            auto drafts = drafts_;
            if (scheduled.ok()) {
                draftKeeper_->sent(id);
                proposedSends_.erase(id);
                if (drafts.erase(id) > 0) setDrafts(std::move(drafts));
                show("Scheduled for " + fullDate(at));
                return;
            }
            // Nothing typed is lost: the draft as it was handed in comes back.
            draftKeeper_->takeBack(id);
            drafts[id] = std::move(draft);
            setDrafts(std::move(drafts));
            show("Could not schedule: " + scheduled.error, {}, std::nullopt, true);
            resume(id);
        });
}

void AppModel::editScheduled(ScheduledMessage entry) {
    background([service = service_, id = entry.id] { return service->cancelScheduled(id); },
               [this, entry](Outcome<std::optional<OutgoingMessage>> taken) {
                   if (!taken.ok()) {
                       show("Couldn't edit: " + taken.error, {}, std::nullopt, true);
                       return;
                   }
                   // Being sent right now, or gone: it goes out (or went) as scheduled.
                   if (!*taken.value) return;
                   present(draftOf(**taken.value, entry));
               });
}

void AppModel::takeBackScheduled(const std::string& accountID, std::function<void()> then) {
    using Taken = std::vector<std::pair<ScheduledMessage, OutgoingMessage>>;
    background(
        [service = service_, accountID] {
            Taken taken;
            for (const auto& entry : service->store()->scheduledMessages()) {
                if (entry.accountID != accountID) continue;
                try {
                    // None: it is being sent at this moment, and goes as scheduled.
                    if (auto message = service->cancelScheduled(entry.id)) taken.emplace_back(entry, std::move(*message));
                } catch (const std::exception&) {
                    // Unreadable: there is nothing to make a draft of.
                }
            }
            return taken;
        },
        [this, then = std::move(then)](Outcome<Taken> taken) {
            if (taken.ok() && !taken.value->empty()) {
                auto drafts = drafts_;
                for (const auto& [entry, message] : *taken.value) {
                    ComposeDraft draft = draftOf(message, entry);
                    drafts[draft.id] = std::move(draft);
                }
                setDrafts(std::move(drafts));
                draftKeeper_->keep(drafts_);  // now, not after the typing delay
            }
            if (then) then();
        });
}

void AppModel::sendScheduledNow(ScheduledMessage entry) { reschedule(std::move(entry), now()); }

void AppModel::reschedule(ScheduledMessage entry, Date at) {
    // An entry being sent is left alone by the core; the next outbox read shows the truth.
    background([service = service_, id = entry.id, at] { service->reschedule(id, at); },
               [](Outcome<std::monostate>) {});
}

void AppModel::deleteScheduled(ScheduledMessage entry) {
    // Whether the scheduler holds the entry, so it goes out whatever the user asked.
    background(
        [service = service_, id = entry.id] {
            if (service->deleteScheduled(id)) return false;
            const auto outbox = service->store()->scheduledMessages();
            return std::any_of(outbox.begin(), outbox.end(), [&](const ScheduledMessage& s) { return s.id == id; });
        },
        [this](Outcome<bool> beingSent) {
            if (beingSent.ok() && *beingSent.value)
                show("Couldn't delete: the message is already being sent.", {}, std::nullopt, true);
            else
                show("Scheduled message deleted");
        });
}

// ---- QML-facing forms ----------------------------------------------------------------

void AppModel::editScheduled(const QString& id) {
    if (auto entry = entryWithID(scheduled_, id)) editScheduled(std::move(*entry));
}

void AppModel::sendScheduledNow(const QString& id) {
    if (auto entry = entryWithID(scheduled_, id)) sendScheduledNow(std::move(*entry));
}

void AppModel::reschedule(const QString& id, const QDateTime& at) {
    if (!at.isValid()) return;
    if (auto entry = entryWithID(scheduled_, id))
        reschedule(std::move(*entry), Date{static_cast<double>(at.toMSecsSinceEpoch()) / 1000.0});
}

void AppModel::deleteScheduled(const QString& id) {
    if (auto entry = entryWithID(scheduled_, id)) deleteScheduled(std::move(*entry));
}

}  // namespace nimbra::app

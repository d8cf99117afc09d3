// Sending a draft: held for the undo time, then handed to the mail service; a reply to a
// triaged thread is set to waiting once it has gone. The draft stays in the store while
// its message goes, and leaves it the moment the server takes the message.
#include "model/AppModel.h"
#include "composer/DraftKeeper.h"
#include "net/MailError.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

void AppModel::send(ComposeDraft draft) {
    const auto from = account(draft.accountID);
    if (!from) {
        senderMissing(std::move(draft));
        return;
    }
    draft.cutShort = SavedDraft::Sending::none;  // this send tells anew
    auto drafts = drafts_;
    drafts[draft.id] = draft;
    setDrafts(std::move(drafts));
    leaveEditor(draft.id);
    // Kept as sent from now: a process that ends before the message goes brings it back
    // saying its sending was stopped.
    draftKeeper_->handOver(draft);

    const double hold = prefs_.undoSeconds();
    const std::string id = draft.id;
    // One copy of the message for the wait and the send: its attachments may be large.
    auto message = std::make_shared<const OutgoingMessage>(outgoing(draft, *from));
    show("Sending\u2026", {}, hold > 0 ? std::optional<std::string>(id) : std::nullopt);

    auto& slot = pendingSends_[id];
    if (!slot) slot = std::make_unique<TaskSlot>();
    slot->start(*clock_, hold, [this, id, message, accountID = from->id, days = draft.remindDays,
                                replyThread = draft.replyThread] {
        // The entry leaves before the send starts: a flush at quit never sends it twice.
        pendingSends_.erase(id);
        deliver(id, message, accountID, days, replyThread, [this, id](const Delivery& delivery) {
            if (delivery.sent) {
                proposedSends_.erase(id);
                // Sent, but the user must know when no copy was kept.
                if (delivery.sent->sentCopyError) show(*delivery.sent->sentCopyError, {}, std::nullopt, true);
                else show("Sent");
                return;
            }
            // A message that may have gone says so in its own words.
            show(delivery.mayHaveGone ? delivery.error : "Could not send: " + delivery.error, {}, std::nullopt, true);
            resume(id);
        });
    });
    announce(&AppModel::draftsChanged);  // the draft leaves the open drafts while it waits
}

void AppModel::deliver(const std::string& draftID, std::shared_ptr<const OutgoingMessage> message,
                       const std::string& accountID, std::int64_t remindDays, std::optional<ThreadSummary> replyThread,
                       std::function<void(const Delivery&)> then) {
    std::shared_future<void> kept;
    if (const auto found = drafts_.find(draftID); found != drafts_.end()) kept = draftKeeper_->handOver(found->second);
    insertInto(delivering_, draftID, &AppModel::draftsChanged);
    background(
        [service = service_, message, accountID, remindDays, replyThread, draftID, kept] {
            // Nothing written for the draft before may land after the send has removed it.
            if (kept.valid()) kept.wait();
            const std::shared_ptr<Store> store = service->store();
            bool accepted = false;
            SMTPClient::Progress progress;
            progress.beforeFinalDot = [&] {
                try {
                    store->markDraftSending(draftID, SavedDraft::Sending::reachedServer);
                } catch (const std::exception&) {
                }
            };
            progress.accepted = [&] {
                accepted = true;
                try {
                    store->deleteDraft(draftID);
                } catch (const std::exception&) {
                    // Removed again once the send returns.
                }
            };
            Delivery delivery;
            try {
                delivery.sent = service->send(*message, accountID, remindDays, progress);
            } catch (const MailError& error) {
                delivery.error = error.what();
                delivery.mayHaveGone = error.kind() == MailError::Kind::outcomeUnknown;
            } catch (const std::exception& error) {
                delivery.error = error.what();
            }
            // Taken by the server: it went, whatever came after.
            if (accepted && !delivery.sent) delivery.sent = SendOutcome{};
            if (delivery.sent && replyThread && replyThread->triage) {
                // The whole triage is replaced: the former reason and tags no longer hold.
                const Triage waiting{Triage::Label::waiting, "You replied", 10, {}};
                try {
                    store->setTriage(replyThread->accountID, replyThread->threadKey, waiting, replyThread->date);
                } catch (const std::exception&) {
                }
            }
            return delivery;
        },
        [this, draftID, then = std::move(then)](Outcome<Delivery> delivered) {
            eraseFrom(delivering_, draftID, &AppModel::draftsChanged);
            const Delivery delivery = delivered.ok() ? std::move(*delivered.value) : Delivery{{}, delivered.error, false};
            auto drafts = drafts_;
            if (delivery.sent) {
                draftKeeper_->sent(draftID);
                if (drafts.erase(draftID) > 0) setDrafts(std::move(drafts));
            } else {
                draftKeeper_->takeBack(draftID);
                if (const auto found = drafts.find(draftID); found != drafts.end()) {
                    found->second.cutShort =
                        delivery.mayHaveGone ? SavedDraft::Sending::reachedServer : SavedDraft::Sending::none;
                    setDrafts(std::move(drafts));
                }
                draftKeeper_->keep(drafts_);  // at once: the store says "being sent" until then
            }
            then(delivery);
        });
}

void AppModel::senderMissing(ComposeDraft draft) {
    // Never a silent nothing: the draft stays, open again with the account that takes it
    // over in From, and the user hears why it did not go. It is not sent from that
    // account unasked.
    const auto heir = heirAccount(draft.accountID);
    if (heir) draft.accountID = heir->id;
    const std::string id = draft.id;
    auto drafts = drafts_;
    drafts[id] = std::move(draft);
    setDrafts(std::move(drafts));
    show(heir ? "Not sent: its account was removed. It is now from " + heir->email + "; send it again to send it from there."
              : "Not sent: add an account to send this from.",
         {}, std::nullopt, true);
    resume(id);
}

}  // namespace nimbra::app

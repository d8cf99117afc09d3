// Sending a draft: held for the undo time, then handed to the mail service; a reply to a
// triaged thread is set to waiting once it has gone.
#include "model/AppModel.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

void AppModel::send(ComposeDraft draft) {
    const auto from = account(draft.accountID);
    if (!from) {
        senderMissing(std::move(draft));
        return;
    }
    auto drafts = drafts_;
    drafts[draft.id] = draft;
    setDrafts(std::move(drafts));
    if (inlineComposeID_ == draft.id) setInlineComposeID(std::nullopt);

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
        announce(&AppModel::draftsChanged);
        background(
            [service = service_, message, accountID, days, replyThread] {
                const SendOutcome outcome = service->send(*message, accountID, days);
                if (replyThread && replyThread->triage) {
                    // The whole triage is replaced: the former reason and tags no longer hold.
                    const Triage waiting{Triage::Label::waiting, "You replied", 10, {}};
                    try {
                        service->store()->setTriage(replyThread->accountID, replyThread->threadKey, waiting,
                                                    replyThread->date);
                    } catch (const std::exception&) {
                    }
                }
                return outcome;
            },
            [this, id](Outcome<SendOutcome> sent) {
                if (sent.ok()) {
                    proposedSends_.erase(id);
                    auto drafts = drafts_;
                    if (drafts.erase(id) > 0) setDrafts(std::move(drafts));
                    // Sent, but the user must know when no copy was kept.
                    if (sent.value->sentCopyError) show(*sent.value->sentCopyError, {}, std::nullopt, true);
                    else show("Sent");
                } else {
                    show("Could not send: " + sent.error, {}, std::nullopt, true);
                    resume(id);
                }
            });
    });
    announce(&AppModel::draftsChanged);  // the draft leaves the open drafts while it waits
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

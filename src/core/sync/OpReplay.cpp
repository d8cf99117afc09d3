// Replay of the account's queued operations on the background connection.
#include <algorithm>
#include <any>

#include "imap/IMAPConnection.h"
#include "imap/MailDate.h"
#include "imap/MailboxRenumbered.h"
#include "mime/Headers.h"
#include "model/Notifications.h"
#include "net/MailError.h"
#include "platform/NotificationCenter.h"
#include "store/PrivateFiles.h"
#include "sync/AccountSession.h"
#include "sync/StoredNumbering.h"
#include "sync/SyncCancelled.h"
#include "sync/SyncLog.h"

namespace nimbra {
namespace {

// Whether the mailbox holds a message with the Message-ID of `message` already: an upload
// whose answer was lost may have been filed. A message without one cannot be told apart.
bool alreadyFiled(IMAPConnection& connection, const std::string& mailbox, std::string_view message) {
    const auto ids = MIMEHeaders(message.substr(0, headerExtent(message).headerEnd)).messageIDs("Message-ID");
    if (ids.empty()) return false;
    if (connection.selectedMailbox() != mailbox) connection.select(mailbox);
    return !connection.search(IMAPSearch::header("Message-ID", "<" + ids.front() + ">")).empty();
}

// When a copy for the Sent folder says it was sent (its Date): the server files it under
// that time, not the moment the copy reached it, which may be long after (the server was
// out of reach), so the copy sits in its conversation where it was written. None for a
// date the server might not take.
std::optional<Date> sentDate(std::string_view message, Date now) {
    const auto field = MIMEHeaders(message.substr(0, headerExtent(message).headerEnd)).raw("Date");
    const auto date = field ? parseMailDate(*field) : std::nullopt;
    if (!date || date->secondsSince1970 <= 0 || date->secondsSince1970 > now.secondsSince1970 + 86400) return std::nullopt;
    return date;
}

// How long a server may go on filing an upload after its sender's connection ended.
constexpr double appendSettleSeconds = 10;

// The server no longer vouches for the operation's UIDs (its folder reports another
// UIDVALIDITY, or none): it waits, untouched and not counted, until the folder's header
// sync has pointed it at the new UIDs of its messages.
struct NotNow {};

}  // namespace

void AccountSession::runOps(IMAPConnection& connection, std::stop_token stop) {
    const auto ops = store_->pendingOps(account_.id);
    ReplaySelection selection;
    for (const PendingOp& op : ops) {
        throwIfStopped(stop);
        // An undo takes the replay lock too, so an operation is either taken back before
        // it starts or carried out whole; never both.
        auto hold = holdReplay();
        const auto queued = store_->pendingOps(account_.id);
        if (std::none_of(queued.begin(), queued.end(), [&](const PendingOp& q) { return q.id == op.id; })) continue;
        try {
            runOneOp(connection, op, selection);
        } catch (const NotNow&) {
            continue;
        } catch (const MailboxRenumbered&) {
            // Its folder was renumbered while it ran: it waits, like one whose folder
            // reports another UIDVALIDITY, for the header sync to point it at the new UIDs.
            syncSoon(op.folderID);
            continue;
        } catch (const SyncCancelled&) {
            throw;
        } catch (const std::exception& e) {
            if (stop.stop_requested()) throw;
            // Every failure counts, so one operation that keeps failing is given up in
            // the end instead of holding up the account; its error is kept.
            if (store_->failOp(op)) reportGivenUp(op, e.what());
            // A refusal leaves the connection usable for the next operation; any other
            // failure may have broken it, and the caller decides how to go on.
            const auto* mail = dynamic_cast<const MailError*>(&e);
            if (!mail || mail->kind() != MailError::Kind::commandFailed) throw;
        }
    }
}

bool AccountSession::uidsStillGiven(const Folder& folder, const IMAPSelectInfo& selection,
                                    const std::vector<std::uint32_t>& uids) const {
    if (std::all_of(uids.begin(), uids.end(), [&](std::uint32_t uid) { return storednumbering::mayHold(selection, uid); }))
        return true;
    // A UIDNEXT at or below a stored UID that the header sync found to leave every stored
    // UID naming its message: the server's count is wrong, not its numbering.
    const auto vouched = numberingVouched_.find(folder.id);
    return vouched != numberingVouched_.end() &&
           vouched->second == NumberingSeen{selection.uidValidity, selection.uidNext, folder.highestUID};
}

void AccountSession::runOneOp(IMAPConnection& connection, const PendingOp& op, ReplaySelection& selection) {
    auto source = store_->folder(op.folderID);
    if (!source) {
        // A Sent copy waits for the account's Sent folder to be listed again; completing
        // it would delete what may be the user's only copy of what they sent.
        if (op.kind == PendingOpKind::append) takeBackOp(op, "There is no Sent folder on the server for this account.");
        else store_->completeOp(op);
        return;
    }
    // Consecutive operations on one folder share the SELECT this replay made for them; a
    // selection from before it vouches for nothing. Under another numbering (or with UIDs
    // given again) the folder is synced first, which points the operation at its messages'
    // new UIDs; and the messages its UIDs name are checked to be the rows' before anything
    // is done to them.
    auto selectSource = [&] {
        if (selection.folderID != source->id || connection.selectedMailbox() != source->path)
            selection = {source->id, connection.select(source->path)};
        if (!storednumbering::underStoredNumbering(selection.info, *source) ||
            !uidsStillGiven(*source, selection.info, op.uids)) {
            syncSoon(source->id);
            throw NotNow{};
        }
        if (storedNamesOtherMessages(*source, op.uids, connection.fetchIdentities(op.uids))) {
            numberingDoubted(*source);
            throw NotNow{};
        }
    };

    switch (op.kind) {
        case PendingOpKind::setSeen:
        case PendingOpKind::setUnseen:
            selectSource();
            connection.store(op.uids, {"\\Seen"}, op.kind == PendingOpKind::setSeen);
            break;
        case PendingOpKind::setFlagged:
        case PendingOpKind::setUnflagged:
            selectSource();
            connection.store(op.uids, {"\\Flagged"}, op.kind == PendingOpKind::setFlagged);
            break;
        case PendingOpKind::delete_:
            selectSource();
            connection.expunge(op.uids);
            break;
        case PendingOpKind::move: {
            const FolderRole target = fromRawValue<FolderRole>(op.argument).value_or(FolderRole::trash);
            if (target == FolderRole::trash && source->role == FolderRole::trash) {
                selectSource();
                connection.expunge(op.uids);
                break;
            }
            const auto destination = destinationFolder(connection, target);
            if (!destination.folder) {
                // Completing it would delete the rows while the mail stays on the server; a
                // server that refused to make the folder has answered for good.
                takeBackOp(op, destination.refusal.value_or("There is no " + title(target) +
                                                             " folder on the server for this account."));
                return;
            }
            if (destination.folder->id != source->id) {
                selectSource();
                connection.move(op.uids, destination.folder->path);
            }
            break;
        }
        case PendingOpKind::append: {
            auto bytes = privatefiles::read(op.argument);
            if (!bytes) break;  // nothing left to file
            if (op.startedAt > 0) {
                if (alreadyFiled(connection, source->path, *bytes)) break;
                // The server may still be saving an upload whose sender ended a moment ago
                // (it has the whole message and files it after the connection is gone):
                // look once more after that has surely finished before uploading again.
                const double lookAgain = op.startedAt + appendSettleSeconds;
                if (clock_->now().secondsSince1970 < lookAgain) {
                    store_->holdOpUntil(op.id, lookAgain);
                    throw NotNow{};
                }
            }
            // Recorded first: a process ended while the upload is under way leaves a mark
            // that makes the next attempt look before it uploads.
            store_->markOpStarted(op.id);
            const auto sent = sentDate(*bytes, clock_->now());
            connection.append(source->path, {"\\Seen"}, std::move(*bytes), sent);
            break;
        }
    }
    if (op.kind == PendingOpKind::move || op.kind == PendingOpKind::delete_) {
        // Together, so a batch of older mail fetched before the removal is stored either
        // before the rows go or without them.
        std::lock_guard removal(removalMutex_);
        store_->completeOp(op);
        noteRemoved(*source, op.uids);
        return;
    }
    store_->completeOp(op);
}

void AccountSession::takeBackOp(const PendingOp& op, const std::string& reason) {
    // Giving up at once: the store shows the hidden rows again and announces the change.
    PendingOp last = op;
    last.attempts = Store::maxOpAttempts - 1;
    store_->failOp(last);
    reportGivenUp(op, reason);
}

namespace {

// What could not be done on the server, as the user's sentence begins.
std::string couldNot(const PendingOp& op) {
    switch (op.kind) {
        case PendingOpKind::move:
            return "Couldn\u2019t move to " + title(fromRawValue<FolderRole>(op.argument).value_or(FolderRole::trash)) +
                   " on the server";
        case PendingOpKind::delete_: return "Couldn\u2019t delete on the server";
        case PendingOpKind::append: return "The sent message\u2019s copy couldn\u2019t be kept in the Sent folder";
        case PendingOpKind::setSeen:
        case PendingOpKind::setUnseen: return "Couldn\u2019t change read or unread on the server";
        case PendingOpKind::setFlagged:
        case PendingOpKind::setUnflagged: return "Couldn\u2019t change the star on the server";
    }
    return {};
}

}  // namespace

void AccountSession::reportGivenUp(const PendingOp& op, const std::string& reason) {
    std::string sentence = couldNot(op);
    if (op.kind == PendingOpKind::move) sentence += ", so the messages are back where they were. " + reason;
    else if (op.kind == PendingOpKind::append)
        sentence += ". " + reason + " Tandor keeps the copy and tries again when you check for mail and when it next starts.";
    else sentence += ". " + reason;
    tellGivenUp(sentence);
}

void AccountSession::reportLost(const PendingOp& op) {
    tellGivenUp(couldNot(op) + ": the folder was made anew on the server, and the message is no longer in it.");
}

void AccountSession::tellGivenUp(const std::string& sentence) {
    synclog::log([&] { return "operation failed " + sentence; });
    {
        std::lock_guard guard(mutex_);
        lastOperationError_ = sentence;
    }
    NotificationCenter::defaultCenter().post(std::string(nimbraOperationFailed), account_.id,
                                             {{std::string(notificationKeyError), std::any(sentence)}});
}

}  // namespace nimbra

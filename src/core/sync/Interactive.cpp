// The interactive connection: warm-up, body fetches for the reader, and sending.
#include "imap/IMAPConnection.h"
#include "imap/MailboxRenumbered.h"
#include "mime/OutgoingMessage.h"
#include "net/MailError.h"
#include "smtp/SMTPClient.h"
#include "sync/AccountSession.h"
#include "sync/StoredNumbering.h"
#include "sync/SyncLog.h"

namespace nimbra {
namespace {

// Holds the FIFO lock for a scope.
class Held {
public:
    explicit Held(AsyncLock& lock) : lock_(lock) { lock_.lock(); }
    ~Held() { lock_.unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    AsyncLock& lock_;
};

}  // namespace

void AccountSession::warmInteractiveConnection() {
    Held held(interactiveLock_);
    ConnectionPtr connection;
    {
        std::lock_guard guard(mutex_);
        connection = interactive_;
    }
    if (!connection) {
        try {
            connection = openConnection();
        } catch (...) {
            return;  // the first body fetch reports the real error
        }
        std::lock_guard guard(mutex_);
        if (stopped_) {
            connection->close();
            return;
        }
        interactive_ = connection;
    }
    auto inbox = store_->folder(account_.id, FolderRole::inbox);
    if (!inbox) return;
    try {
        if (connection->selectedMailbox() != inbox->path) connection->select(inbox->path);
    } catch (...) {
    }
}

AccountSession::ConnectionPtr AccountSession::interactiveConnection() {
    {
        std::lock_guard guard(mutex_);
        if (interactive_) return interactive_;
    }
    ConnectionPtr connection = openConnection();
    std::lock_guard guard(mutex_);
    interactive_ = connection;
    return connection;
}

std::string AccountSession::fetchBody(const MessageSummary& message) {
    if (auto bytes = store_->rawMessage(message)) return std::move(*bytes);
    if (!store_->folder(message.folderID)) throw MailError::commandFailed("Folder not found.");

    // The reader and a reply may ask for one message at once: the second waits for the
    // first's download instead of fetching it again.
    std::promise<std::string> promise;
    std::shared_future<std::string> download;
    {
        std::unique_lock guard(mutex_);
        if (const auto running = bodyDownloads_.find(message.id); running != bodyDownloads_.end()) {
            download = running->second;
            ++bodyDownloadWaits_;
            guard.unlock();
            download.wait();
            guard.lock();
            --bodyDownloadWaits_;
            guard.unlock();
            return download.get();
        }
        download = promise.get_future().share();
        bodyDownloads_.emplace(message.id, download);
    }
    try {
        promise.set_value(downloadBody(message));
    } catch (...) {
        promise.set_exception(std::current_exception());
    }
    {
        std::lock_guard guard(mutex_);
        bodyDownloads_.erase(message.id);
    }
    return download.get();
}

std::size_t AccountSession::sharedBodyWaits() const {
    std::lock_guard guard(mutex_);
    return bodyDownloadWaits_;
}

std::string AccountSession::downloadBody(const MessageSummary& message) {
    Held held(interactiveLock_);
    // Read now, with the lock held: the numbering the message's UID belongs to, and whether
    // the message is still stored at all (a sync may have removed it while this waited).
    const auto folder = store_->folderOfStoredCopy(message);
    if (!folder) throw MailError::unavailable(MailError::noLongerOnServer);
    // The row as stored: what its message is known by (the caller's copy may lack it).
    const auto rows = store_->messages({message.id});
    if (rows.empty()) throw MailError::unavailable(MailError::noLongerOnServer);
    const MessageSummary& row = rows.front();
    struct Renumbered {};
    try {
        ConnectionPtr connection = interactiveConnection();
        // Selected for this fetch, whatever the connection had selected before: the folder
        // may have been made again since, and new mail shows only to a fresh look.
        const IMAPSelectInfo selection = connection->select(folder->path);
        if (!storednumbering::underStoredNumbering(selection, *folder)) throw Renumbered{};
        std::optional<IMAPFetched> fetched;
        connection->fetchBodies({message.uid}, [&](IMAPFetched record) { fetched = std::move(record); });
        if (!fetched) throw MailError::unavailable(MailError::noLongerOnServer);
        // The UID given again to another message: nothing of it is shown or stored here.
        if (storednumbering::namesOtherMessage(row, *fetched)) {
            numberingDoubted(*folder);
            throw Renumbered{};
        }
        std::string bytes = std::move(*fetched->body);
        store_->saveBody(message.id, bytes, Store::indexInfo(bytes));
        return bytes;
    } catch (const Renumbered&) {
    } catch (const MailboxRenumbered&) {
        // Announced while the body came: what came after it was dropped.
    } catch (...) {
        closeAndClear(interactive_);
        throw;
    }
    // The server numbers the folder anew: the UID may name another message now. The
    // folder is synced again first; until then nothing is fetched by that UID. The
    // connection stays: it noticed the change itself.
    synclog::log([&] { return "body of uid " + std::to_string(message.uid) + " waits for the folder's new numbering"; });
    watch(folder->id);
    throw MailError::unavailable(MailboxRenumbered().what());
}

AccountSession::SentFolder AccountSession::sentFolder() {
    if (auto sent = store_->folder(account_.id, FolderRole::sent)) return {sent, std::nullopt};
    // An account whose folder list was never read (a send before the first sync) knows no
    // Sent folder yet: read the list now rather than keep no copy.
    Held held(interactiveLock_);
    try {
        listFolders(*interactiveConnection());
    } catch (const std::exception& e) {
        closeAndClear(interactive_);
        synclog::log([&] { return "folder list for the sent copy failed " + std::string(e.what()); });
        return {std::nullopt, "The message was sent, but no copy was kept: the account's folders could not be read. " +
                                  std::string(e.what())};
    }
    if (auto sent = store_->folder(account_.id, FolderRole::sent)) return {sent, std::nullopt};
    // The server refused to make one; a copy that silently goes nowhere is mail lost.
    std::string why = SendOutcome::noSentFolder;
    if (auto refusal = refusedFolders_.lastReason("Sent")) why += " " + *refusal;
    return {std::nullopt, why};
}

void AccountSession::throwIfSendStopped() const {
    // The submission was cut short by this side, not by the server: say why.
    if (!sends_.stop_requested()) return;
    std::lock_guard guard(mutex_);
    if (sendsStoppedBecause_) throw MailError::notConfigured(*sendsStoppedBecause_);
}

SendOutcome AccountSession::send(const OutgoingMessage& message, const SMTPClient::Progress& caller) {
    const std::string bytes = message.build();
    const Credential secret = credential();
    TransportOptions transport;
    transport.extraCAFile = options_.extraCAFile;

    SendOutcome outcome;
    auto copyFailed = [&](const std::exception& e) {
        outcome.sentCopyError = std::string("The message was sent, but its copy for the Sent folder could not be kept: ") + e.what();
        synclog::log([&] { return "sent copy failed " + std::string(e.what()); });
    };
    // The Sent copy is staged before the message goes and queued, waiting, just before the
    // final dot: from then on the server may deliver the message, so a process killed
    // before it hears the answer files the copy at the next start. A staged file that never
    // got its operation belongs to a message that did not go, and goes at the next start.
    std::optional<Folder> sent;
    std::optional<std::string> staged;
    if (account_.provider != Provider::gmail && account_.provider != Provider::outlook) {
        auto [folder, missing] = sentFolder();
        sent = std::move(folder);
        if (sent) {
            try {
                staged = store_->stageOutgoing(bytes);
            } catch (const std::exception& e) {
                copyFailed(e);  // reported only if the message goes
            }
        } else {
            outcome.sentCopyError = std::move(missing);
            synclog::log([&] { return "sent copy failed: no Sent folder"; });
        }
    }
    std::optional<std::int64_t> copy;  // the queued copy's operation
    SMTPClient::Progress progress;
    progress.beforeFinalDot = [&] {
        if (staged) {
            try {
                copy = store_->enqueueAppend(account_.id, sent->id, *staged, true);
            } catch (const std::exception& e) {
                copyFailed(e);
            }
        }
        if (caller.beforeFinalDot) caller.beforeFinalDot();
    };
    // A copy that cannot be settled now stays waiting and is filed at the next start.
    auto settle = [&](bool messageMayHaveGone) {
        try {
            store_->settleSentCopy(*copy, messageMayHaveGone);
        } catch (const std::exception& e) {
            synclog::log([&] { return "sent copy not settled " + std::string(e.what()); });
        }
    };
    // From here on the message is sent: nothing may make the caller send it again.
    progress.accepted = [&] {
        if (copy) settle(true);
        if (caller.accepted) caller.accepted();
    };
    try {
        SMTPClient::send(bytes, account_.email, message.recipients(), account_.server.smtpHost,
                         static_cast<int>(account_.server.smtpPort), account_.server.smtpSecurity, account_.username,
                         secret, transport, progress, sends_.get_token());
    } catch (const MailError& error) {
        // Whole on the server with its answer lost, the message may have gone: so does its copy.
        const bool mayHaveGone = error.kind() == MailError::Kind::outcomeUnknown;
        if (copy) settle(mayHaveGone);
        else if (staged) store_->removeStaged(*staged);
        if (copy && mayHaveGone) kick();
        if (!mayHaveGone) throwIfSendStopped();
        throw;
    } catch (...) {
        if (copy) settle(false);
        else if (staged) store_->removeStaged(*staged);
        throwIfSendStopped();
        throw;
    }
    if (staged && !copy) store_->removeStaged(*staged);  // its copy could not be queued
    kick();
    return outcome;
}

}  // namespace nimbra

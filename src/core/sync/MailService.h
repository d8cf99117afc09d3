#pragma once
// The engine's front door: the one store, one AccountSession per account, and every mail
// operation the application needs — accounts, mail actions with undo, bodies, sending,
// scheduled mail and unsubscribing.
//
// Thread-safe. A private mutex guards the session map and the service's tasks and is held
// only while touching them, never across network I/O, waits or session stops. The outbox
// scheduler and the attachment indexing are std::jthreads; every wait goes through the
// injected Clock. Operations block: the application calls them from a worker thread.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "accounts/Keychain.h"
#include "mime/MIMEParser.h"
#include "mime/OutgoingMessage.h"
#include "model/Account.h"
#include "model/MailboxScope.h"
#include "model/Message.h"
#include "model/Outbox.h"
#include "model/Thread.h"
#include "net/Credential.h"
#include "net/Transport.h"
#include "platform/Clock.h"
#include "store/Store.h"
#include "sync/AccountSession.h"
#include "sync/SyncState.h"
#include "sync/UnsubscribeOptions.h"
#include "sync/Unsubscriber.h"

namespace nimbra {

// What the service hands to everything it creates.
struct MailServiceEnvironment {
    std::shared_ptr<Clock> clock = Clock::system();
    // Certificate authority and time-outs for the sessions' IMAP and SMTP connections.
    SessionOptions session;
    // The one-click POST; the https-only poster over libcurl when empty.
    std::shared_ptr<const UnsubscribePoster> unsubscribePoster;
};

class MailService {
public:
    // A bulk archive: how many messages were found and the undo group of each batch.
    struct Archived {
        std::int64_t count = 0;
        std::vector<std::string> groups;
        friend bool operator==(const Archived&, const Archived&) = default;
    };

    // The delay before queued moves may reach the server, when a move names none.
    MailService(std::shared_ptr<Store> store, double undoWindow, Keychain keychain,
                MailServiceEnvironment environment = {});
    // Stops the scheduler, every session and the attachment indexing.
    ~MailService();
    MailService(const MailService&) = delete;
    MailService& operator=(const MailService&) = delete;

    const std::shared_ptr<Store>& store() const { return store_; }
    // Where the sessions read the accounts' secrets.
    const Keychain& keychain() const { return keychain_; }
    double undoWindow() const { return undoWindow_; }

    // ---- lifecycle, sessions and accounts ---------------------------------------------
    // Creates and starts a session for every stored account that has none, restarts the
    // outbox scheduler and starts the attachment indexing once. The first start removes the
    // Sent copies staged by an earlier run for messages that never went, and queues again
    // those an earlier run gave up.
    void start();
    // Stops the scheduler and every session, and forgets the sessions.
    void stop();
    std::shared_ptr<AccountSession> session(const std::string& accountID) const;
    std::map<std::string, SyncState> states() const;
    // The older-mail progress summed over the sessions; none when nothing is downloading.
    std::optional<BackfillProgress> backfillProgress() const;
    // The user looks at this folder: it is synced now and kept fresh.
    void watch(std::int64_t folderID);
    // The user checks for mail: wakes the session of the account, or every session, which
    // lists its folders again and tries at once, signing in even with a password its
    // server refused before.
    void syncNow(const std::optional<std::string>& accountID = std::nullopt);
    // The system reports the network back: sessions that are offline try again at once.
    void networkAvailable();
    // Every session reopens its connections; the scheduler restarts.
    void reconnect();
    // Signs in to the account's IMAP server once and logs out. Throws what the connection
    // or the sign-in throws.
    static void verify(const Account& account, const Credential& credential, const TransportOptions& options = {});
    // Stores the account with the next colour index and starts its session.
    void add(const Account& account);
    // Stores the changed record. A change to how the account connects (address, server,
    // user name, sign-in) restarts its session with it at once; a new label, sender name or
    // colour leaves the session and its connections alone. Throws MailError::notConfigured
    // for an account the store does not hold (a removed account is never brought back).
    void update(const Account& account);
    // Stops the session and deletes the account's mail state; only once that is committed
    // are its keychain items deleted. A failed deletion throws and keeps the credentials
    // (and the account's session).
    void remove(const std::string& accountID);

    // ---- mail actions with undo --------------------------------------------------------
    void markAllRead(const std::vector<ThreadSummary>& threads);
    // True when some copy changed.
    bool setRead(bool read, const ThreadSummary& thread);
    bool setFlagged(bool flagged, const ThreadSummary& thread);
    // Moves the copies the source scope shows; returns the undo group, empty when the
    // scope shows no copy to move.
    std::string move(const ThreadSummary& thread, FolderRole to, const MailboxScope& from,
                     std::optional<double> delay = std::nullopt);
    // Removes the copies the Trash shows from the server for good, after the delay;
    // returns the undo group. Throws MailError (notConfigured, with the user's sentence)
    // when the Trash holds none of the conversation.
    std::string deleteForever(const ThreadSummary& thread, std::optional<double> delay = std::nullopt);
    Archived archiveAll(const std::string& from, const std::optional<std::string>& accountID);
    Archived archiveUnopenedOffers(std::int64_t olderThanDays);
    void setMuted(bool muted, const std::string& sender);
    // Takes back what of the group is still queued; false when nothing was.
    bool undo(const std::string& group);
    void snooze(const ThreadSummary& thread, std::optional<Date> until);
    std::vector<ThreadSummary> inboxThreads(const std::string& from, const std::string& accountID);

    // ---- bodies ----------------------------------------------------------------------------
    // From the raw file, or downloaded through the account's session.
    ParsedMessage body(const MessageSummary& message);

    // ---- search beyond the local index ---------------------------------------------------
    // Whether local search sees all the mail of the account (or of every account).
    bool searchIsComplete(const std::optional<std::string>& accountID = std::nullopt) const;
    // Asks the servers of the accounts whose mail local search cannot all see yet; their
    // hits are stored rows to merge with Store::search. Blocks on the network.
    ServerHits searchServers(const std::string& text, const std::optional<std::string>& accountID = std::nullopt);

    // ---- sending, scheduled mail and follow-ups ------------------------------------------
    // Submits the message now and records a follow-up when remindDays > 0. Throws only
    // when the message was not sent; a Sent copy that could not be kept is reported in
    // the outcome. `progress` hears the moments the message may go and has gone, as they
    // happen, so that the caller's record of it (its draft) can follow at once.
    SendOutcome send(const OutgoingMessage& message, const std::string& accountID, std::int64_t remindDays,
                     const SMTPClient::Progress& progress = {});
    // Keeps the message in the outbox; the scheduler sends it at its time and posts
    // "NimbraOutboxChanged" with "sent" (plus "sentCopyError", a string, when the Sent copy
    // could not be kept) or "failed" holding the entry. The kept draft `fromDraft` leaves the
    // store in the same step (Store::schedule).
    ScheduledMessage schedule(const OutgoingMessage& message, const std::string& accountID, Date at,
                              std::int64_t remindDays, const std::optional<std::string>& fromDraft = std::nullopt);
    // Takes a scheduled message back; none when it is being sent right now or is gone.
    // Throws MailError (commandFailed) and keeps the entry when its message can't be read.
    std::optional<OutgoingMessage> cancelScheduled(const std::string& id);
    // Deletes a scheduled message, readable or not; false when it is being sent or gone.
    bool deleteScheduled(const std::string& id);
    // A new send time (now, to send at once). An entry that is being sent is left alone
    // and answers beingSent: it is either sent or taken back, never both.
    Store::RescheduleOutcome reschedule(const std::string& id, Date at);
    void restartScheduler();

    // ---- unsubscribing ------------------------------------------------------------------
    std::optional<UnsubscribeOptions> unsubscribeOptions(const ThreadSummary& thread);
    // Records the unsubscribe only when it was carried out (not for a page to open).
    UnsubscribeResult unsubscribe(const ThreadSummary& thread);
    bool isUnsubscribed(const std::string& address);

    // ---- for tools and tests -------------------------------------------------------------
    // Whether a scheduler task is running (it ends by itself when nothing waits).
    bool schedulerRunning() const;
    // Blocks until the one-off indexing (the search index an earlier version made, older
    // bodies, attachments) has ended, or was never started.
    void waitForFileIndex();

    // The texts of the errors raised here.
    static constexpr const char* notConnected = "This account is not connected.";
    static constexpr const char* accountRemoved = "The account this was to be sent from has been removed.";
    static constexpr const char* nothingToDeleteForever =
        "This conversation is not in the Trash on the server, so it can't be deleted forever.";
    static constexpr const char* unreadableMessage = "The saved message could not be read.";
    static constexpr const char* sendStoppedBySettings =
        "The message was not sent: the account's settings were changed while it was going out. Send it again.";
    static constexpr const char* sendStoppedByRemoval =
        "The message was not sent: its account was removed while it was going out.";

private:
    struct Task {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    std::vector<std::shared_ptr<AccountSession>> sessionList() const;
    // Creates sessions for the stored accounts that have none; returns the new ones.
    std::vector<std::shared_ptr<AccountSession>> createMissingSessions();
    // With mutex_ held: a session for the account, paced by the account's own pacer.
    std::shared_ptr<AccountSession> makeSessionLocked(const Account& account);
    void wake(const std::string& accountID) const;
    std::optional<Account> storedAccount(const std::string& accountID) const;

    void indexOlderBodies();
    std::string download(const MessageSummary& message);

    void runScheduler(std::stop_token stop);
    // False when the entry was put back for a later retry.
    bool deliver(const ScheduledMessage& entry);
    void failDelivery(const ScheduledMessage& entry, const std::string& text);
    void recordFollowUp(const std::string& accountID, const OutgoingMessage& message, std::int64_t remindDays);

    const std::shared_ptr<Store> store_;
    const double undoWindow_;
    const Keychain keychain_;
    const std::shared_ptr<Clock> clock_;
    const SessionOptions sessionOptions_;
    const std::shared_ptr<const UnsubscribePoster> poster_;

    std::mutex accountsMutex_;  // serialises add, update and remove

    mutable std::mutex mutex_;  // guards everything below
    std::map<std::string, std::shared_ptr<AccountSession>> sessions_;
    // Each account's connection pacing, kept across its sessions until it is removed.
    std::map<std::string, std::shared_ptr<ConnectPacer>> pacers_;
    bool heldInterrupted_ = false;
    bool stagedTidied_ = false;
    Task scheduler_;
    std::vector<Task> retiredSchedulers_;  // cancelled, possibly finishing a delivery
    bool fileIndexStarted_ = false;
    std::jthread fileIndexTask_;  // started once, never cancelled by stop()
};

}  // namespace nimbra

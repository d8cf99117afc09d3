#pragma once
// One mail account's live connection to its server: the background sync loop, IMAP push,
// the older-mail download, and the interactive connection that serves the reader and
// sending.
//
// Thread-safe. A private mutex guards the session's state and is held only while touching
// it, never across network I/O, sleeps or calls into the store. Each long-running task is a
// std::jthread with a stop token; every wait goes through the injected Clock. stop() closes
// every connection from the calling thread, so a blocked read or an IDLE ends at once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "accounts/Keychain.h"
#include "imap/IMAPRecords.h"
#include "model/Account.h"
#include "model/Folder.h"
#include "model/Message.h"
#include "model/Outbox.h"
#include "model/PendingOp.h"
#include "net/Credential.h"
#include "platform/Clock.h"
#include "smtp/SMTPClient.h"
#include "store/Store.h"
#include "sync/AsyncLock.h"
#include "sync/AuthGate.h"
#include "sync/BackfillCounts.h"
#include "sync/ConnectPacer.h"
#include "sync/FolderMark.h"
#include "sync/HeaderNarrowing.h"
#include "sync/OnceSignal.h"
#include "sync/RefusedFolders.h"
#include "sync/RenumberWatch.h"
#include "sync/StoragePause.h"
#include "sync/SyncState.h"
#include "sync/WakeSignal.h"

namespace nimbra {

class IMAPConnection;
class OAuth;
struct OutgoingMessage;

struct SessionOptions {
    // A further certificate authority to trust for IMAP and SMTP (tests use their own CA).
    std::string extraCAFile;
    // Multiplies every IMAP protocol time-out; tests shorten the waits with it.
    double timeoutScale = 1;
    // Seconds one IDLE lasts before it is ended and sent again: servers may drop a client
    // that idles for 30 minutes without a word.
    double idlePeriod = 1500;
    // Shared OAuth for accounts that sign in with a token; one is made for the session
    // when empty.
    std::shared_ptr<OAuth> oauth;
    // Spaces out the account's connection attempts after failures; the service keeps one
    // per account for every session the account gets. One is made for the session when empty.
    std::shared_ptr<ConnectPacer> pacer;
    // How a knock reaches the server's port (the host's name looked up, then a bare TCP
    // connect); whether the port took it. Tests stand in a name lookup that never ends.
    std::function<bool(const std::string& host, int port)> knock;
};

// What a send did once the outgoing server accepted the message. The send itself counts as
// done: a Sent copy that could not be kept is reported here and never causes a resend.
struct SendOutcome {
    std::optional<std::string> sentCopyError;

    static constexpr const char* noSentFolder =
        "The message was sent, but no copy was kept: the server has no Sent folder for this account.";

    friend bool operator==(const SendOutcome&, const SendOutcome&) = default;
};

// What a search on the server found: the store's rows of the matching messages (headers
// fetched and stored where the store lacked them), and whether every folder that needed it
// could be searched in full.
struct ServerHits {
    std::vector<std::int64_t> messageIDs;
    bool complete = true;

    friend bool operator==(const ServerHits&, const ServerHits&) = default;
};

// How a session makes one of its connections.
struct ConnectAs {
    bool asked = false;   // the user asked for this attempt: it passes the sign-in gate
    bool counted = true;  // a failure to connect counts against the account
};

class AccountSession {
public:
    AccountSession(Account account, std::shared_ptr<Store> store, Keychain keychain,
                   std::shared_ptr<Clock> clock = Clock::system(), SessionOptions options = {});
    // Stops the session when it still runs.
    ~AccountSession();
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

    const Account& account() const { return account_; }
    SyncState state() const;
    // Progress of the older-mail download; none when no download is in progress.
    std::optional<BackfillProgress> backfill() const;

    // ---- lifecycle ------------------------------------------------------------------------
    // Starts the sync loop, push and the interactive warm-up, once. A stopped session is
    // not started again.
    void start();
    // Ends every task and closes every connection; returns once all tasks have ended.
    // `sendsStoppedBecause`: the sentence a send cut short by this stop fails with (the
    // account changed or went); without one such a send fails as a closed connection, which
    // a scheduled message waits out and tries again.
    void stop(std::optional<std::string> sendsStoppedBecause = std::nullopt);
    // Wakes the sync loop now, or makes its next wait return at once.
    void kick();
    // The user checks for mail: the loop wakes, its next cycle lists the folders again
    // (new server folders appear at once, not at the next periodic listing), signs in
    // once even with a password the server refused before, and tries the Sent copies
    // given up earlier again.
    void checkNow();
    // The system reports the network back: a session that is offline, or still in an
    // attempt begun while it was, tries again now.
    void networkAvailable();
    // Drops the push and background connections and the older-mail download, forgets a
    // refused sign-in, and kicks. Call after the user signed in again.
    void reconnect();
    // The user opened this folder: it is synced in the next cycles (which starts now).
    void watch(std::int64_t folderID);

    // ---- older mail ---------------------------------------------------------------------
    bool olderMailPending() const;
    void startDownloadingOlderMail();
    void stopDownloadingOlderMail();

    // ---- the interactive connection -------------------------------------------------------
    // Opens the interactive connection ahead of need, the inbox selected; never fails.
    void warmInteractiveConnection();
    // The raw source of one message: its raw file, or downloaded, stored and indexed. A
    // request for a message whose download is under way waits for that download and shares
    // its outcome. Only under the UIDVALIDITY the message's UID was read under: when the
    // server numbers its folder anew, the folder is synced first and nothing is fetched by
    // that UID. Throws MailError (commandFailed "Folder not found."; unavailable "This
    // message is no longer on the server." or, while its folder waits to be read again,
    // MailboxRenumbered's sentence), the connection's errors, or the store's.
    std::string fetchBody(const MessageSummary& message);
    // Builds and submits the message over SMTP, then keeps a Sent copy for the server
    // (unless the provider files one itself); an account without a Sent folder gets the
    // outcome's sentCopyError. Throws when the message was not sent, or MailError
    // outcomeUnknown when the server had all of it and its answer was lost (a stop while
    // waiting for it included): such a message must not be sent again on its own.
    // `progress` hears the same moments after this session's own record of them.
    SendOutcome send(const OutgoingMessage& message, const SMTPClient::Progress& progress = {});

    // ---- search beyond the local index ---------------------------------------------------
    // The folders whose mail local search cannot all see yet: older headers or bodies still
    // to download (or headers not known to be complete since the session started).
    std::vector<Folder> searchGaps() const;
    // No gaps, and the folders are known (a session that has listed none knows nothing).
    bool searchIsComplete() const;
    // The search text as UID SEARCH in each of those folders (every word, in the field it
    // names) on the interactive connection, under the stored UIDVALIDITY; hits the store
    // lacks are fetched and stored. Never throws: a folder that could not be searched, or
    // more hits than are taken, make the result incomplete.
    ServerHits searchServer(const std::string& text);

    // ---- undo against the replay ------------------------------------------------------------
    // Takes back a queued group while no operation of this account is being carried out:
    // false when the group is gone (already done, or being done as this was called).
    bool undo(const std::string& group);
    // Holds this account's replay between two operations (for an undo spanning accounts:
    // hold every session, then call Store::undo).
    std::unique_lock<std::mutex> holdReplay();

    // ---- for tools and tests --------------------------------------------------------------
    // Completed sync cycles since start.
    std::uint64_t completedCycles() const;
    bool olderMailRunning() const;
    bool pushActive() const;
    // The sync loop waits for its timer or a kick with none pending: no attempt runs until
    // one of them comes.
    bool loopWaiting() const;
    // The sentence for the last queued operation that could not be carried out and was
    // given up.
    std::optional<std::string> lastOperationError() const;
    // Requests for a body that now wait for a download another request started.
    std::size_t sharedBodyWaits() const;

    // Roles and shown names for a server listing, in server order (pure).
    static std::vector<Store::ListedMailbox> assignRoles(const std::vector<IMAPMailbox>& mailboxes,
                                                         const IMAPNamespace& personal = {});

private:
    using ConnectionPtr = std::shared_ptr<IMAPConnection>;

    // Spine
    void setState(const SyncState& state);
    void postStatus() const;
    void reportSlowCycle();
    Credential credential();
    // Connected and signed in. With `slot`, the connection is kept there from before it
    // connects, so a stop can close it while it is still signing in.
    ConnectionPtr openConnection(ConnectionPtr AccountSession::*slot = nullptr, ConnectAs as = {});
    // With interactiveLock_ held: the kept interactive connection, signed in anew when there is none.
    ConnectionPtr interactiveConnection();
    // Downloads, stores and indexes one message's raw source on the interactive connection.
    std::string downloadBody(const MessageSummary& message);
    // A connection made but not yet signed in, with its place among the account's
    // attempts (the pacer counts it as failed when it is closed before it signs in).
    struct Unsigned {
        ConnectionPtr connection;
        ConnectPacer::Attempt attempt;
    };
    // The two halves of openConnection: connected and encrypted with nothing sent that
    // proves who we are (throws at once when the pacer holds the attempt back); then signed
    // in with the credential of that fingerprint (closed on failure).
    Unsigned connectUnsigned(ConnectionPtr AccountSession::*slot = nullptr, ConnectAs as = {});
    void signIn(Unsigned& made, const std::string& fingerprint, bool asked = false);
    // Signs in the older-mail connection while the first cycle runs, so the download that
    // follows the inbox starts fetching at once: the given one, already connected, or a
    // new one when that holds none; never fails.
    void warmOlderMailConnection(Unsigned connected);
    ConnectionPtr newConnection() const;
    std::string credentialFingerprint() const;
    void closeAndClear(ConnectionPtr& slot);
    // Closes the kept connections nothing uses now (the interactive one, an older-mail one
    // signed in ahead) that the server has ended: a server that went away once leaves none
    // of them half-open for the rest of the session.
    void dropHungUpConnections();
    bool isStopped() const;

    // Loop and cycle
    void runLoop(std::stop_token stop);
    void cycle(std::stop_token stop, bool asked);
    void prefetchRecentBodies(std::stop_token stop);
    ConnectionPtr backgroundConnection(bool asked = false);
    double nextSleep(std::optional<double> opDelay);
    // The loop's last cycle failed, and none has completed since.
    bool loopFailing() const;
    bool waitForSignInChance(std::stop_token stop);
    bool waitForConnectChance(std::stop_token stop);

    // Folders
    void listFolders(IMAPConnection& connection);
    // The server's personal namespace (NAMESPACE, else read from the listing); kept for
    // the folders the session creates.
    IMAPNamespace learnPersonalNamespace(IMAPConnection& connection, const std::vector<IMAPMailbox>& listing);
    // The folder that receives a move to `role`: the account's folder of that role; for
    // archive the all-mail folder next; for archive and trash one made when there is none.
    // Without a folder, `refusal` holds the server's refusal to make one, when it refused.
    struct Destination {
        std::optional<Folder> folder;
        std::optional<std::string> refusal;
    };
    Destination destinationFolder(IMAPConnection& connection, FolderRole role);
    // Creates a top-level personal folder (one the server has already will do) and returns
    // the folder listing that holds it; none when the server refused, now or (for the same
    // folder list) in the past day: the refusal is then remembered in refusedFolders_.
    std::optional<std::vector<IMAPMailbox>> createPersonalFolder(IMAPConnection& connection, std::string_view name,
                                                                 const IMAPNamespace& personal,
                                                                 const std::vector<std::string>& folderPaths);

    // Where a send files its copy: the account's Sent folder, its folder list read first
    // when none is known; without one, the sentence that says why no copy is kept.
    struct SentFolder {
        std::optional<Folder> folder;
        std::optional<std::string> missing;
    };
    SentFolder sentFolder();
    // Throws the sentence of the stop that cut a submission short, when it gave one.
    void throwIfSendStopped() const;

    // Header sync, bodies, replay
    // False when the folder was left alone this time: the server named no UIDVALIDITY, or
    // announced another one during the pass.
    bool syncHeaders(IMAPConnection& connection, std::int64_t folderID, std::stop_token stop);
    bool headerPass(IMAPConnection& connection, std::int64_t folderID, std::stop_token stop);
    // Stores the fetched records that carry a UID and a header (no new-mail notice).
    void storeArrivedHeaders(const Folder& folder, std::vector<IMAPFetched>& results);
    // A header fetch of `asked` failed after `arrived` came whole: narrows the suspects
    // down and counts the failure against the lowest of them.
    void blameHeaders(const Folder& folder, HeaderNarrowing& narrowing, const std::vector<std::uint32_t>& asked,
                      const std::set<std::uint32_t>& arrived, const std::exception_ptr& failure);
    // After a first sync: operations queued before the folder was renumbered are pointed
    // at the new UIDs of their messages and replayed.
    void placeWaitingOperations(IMAPConnection& connection, const Folder& folder, std::uint32_t uidValidity,
                                std::stop_token stop);
    // Points the folder's waiting operations at their messages' new UIDs (Store::retargetOps)
    // and tells the user of every message one lost; how many operations waited.
    std::int64_t retargetWaitingOperations(std::int64_t folderID, std::uint32_t uidValidity);
    void announceNewMail(std::vector<MessageSummary> inserted);
    // Under an unchanged UIDVALIDITY: whether the server gives the folder's UIDs again (its
    // UIDNEXT at or below a stored UID, and a stored UID now naming another message).
    bool uidsGivenAgain(IMAPConnection& connection, const Folder& folder, const IMAPSelectInfo& info);
    // Whether the flag window shows stored UIDs naming other messages: the highest stored
    // ones it holds came with other sizes, or, where it holds none of them, the highest
    // stored UIDs name other messages.
    bool windowNamesOtherMessages(IMAPConnection& connection, const Folder& folder,
                                  const std::vector<IMAPFetched>& window, const IMAPSelectInfo& info);
    // Whether the server's records name another message by one of these stored UIDs.
    bool storedNamesOtherMessages(const Folder& folder, const std::vector<std::uint32_t>& uids,
                                  const std::vector<IMAPFetched>& server);
    // The server numbers the folder anew: its rows go and the pass goes on as a first sync
    // (the folder's watermarks cleared); false when it is renumbered at every look and left
    // alone.
    bool startOver(Folder& folder);
    // A UID of the folder was found naming another message (its body, a queued operation's
    // message): the folder is read again as renumbered at its next sync, which comes soon.
    void numberingDoubted(const Folder& folder);
    // Whether a doubt was raised under the numbering the store holds the folder under; the
    // doubt is taken either way.
    bool takeDoubt(const Folder& folder);
    // Turns on QRESYNC where offered, so the server names the messages it expunged.
    void enableChangeTracking(IMAPConnection& connection);
    // Takes over what changed below the folder's flag window since the last pass: true
    // when the server named every flag change (CONDSTORE), so the pass's mod-sequence may
    // be recorded.
    bool followChangesBelowWindow(IMAPConnection& connection, const Folder& folder, const IMAPSelectInfo& info,
                                  std::uint32_t windowMin);
    void prefetchBodies(IMAPConnection& connection, std::int64_t folderID, std::int64_t budget,
                        std::stop_token stop);
    // One page of bodies: raw files already on disk are indexed, the others fetched in one
    // UID FETCH and stored. Nothing when the folder's UIDVALIDITY is no longer the stored
    // one. A failed fetch is rethrown once the bodies that came whole are stored.
    struct BodyPage {
        std::size_t asked = 0;              // bodies asked of the server
        std::size_t bytes = 0;              // bytes that came
        std::vector<std::int64_t> missing;  // rows asked for whose body did not come
    };
    std::optional<BodyPage> fetchBodyPage(IMAPConnection& connection, const Folder& folder,
                                          const std::vector<Store::BodyRequest>& page, std::stop_token stop);
    // Mail could not be written here: body downloads stop until there is room (a full
    // disk) or until the next cycle (any other write failure), and the state says why.
    void pauseDownloads(StoragePause pause);
    bool downloadsPaused() const;
    // At the start of a cycle: a pause that is over ends, another write failure is tried again.
    void resumeDownloadsWhenPossible();
    // What a completed cycle leaves the state at: idle, or paused while downloads are or
    // while a folder cannot be kept in sync.
    SyncState settledState() const;
    // Why a folder cannot be kept in sync, when one cannot (its server renumbers it at
    // every look).
    std::optional<std::string> unstableFolderSentence() const;
    void runOps(IMAPConnection& connection, std::stop_token stop);
    // The SELECT a replay made last, for the folder it made it for.
    struct ReplaySelection {
        std::int64_t folderID = 0;
        IMAPSelectInfo info;
    };
    void runOneOp(IMAPConnection& connection, const PendingOp& op, ReplaySelection& selection);
    // Whether every one of the UIDs may still name the message it named: below the
    // UIDNEXT the selection reported, or under a UIDNEXT the header sync found wrong.
    bool uidsStillGiven(const Folder& folder, const IMAPSelectInfo& selection,
                        const std::vector<std::uint32_t>& uids) const;
    // The folder is synced in the loop's next cycles, first after the inbox (as one the
    // user opened), without waking the loop.
    void syncSoon(std::int64_t folderID);
    void takeBackOp(const PendingOp& op, const std::string& reason);
    // Tells the user (lastOperationError and "NimbraOperationFailed") what was given up.
    void reportGivenUp(const PendingOp& op, const std::string& reason);
    // Tells the user that an operation queued before its folder was made anew lost a
    // message: none there is known to be the one it named.
    void reportLost(const PendingOp& op);
    void tellGivenUp(const std::string& sentence);

    // Push
    void runIdle(std::stop_token stop);

    // While the loop sleeps after an attempt nobody answered: knocks at the server's port
    // (a bare TCP connect, nothing sent) until one is taken, then wakes the loop.
    void knockUntilTaken(std::stop_token stop);
    // Whether the port took a knock; false too when stopped first.
    bool knock(std::stop_token stop);
    static bool knockAt(const std::string& host, int port);
    struct KnockAnswer;

    // Older mail
    void downloadOlderMail(std::uint64_t run, std::stop_token stop);
    // One pass over the folders with older mail, until none is left, the run is stale or stopped.
    void fetchOlderMail(std::uint64_t run, std::stop_token stop);
    // One batch of older headers: fetched on the download's connection, then stored while
    // the next batch is being fetched.
    struct OlderBatch {
        Folder folder;
        std::uint32_t uidValidity = 0;
        std::int64_t exists = 0;
        std::int64_t remaining = 0;
        std::uint32_t below = 0;  // every server UID below this and from newLowest was fetched
        std::uint32_t newLowest = 0;
        std::vector<IMAPFetched> headers;
        std::chrono::steady_clock::time_point started;
    };
    // The lowest UID of batches fetched but perhaps not stored yet, and the folder's edge
    // epoch they continue from.
    struct FetchedDown {
        std::uint32_t uid = 0;
        std::uint64_t epoch = 0;
    };
    // What may start the download. Bodies alone wait for the end of the loop's cycle: the
    // loop fetches the newest bodies itself, and a download started for them would open a
    // connection only to find nothing left.
    enum class OlderWork { headers, headersOrBodies };
    void startOlderMail(OlderWork work);
    // Nothing when the folder has no older mail left (it is then marked done).
    std::optional<OlderBatch> fetchOlderBatch(IMAPConnection& connection, std::int64_t folderID,
                                              std::map<std::int64_t, FetchedDown>& lowest);
    std::optional<OlderBatch> fetchOlderBatchSelected(IMAPConnection& connection, std::int64_t folderID,
                                                      std::map<std::int64_t, FetchedDown>& lowest);
    void storeOlderBatch(const OlderBatch& batch);
    // Marks the UIDs a finished move or delete took out of the folder, for storeOlderBatch.
    void noteRemoved(const Folder& folder, const std::vector<std::uint32_t>& uids);
    // Every other body, after the headers, newest first: the folders with messages still
    // without one, in the download's order (none when the disk is nearly full or downloads
    // are paused), and one page of them at a time. The list is made once per pass, not
    // once per page: an account may hold tens of thousands of folders.
    std::vector<std::int64_t> olderBodyFolders(const std::set<std::int64_t>& passedOver) const;
    // The bandwidth the download of older bodies may use: a token bucket on the session's
    // clock, a burst at once and then an average rate. spend() is false when a stop cut
    // its wait.
    struct BodyPace {
        std::optional<double> tokens;  // full until the first spend
        std::optional<Date> last;
        bool spend(Clock& clock, std::size_t bytes, std::stop_token stop);
    };
    enum class BodyStep {
        fetched,    // a page came: the folder may have more
        finished,   // the folder has no body left to fetch
        passedOver, // left for the rest of this run (its UIDVALIDITY changed, or the server
                    // sent none of the page's bodies)
        paused,     // mail cannot be written here: the pass ends
    };
    BodyStep fetchOlderBodies(IMAPConnection& connection, std::int64_t folderID, BodyPace& pace, std::stop_token stop);
    void updateBackfill();
    // The folders with older headers still to come that are not known to wait for their
    // first sync, in the download's order.
    struct OlderCandidate {
        int rank = 0;
        std::int64_t folderID = 0;
    };
    std::vector<OlderCandidate> olderMailCandidates() const;
    // A first sync recorded the folder's lower edge: the download may serve it.
    void olderMailFolderReady(std::int64_t folderID, FolderRole role);
    // The folders the older-mail download serves, in its order; mutex_ held.
    std::vector<Folder> olderMailFoldersLocked() const;

    const Account account_;
    const std::shared_ptr<Store> store_;
    const Keychain keychain_;
    const std::shared_ptr<Clock> clock_;
    const SessionOptions options_;
    const Date started_;
    const std::shared_ptr<OAuth> oauth_;  // for accounts that sign in with a token
    const std::shared_ptr<ConnectPacer> pacer_;

    WakeSignal wake_;
    // Ends the push task's pause between attempts early: the server was reached again.
    WakeSignal pushWake_;
    // A kick the loop has not yet acted on; a pending kick cuts the body prefetch short.
    std::atomic<bool> kickPending_{false};
    // The user asked for a sync the loop has not yet started.
    std::atomic<bool> userAsked_{false};
    // The thread the sync loop runs on, so a sign-in can tell the loop's own attempt from
    // another task's.
    std::atomic<std::thread::id> loopThread_{};
    AuthGate authGate_;
    RefusedFolders refusedFolders_;
    // Open once the sync loop's first sign-in has ended either way. The other connections
    // wait for it: they then send a credential the server has just accepted, or none at
    // all once it refused one, and they leave the server to the first cycle meanwhile.
    OnceSignal firstSignIn_;
    AsyncLock interactiveLock_;
    std::mutex replayMutex_;  // held while one queued operation is carried out
    // Held while a page of bodies is chosen, fetched and stored, so the loop's prefetch and
    // the older-mail download never fetch the same body at once.
    std::mutex bodyPageMutex_;
    // Messages whose batch of bodies timed out, to be fetched alone (guarded by bodyPageMutex_).
    std::set<std::int64_t> bodySuspects_;
    // Held while a finished move or delete takes its rows away and while an older-mail
    // batch is stored, so a batch fetched before the server removed them cannot bring them
    // back. Taken before mutex_ when both are needed.
    std::mutex removalMutex_;
    struct RemovedUIDs {
        std::uint32_t uidValidity = 0;
        std::set<std::uint32_t> uids;
    };
    // What moves and deletes removed from each folder during the running older-mail
    // download (guarded by removalMutex_; emptied when a download starts).
    std::map<std::int64_t, RemovedUIDs> removedDuringOlderMail_;

    mutable std::mutex mutex_;  // guards everything below
    bool startedTasks_ = false;
    bool stopped_ = false;
    ConnectionPtr background_;
    ConnectionPtr interactive_;
    // The bodies being downloaded for a request, by message row, and how many further
    // requests wait for them.
    std::map<std::int64_t, std::shared_future<std::string>> bodyDownloads_;
    std::size_t bodyDownloadWaits_ = 0;
    ConnectionPtr pushConnection_;
    ConnectionPtr olderMailConnection_;
    std::vector<Folder> folders_;
    std::optional<Date> lastFolderList_;
    std::optional<IMAPNamespace> personal_;  // learned at the last listing
    bool pushActive_ = false;
    SyncState state_ = SyncState::idle();
    std::optional<StoragePause> storagePause_;
    std::optional<BackfillProgress> backfill_;
    std::map<std::int64_t, FolderMark> marks_;
    std::map<std::int64_t, Date> lastFullCheck_;
    std::map<std::int64_t, std::uint32_t> sliceCursor_;  // where the next slice below the window ends
    std::map<std::int64_t, Date> watched_;
    BackfillCounts backfillCounts_;
    std::set<std::int64_t> backfillDone_;
    // Folders the older-mail download found not yet synced; left out until their first sync.
    std::set<std::int64_t> olderWaiting_;
    // The best rank of a folder that became ready during the download's pass.
    int olderReadyRank_ = 0;
    bool cycleRunning_ = false;
    // Cycles in a row that failed at a server that answered; a failure to reach the
    // server at all starts no back-off.
    int failedCycles_ = 0;
    // The last cycle could not reach the server: push reconnecting means it is back.
    bool waitingForNetwork_ = false;
    // What the server said as it closed push's connection (a BYE at shutdown), until the
    // server is reached again or a failed cycle has shown it: it explains the attempt
    // after it better than a refused connection.
    std::optional<std::string> pushFarewell_;
    std::uint64_t completedCycles_ = 0;
    std::uint64_t olderMailRun_ = 0;
    // Counts the first syncs that set a folder's lower edge anew: older batches fetched
    // below an earlier edge no longer continue from it.
    std::map<std::int64_t, std::uint64_t> olderEdgeEpoch_;
    bool olderMailActive_ = false;
    bool olderMailLookAgain_ = false;  // a start was asked for while the download ran
    std::shared_future<void> olderMailWarm_;  // ready once the warm-up has finished
    std::optional<std::string> lastOperationError_;
    // The knock under way, which nobody joins: the next one waits for its answer rather
    // than start another beside it.
    std::shared_ptr<KnockAnswer> knockInFlight_;
    // Every connection the session made, so stop() can close even one still signing in.
    std::vector<std::weak_ptr<IMAPConnection>> connections_;
    // Requested by stop(): a submission under way closes its connection.
    std::stop_source sends_;
    std::optional<std::string> sendsStoppedBecause_;  // set by stop(), guarded by mutex_

    // Folders a UID was found naming another message in, each with the UIDVALIDITY the
    // store held it under then (guarded by mutex_).
    std::map<std::int64_t, std::uint32_t> doubtedNumbering_;

    // Folders the current cycle left alone, whose selection on the background connection
    // vouches for no UID; touched only by the loop's thread.
    std::set<std::int64_t> unverifiedFolders_;
    // Per folder, the search for a message whose header fetch keeps failing; touched only
    // by the loop's thread.
    std::map<std::int64_t, HeaderNarrowing> headerNarrowing_;
    // Folders the server renumbers at every look; touched only by the loop's thread.
    RenumberWatch renumberWatch_;
    // Per folder, a UIDNEXT at or below a stored UID found to leave every stored UID naming
    // its message (a server that reports a wrong UIDNEXT): not checked again until one of
    // these changes. Touched only by the loop's thread.
    struct NumberingSeen {
        std::uint32_t uidValidity = 0;
        std::uint32_t uidNext = 0;
        std::uint32_t highestUID = 0;
        friend bool operator==(const NumberingSeen&, const NumberingSeen&) = default;
    };
    std::map<std::int64_t, NumberingSeen> numberingVouched_;

    // Tasks; touched only by start() and stop() (and older-mail start/stop under taskMutex_).
    std::mutex taskMutex_;
    std::jthread loopTask_;
    std::jthread idleTask_;
    std::jthread warmTask_;
    std::jthread olderMailTask_;
};

}  // namespace nimbra

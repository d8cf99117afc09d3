#pragma once
// All persistent mail state of the process: one SQLite database and a folder of raw
// message files beside it.
//
// Store is a thread-safe leaf: one mutex guards the one connection, every public method
// is one critical section, and nothing here calls out to another component. Input is
// parsed before the lock is taken; notifications are posted after it is released, and
// only for committed changes. Reads never throw (a database failure gives an empty
// result); writes throw DBError or the file system's error.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "imap/IMAPRecords.h"
#include "mime/Address.h"
#include "mime/Headers.h"
#include "model/Account.h"
#include "model/AnsweredInvite.h"
#include "model/AttachmentItem.h"
#include "model/Contact.h"
#include "model/Event.h"
#include "model/Folder.h"
#include "model/MailboxScope.h"
#include "model/Message.h"
#include "model/Note.h"
#include "model/Outbox.h"
#include "model/SavedDraft.h"
#include "model/PendingOp.h"
#include "model/Thread.h"
#include "model/Triage.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "store/Database.h"

namespace nimbra {

struct OutgoingMessage;

class Store {
public:
    // A message whose body the sync engine should fetch.
    struct BodyRequest {
        std::int64_t id = 0;  // message row id
        std::uint32_t uid = 0;
        std::optional<std::string> cachedPath;  // the copy's raw file, when a save left it without its index
        friend bool operator==(const BodyRequest&, const BodyRequest&) = default;
    };
    // One named attachment of a body.
    struct AttachmentFile {
        std::string name;
        std::string mime;
        std::int64_t size = 0;
        friend bool operator==(const AttachmentFile&, const AttachmentFile&) = default;
    };
    // What a body adds to the database.
    struct BodyIndex {
        std::string snippet;  // at most 220 characters
        std::string text;     // the first 20,000 characters of the body text
        bool hasAttachments = false;
        std::vector<AttachmentFile> files;
        friend bool operator==(const BodyIndex&, const BodyIndex&) = default;
    };
    // One mailbox of a server listing.
    struct ListedMailbox {
        std::string path;
        std::string name;
        FolderRole role = FolderRole::other;
        friend bool operator==(const ListedMailbox&, const ListedMailbox&) = default;
    };
    using UIDRange = UIDSpan;
    enum class RescheduleOutcome { rescheduled, beingSent, missing };

    // Opens or creates the store in `directory` (created 0700 when missing).
    explicit Store(std::filesystem::path directory, std::shared_ptr<Clock> clock = Clock::system());
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // $NIMBRA_DATA_DIR when set, else $XDG_DATA_HOME/Nimbra, else ~/.local/share/Nimbra.
    // Not created here.
    static std::filesystem::path defaultDirectory();

    const std::filesystem::path& directory() const { return directory_; }
    // Compiled statements kept by the connection; a fixed set of texts, so it stays flat.
    std::size_t cachedStatementCount();
    const std::filesystem::path& rawDirectory() const { return rawDirectory_; }

    // ---- accounts and folders -----------------------------------------------------------
    std::vector<Account> accounts();
    void save(const Account& account);
    // Removes the account with its mail, queued operations, triage, attachment index, raw
    // files, outbox entries and their files, follow-ups, invitations and cached summaries.
    void deleteAccount(const std::string& accountID);
    std::vector<Folder> folders(const std::string& accountID);
    std::optional<Folder> folder(std::int64_t id);
    std::optional<Folder> folder(const std::string& accountID, FolderRole role);
    // The folder of a stored copy of a message, read together with the copy; none when the
    // copy is no longer stored. Its UIDVALIDITY is the numbering the copy's UID belongs to.
    std::optional<Folder> folderOfStoredCopy(const MessageSummary& message);
    std::vector<Folder> syncFolders(const std::string& accountID, const std::vector<ListedMailbox>& mailboxes);
    // Changes whenever a folder is made, renamed, given another role or removed, and never
    // otherwise (a folder's sync state is no change here): a reader that lists folders
    // reads them again only when this differs from the value it read them under.
    std::uint64_t folderListStamp() const { return folderListStamp_.load(); }
    void updateFolder(std::int64_t id, std::uint32_t uidValidity, std::uint32_t highestUID, std::uint32_t lowestUID);
    void recordSync(std::int64_t folderID, std::uint32_t uidValidity, std::uint32_t highestUID, std::uint32_t lowestUID);
    // Older mail was stored from `lowestUID` up to just below `below`: the folder's range
    // is lowered to `lowestUID` when it begins at or below `below` under that UIDVALIDITY
    // (a range that begins higher would then claim UIDs nobody fetched).
    void extendDownward(std::int64_t folderID, std::uint32_t uidValidity, std::uint32_t below, std::uint32_t lowestUID);
    void recordModSeq(std::int64_t folderID, std::uint64_t modSeq);
    // After a UIDVALIDITY change: the folder's messages go and its watermarks start over.
    // Its queued operations (other than appends) keep the Message-ID and date of each
    // message they name and wait, left out of the due operations, to be pointed at the
    // new UIDs by retargetOps.
    void resetFolder(std::int64_t id);

    // ---- header ingestion -----------------------------------------------------------------
    // Stores the new messages of a fetched batch (one transaction); returns them by date.
    // A folder read with a UIDVALIDITY takes the batch only while the store still has it
    // under that one (it was not renumbered meanwhile); otherwise nothing is stored.
    std::vector<MessageSummary> insertHeaders(const Folder& folder, const std::vector<IMAPFetched>& items);
    // The same for bulk downloads that need no rows back: returns how many messages were new.
    std::size_t storeHeaders(const Folder& folder, const std::vector<IMAPFetched>& items);
    // Follows the server's flags for a UID range and deletes what the server lost, except
    // UIDs that queued operations still name.
    void reconcile(std::int64_t folderID, UIDRange range,
                   const std::map<std::uint32_t, std::vector<std::string>>& serverFlags);
    // Takes over the flags the server reported for some of the folder's messages (the
    // changes since a mod-sequence), leaving every other message as it is.
    void takeFlags(std::int64_t folderID, const std::map<std::uint32_t, std::vector<std::string>>& serverFlags);
    // Deletes the folder's messages in the ranges the server reported expunged, except
    // UIDs that queued operations still name.
    void forgetVanished(std::int64_t folderID, const std::vector<UIDRange>& vanished);
    std::set<std::uint32_t> knownUIDs(std::int64_t folderID, std::uint32_t from);
    // A header fetch of this one message failed (the server answers the others): counted,
    // with the error kept. After `maxFetchFailures` it is one of the folder's unservable
    // UIDs, left out of header fetches so the rest of the folder's mail still comes.
    // Returns how many times it has failed.
    std::int64_t recordHeaderFailure(std::int64_t folderID, std::uint32_t uid, const std::string& error);
    std::set<std::uint32_t> unservableUIDs(std::int64_t folderID);
    // The lowest and highest of the `count` newest stored UIDs below `below`; none when
    // nothing is stored below it.
    std::optional<UIDRange> sliceBelow(std::int64_t folderID, std::uint32_t below, std::int64_t count);
    static MailCategory classify(const MIMEHeaders& headers, const std::optional<Address>& from);
    // The message's Message-ID as the store keeps it (the first one given, trimmed); empty
    // when it has none.
    static std::string messageID(const MIMEHeaders& headers);

    // ---- raw files, bodies, attachment index ----------------------------------------------
    static BodyIndex indexInfo(std::string_view raw);
    // The raw file of one stored copy of a message (account, folder, UID). Copies of one
    // message whose bytes are the same are names of one file on disk.
    std::filesystem::path rawURL(const std::string& accountID, std::int64_t folderID, std::uint32_t uid) const;
    // Messages of the folder without a body, not above `maxSize` and not given up after
    // failures, newest first: among the `recent` newest messages, or in the whole folder
    // when `recent` is absent.
    std::vector<BodyRequest> messagesNeedingBody(std::int64_t folderID, std::int64_t limit, std::int64_t maxSize,
                                                 std::optional<std::int64_t> recent);
    void saveBody(std::int64_t messageRowID, std::string_view raw, std::optional<BodyIndex> info = std::nullopt);
    // A background fetch of the message's body failed: counted, with the error kept. After
    // `maxFetchFailures` the message is no longer offered by messagesNeedingBody, so one
    // message the server cannot deliver does not hold up the others.
    void recordBodyFailure(std::int64_t messageRowID, const std::string& error);
    // Failed fetches of one message's body or header after which it is left out.
    static constexpr std::int64_t maxFetchFailures = 3;
    // The account's folders with messages messagesNeedingBody would still offer when asked
    // for the whole folder: the folders whose bodies search cannot all see yet.
    std::set<std::int64_t> foldersNeedingBody(const std::string& accountID, std::int64_t maxSize);
    // The body's snippet, text and files in one transaction.
    void applyIndex(std::int64_t messageRowID, const BodyIndex& info);
    // The version of what a body gives the database (snippet, search text, files), raised
    // whenever a body would give other text: a body an earlier version indexed is indexed
    // again from its raw file.
    static constexpr std::int64_t bodyIndexVersion = 1;
    // Up to `limit` stored bodies an earlier version indexed, among the rows with ids below
    // `below` (the highest first).
    std::vector<MessageSummary> messagesIndexedBefore(std::int64_t below, std::int64_t limit);
    // The index of several bodies made again, in one transaction, with one change posted. A
    // body given none (its raw file is gone) keeps what it has and is not offered again.
    void reindexBodies(const std::vector<std::pair<std::int64_t, std::optional<BodyIndex>>>& bodies);
    // Bodies stored without their digest (by an earlier version) get it from their raw
    // files, and with it the copies they are of: up to `limit` of the rows below `below`,
    // the highest first. A body whose file is gone is fetched again. Returns the lowest row
    // id of the batch, where the next call goes on; none when no such body is left.
    std::optional<std::int64_t> digestStoredBodies(std::int64_t below, std::int64_t limit);
    std::vector<MessageSummary> messagesNeedingFileIndex(std::int64_t limit);
    void recordFiles(std::int64_t messageRowID, const std::vector<AttachmentFile>& files);
    std::vector<AttachmentItem> attachments(const std::string& matching,
                                            const std::optional<std::string>& accountID, std::int64_t limit);
    // The raw bytes of a stored copy; nothing when the copy is no longer stored (its row
    // gone) or its file cannot be read.
    std::optional<std::string> rawMessage(const MessageSummary& message);
    // Keeps a message being sent for its append to the Sent folder; returns the file's path.
    std::string stageOutgoing(std::string_view raw);
    // Removes a staged file whose message did not go; never throws.
    void removeStaged(const std::string& path);
    // Removes every staged file that no append names, queued or given up: its message never
    // reached the server, or the process ended before its operation was queued. Call
    // before anything of this run is staged.
    void removeUnqueuedStaged();
    // Once at a start, before anything of this run is staged: the copies of messages an
    // earlier run was sending when it ended become due (their messages may have gone), the
    // copies given up are queued again, and the staged files no append names are removed.
    void recoverSentCopies();

    // ---- messages, threads, search --------------------------------------------------------
    std::vector<MessageSummary> messages(const std::vector<std::int64_t>& ids);
    std::vector<MessageSummary> allCopies(const std::string& accountID, const std::string& threadKey);
    std::vector<MessageSummary> conversation(const std::string& accountID, const std::string& threadKey,
                                             bool includeDeleted = false);
    std::optional<ThreadSummary> thread(const std::string& accountID, const std::string& threadKey);
    std::vector<ThreadSummary> threads(const MailboxScope& scope, std::optional<MailCategory> category,
                                       std::int64_t limit);
    std::map<std::string, std::int64_t> unreadCounts();
    // Threads whose messages match the text, newest first; `alsoMessages` (rows a server's
    // search found) count as matching too.
    std::vector<ThreadSummary> search(const std::string& text, std::int64_t limit,
                                      const std::vector<std::int64_t>& alsoMessages = {});
    // The words of a search text and the field each is limited to ("from:", "to:",
    // "subject:"; empty for any), in order, without the double quotes FTS would read.
    struct SearchTerm {
        std::string field;  // "sender", "recipients", "subject" or empty
        std::string word;
        friend bool operator==(const SearchTerm&, const SearchTerm&) = default;
    };
    static std::vector<SearchTerm> searchTerms(std::string_view text);
    // The row ids of the folder's messages with these UIDs (those the store has).
    std::map<std::uint32_t, std::int64_t> messageRowIDs(std::int64_t folderID, const std::vector<std::uint32_t>& uids);
    // The full-text MATCH expression of a search text: quoted terms only.
    static std::string ftsQuery(std::string_view text);

    // ---- the search index after an upgrade (StoreSearchIndex.cpp) ----------------------
    // An index an earlier version made is not tokenized again while the store opens: it is
    // set aside whole, a new one takes every write, and the rows of the one set aside are
    // carried into the new one a batch at a time in the background. Searches read both
    // meanwhile, a row in the newer one counting over the same row in an older one.
    // Whether every row is in the current index (no index made earlier waits).
    bool searchIndexIsWhole() const { return searchIndexWhole_.load(); }
    // Carries up to `limit` rows of the newest index set aside into the current one, in one
    // transaction that also records how far it got, so that a quit loses at most that batch;
    // an index set aside with nothing left goes. True while rows remain; posts a change once
    // the index is whole.
    bool reindexSearch(std::int64_t limit);

    // ---- queued server operations ---------------------------------------------------------
    void setSeen(bool seen, const std::vector<MessageSummary>& messages);
    void setFlagged(bool flagged, const std::vector<MessageSummary>& messages);
    // Hides the messages and queues their move; returns the undo group.
    std::string move(const std::vector<MessageSummary>& messages, FolderRole to, double delay);
    // Hides the messages and queues their removal from the server for good; returns the
    // undo group.
    std::string expunge(const std::vector<MessageSummary>& messages, double delay);
    bool undo(const std::string& group);
    // Queues a Sent copy and returns its operation's id. A copy queued while its message is
    // still on its way (`awaitingSend`, just before the final dot) does not run until
    // settleSentCopy, or recoverSentCopies at the next start when this run ended not knowing
    // what became of the message.
    std::int64_t enqueueAppend(const std::string& accountID, std::int64_t folderID, const std::string& rawPath,
                               bool awaitingSend = false);
    // The message of a copy queued awaiting its send went, or may have (its answer was
    // lost): the copy is due. Otherwise the server refused it: the copy goes, with its file.
    void settleSentCopy(std::int64_t opID, bool messageMayHaveGone);
    // The due operations in queuing order; rows of a kind or target this build does not
    // know are left out and kept, and so are appends given up for now.
    std::vector<PendingOp> pendingOps(const std::string& accountID);
    std::optional<double> nextOpDelay(const std::string& accountID);
    // Recorded before the operation's command goes to the server (see PendingOp::started).
    void markOpStarted(std::int64_t opID);
    // Leaves the operation waiting until the given time, its attempts not counted.
    void holdOpUntil(std::int64_t opID, double time);
    void completeOp(const PendingOp& op);
    // Counts a failed attempt and tries again 30 s later; the fifth failure gives the
    // operation up (its messages are shown again). True when it was given up. A Sent
    // copy given up is kept, with its staged file, until requeueHeldAppends or a listing
    // that brings back the account's Sent folder queues it again.
    bool failOp(const PendingOp& op);
    static constexpr std::int64_t maxOpAttempts = 5;
    // Queues the given-up Sent copies of the account (of every account when none) again,
    // due now with no failure counted; returns how many. Never throws.
    std::int64_t requeueHeldAppends(const std::optional<std::string>& accountID = std::nullopt);
    // The Message-IDs that operations waiting for new UIDs name and that no stored message
    // of the folder carries: to be looked for on the server.
    std::vector<std::string> unplacedTargets(std::int64_t folderID);
    // The rows of the folder that may be messages its waiting operations name (the
    // Message-ID and size of one whose body's digest is known) but whose own digest is not
    // known yet: their bodies tell whether they are.
    std::vector<BodyRequest> bodiesToConfirmTargets(std::int64_t folderID);
    // What became of the operations that waited for new UIDs.
    struct Retargeted {
        std::int64_t waiting = 0;
        // Each that lost a message: its id, account, kind, folder and argument (no UIDs).
        std::vector<PendingOp> lost;
    };
    // Points the folder's waiting operations at the stored messages under the new
    // UIDVALIDITY whose bytes are theirs (the same digest), and applies them to those rows
    // again (hidden, read, starred). A message not found so (gone, never stored with its
    // body, or only looking like another) is left out; an operation none of whose messages
    // is found is dropped.
    Retargeted retargetOps(std::int64_t folderID, std::uint32_t uidValidity);

    // ---- snooze, triage, events ------------------------------------------------------------
    void snooze(const std::string& accountID, const std::string& threadKey, std::optional<Date> until);
    std::optional<Date> nextSnoozeDate();
    void setTriage(const std::string& accountID, const std::string& threadKey, const Triage& triage, Date latest);
    void setEvent(const std::string& accountID, const std::string& threadKey, const std::optional<MailEvent>& event);
    std::vector<UpcomingItem> upcoming(Date from, const std::optional<std::string>& accountID, std::int64_t limit);
    std::vector<UpcomingItem> upcoming(Date from, Date to, const std::optional<std::string>& accountID,
                                       std::int64_t limit);
    void markEventDone(const std::string& accountID, const std::string& threadKey);
    std::vector<ThreadSummary> threadsNeedingTriage(std::int64_t limit);

    // ---- senders ------------------------------------------------------------------------------
    std::vector<Contact> contacts(const std::string& matching, bool peopleOnly, std::int64_t limit);
    std::vector<ThreadSummary> threads(const std::string& from, std::int64_t limit);
    std::vector<SenderStat> inboxSenders(const std::optional<std::string>& accountID, std::int64_t limit);
    std::vector<MessageSummary> inboxMessages(const std::string& from, const std::optional<std::string>& accountID);
    std::vector<MessageSummary> unopenedOffers(std::int64_t olderThanDays, Date now);
    std::set<std::string> mutedSenders();
    void setMuted(bool muted, const std::string& sender);

    // ---- answered invitations and notes ------------------------------------------------------
    void save(const AnsweredInvite& invite);
    std::optional<std::string> inviteStatus(const std::string& accountID, const std::string& uid);
    std::vector<AnsweredInvite> invites(Date from, Date to);
    std::vector<Note> notes();
    void save(const Note& note);
    void deleteNote(const std::string& id);

    // ---- outbox ---------------------------------------------------------------------------------
    // Keeps the message for its time. `fromDraft` names the kept draft it was written in,
    // which leaves the store in the same transaction: no moment holds both, so a process
    // killed then can't leave the message to be sent once more from its draft.
    ScheduledMessage schedule(const OutgoingMessage& message, const std::string& accountID, Date at,
                              std::int64_t remindDays, const std::optional<std::string>& fromDraft = std::nullopt);
    std::vector<ScheduledMessage> scheduledMessages();
    std::vector<ScheduledMessage> dueScheduled(Date now);
    std::optional<Date> nextScheduledDate();
    std::optional<OutgoingMessage> scheduledContent(const std::string& id);
    // The sending claim: true for exactly one caller per waiting (or failed) entry.
    bool beginSending(const std::string& id);
    // The attempt ended: sent (the entry goes next), or failed with `error` (held).
    void endSending(const std::string& id, const std::optional<std::string>& error);
    // The attempt did not go out and the entry waits to be tried again; `retrying` says why
    // (none keeps what the entry said). Posts only when that changes what the entry says.
    void releaseSending(const std::string& id, const std::optional<std::string>& retrying);
    // Never touches an entry that is being sent.
    RescheduleOutcome reschedule(const std::string& id, Date at);
    void removeScheduled(const std::string& id);
    void holdInterruptedSends();

    // ---- drafts being written ----------------------------------------------------------------
    // Keeps a draft (replacing its earlier form); its attachments are replaced only when
    // `withAttachments` is true. Posts nothing: drafts are the application's own state.
    void saveDraft(const SavedDraft& draft, bool withAttachments);
    // Every kept draft with its attachments, the longest-kept first.
    std::vector<SavedDraft> savedDrafts();
    void deleteDraft(const std::string& id);
    // Notes how far the draft's send has gone; nothing when the draft is not kept.
    void markDraftSending(const std::string& id, SavedDraft::Sending sending);

    // ---- follow-up reminders and settings ---------------------------------------------------
    FollowUp addFollowUp(const std::string& accountID, const std::string& messageID, const std::string& subject,
                         const std::vector<Address>& to, Date sent, Date due);
    std::vector<FollowUp> followUps();
    void setFollowUp(const std::string& id, std::optional<Date> due, std::optional<bool> notified);
    void removeFollowUp(const std::string& id);
    std::optional<FollowUp> followUp(const std::string& accountID, const std::vector<std::string>& messageIDs);
    std::optional<std::string> threadKey(const std::string& accountID, const std::string& messageID);
    std::optional<std::string> setting(const std::string& key);
    void setSetting(const std::string& key, const std::optional<std::string>& value);

private:
    using Lock = std::lock_guard<std::mutex>;

    double now() const { return clock_->now().secondsSince1970; }
    static void postStoreChanged();
    static void postOutboxChanged();

    // Helpers that expect the lock to be held.
    std::vector<Account> accountsLocked();
    std::vector<Folder> foldersLocked(const std::string& accountID);
    std::vector<MessageSummary> messagesLocked(const std::vector<std::int64_t>& ids);
    // Inserts a fetched batch in one transaction; reads the new rows back when asked.
    std::pair<std::size_t, std::vector<MessageSummary>> ingestHeaders(const Folder& folder,
                                                                      const std::vector<IMAPFetched>& items,
                                                                      bool readBack);
    std::vector<MessageSummary> allCopiesLocked(const std::string& accountID, const std::string& threadKey);
    struct ThreadFilter;
    std::vector<ThreadSummary> threadsLocked(const MailboxScope& scope, std::optional<MailCategory> category,
                                             std::int64_t limit,
                                             const std::optional<std::pair<std::string, std::string>>& only);
    using ThreadKeys = std::vector<std::pair<std::string, std::string>>;
    std::optional<ThreadKeys> candidateThreadsLocked(const MailboxScope& scope, std::optional<MailCategory> category,
                                                     std::int64_t limit, double now);
    // A stored copy of a message: where its raw file is.
    struct StoredCopy {
        std::int64_t id = 0;
        std::string accountID;
        std::int64_t folderID = 0;
        std::uint32_t uid = 0;
    };
    // Reads the columns "id, account_id, folder_id, uid" (storedCopyColumns).
    static StoredCopy readStoredCopy(const DBRow& row);
    static constexpr const char* storedCopyColumns = "id, account_id, folder_id, uid";
    // Digests the raw files of rows that have a body but no digest yet (those still so when
    // the files are read). Takes the lock itself. True when what a list counts or a
    // conversation shows may change.
    enum class WithoutFile { keepBody, fetchAgain };
    bool digestFromFiles(const std::vector<StoredCopy>& rows, WithoutFile withoutFile);
    // Writes the digest of a row's stored body and settles which message the row is a copy
    // of; true when that may change what a list counts or a conversation shows.
    bool recordDigestLocked(std::int64_t messageRowID, const std::string& digest);
    // Removes the messages with their raw files and index rows.
    void deleteMessagesLocked(const std::string& condition, const DBValues& values);
    // Once per store: raw files under the former shared names become each copy's own file.
    void migrateRawFileNamesLocked();
    // Makes the search index where there is none, and once per tokenizer version sets an
    // index made by another tokenizer, or by another version of this one, aside for
    // reindexSearch under a new one; finds the indexes set aside before.
    void openSearchIndex();
    // A row still only in an index set aside is brought into the current one before a
    // write changes it there, so the write is not lost to the older row.
    void carrySearchRowLocked(std::int64_t messageRowID);
    // The part of a search's WHERE clause that matches the FTS expression (bound once per
    // index read) against the current index and every index set aside.
    std::string searchMatchLocked(const std::string& match, DBValues& values) const;
    std::vector<std::uint32_t> pendingUIDsLocked(std::int64_t folderID);
    void keepOpTargetsLocked(std::int64_t folderID);
    // Flags of the range's stored messages set to the server's, in one transaction; with
    // `deleteUnlisted` the messages the server did not list go. True when anything changed.
    bool followServerLocked(std::int64_t folderID, UIDRange range,
                            const std::map<std::uint32_t, std::vector<std::string>>& serverFlags, bool deleteUnlisted);
    void enqueueLocked(PendingOpKind kind, const std::vector<MessageSummary>& messages,
                       const std::string& argument, double delay, const std::string& group);
    std::string hideAndEnqueue(const std::vector<MessageSummary>& messages, PendingOpKind kind,
                               const std::string& argument, double delay);
    void setFlagColumn(const char* updateSQL, PendingOpKind on, PendingOpKind off, bool value,
                       bool MessageSummary::*field, const std::vector<MessageSummary>& messages);
    void applyIndexLocked(std::int64_t messageRowID, const BodyIndex& info);
    void writeIndexLocked(std::int64_t messageRowID, const BodyIndex& info);
    void setFilesLocked(std::int64_t messageRowID, const std::vector<AttachmentFile>& files);
    // Removes a kept draft and its files; inside a transaction.
    void deleteDraftLocked(const std::string& id);
    std::optional<std::string> settingLocked(const std::string& key);
    void writeSettingLocked(const std::string& key, const std::optional<std::string>& value);
    std::set<std::string> mutedSendersLocked();
    bool hasReplyLocked(const FollowUp& reminder);
    std::vector<MessageSummary> messagesInBatches(const std::vector<std::int64_t>& ids);

    const std::filesystem::path directory_;
    const std::filesystem::path rawDirectory_;
    const std::shared_ptr<Clock> clock_;
    std::mutex mutex_;
    std::unique_ptr<Database> db_;
    std::atomic<std::uint64_t> folderListStamp_{1};
    // Search indexes set aside after an upgrade, the newest first.
    std::vector<std::string> earlierSearchIndexes_;
    std::atomic<bool> searchIndexWhole_{true};
};

}  // namespace nimbra

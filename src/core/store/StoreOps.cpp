// The durable queue of server operations: local flag changes, undoable moves, appends,
// and what the replay reports back.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/Crypto.h"
#include "platform/Json.h"
#include "platform/Text.h"
#include "store/PrivateFiles.h"
#include "store/Store.h"
#include "store/StoreRows.h"

namespace nimbra {
namespace {

// Rows the replay may run. A kind or a move target this build does not know stays in
// the table untouched: reading it as some default could trash or expunge mail. Neither
// runs an operation that waits to learn the new UIDs of its messages, a Sent copy given up
// for now (it has every attempt counted), nor one whose message is still on its way.
const std::string& runnableOp() {
    // Built once, on the first call, so the returned reference stays valid. pendingOps and
    // nextOpDelay share the clause, which keeps the delay from being computed for an operation
    // that would not be handed out.
    static const std::string clause =
        "targets = '' AND awaiting_send = 0 AND attempts < " + std::to_string(Store::maxOpAttempts) +
        " AND (kind IN ('setSeen', 'setUnseen', 'setFlagged', 'setUnflagged', 'delete', 'append') OR "
        "(kind = 'move' AND argument IN ('inbox', 'sent', 'drafts', 'archive', 'all', 'trash', 'junk', 'other')))";
    return clause;
}

// These kinds hide their rows when queued. completeOp then deletes the rows, and failOp shows them
// again on giving up.
bool removesMessages(PendingOpKind kind) { return kind == PendingOpKind::move || kind == PendingOpKind::delete_; }

// What identifies a message across a change of UIDVALIDITY: the digest of its bytes, where
// its body was stored. Its Message-ID and size find the rows that may be it (its arrival
// date is kept too; operations kept by earlier versions have no size or digest). A
// Message-ID, size and arrival time alike are no proof: some senders give every mail the
// same Message-ID, and a scanner's pages may share all three.
struct Target {
    std::string messageID;
    double date = 0;
    std::int64_t size = 0;
    std::string digest;
};

// Each entry is an array of Message-ID, date, size and digest, in the order keepOpTargetsLocked
// writes. A shorter entry such as ["m1", 100.0] gets size 0, which matches any size in targetRows,
// and an empty digest, which retargetOps counts as lost.
std::vector<Target> decodeTargets(const std::string& text) {
    std::vector<Target> out;
    try {
        for (const json::Json& entry : json::Json::parse(text))
            out.push_back({entry.at(0).get<std::string>(), entry.at(1).get<double>(),
                           entry.size() > 2 ? entry.at(2).get<std::int64_t>() : 0,
                           entry.size() > 3 ? entry.at(3).get<std::string>() : std::string()});
    } catch (const json::Json::exception&) {
        // Unreadable: its messages cannot be found again, so the operation goes.
    }
    return out;
}

// The rows of a folder that may be the target's message: its Message-ID, and its size
// where that is known. Bound values: folder id, Message-ID, size, size.
constexpr const char* targetRows =
    "FROM messages WHERE folder_id = ? AND message_id = ? AND (? = 0 OR size = ?)";

// The row change an operation stands for, made again on the messages it now names.
const char* localEffect(PendingOpKind kind) {
    switch (kind) {
        case PendingOpKind::setSeen: return "UPDATE messages SET seen = 1 WHERE folder_id = ? AND uid = ?";
        case PendingOpKind::setUnseen: return "UPDATE messages SET seen = 0 WHERE folder_id = ? AND uid = ?";
        case PendingOpKind::setFlagged: return "UPDATE messages SET flagged = 1 WHERE folder_id = ? AND uid = ?";
        case PendingOpKind::setUnflagged: return "UPDATE messages SET flagged = 0 WHERE folder_id = ? AND uid = ?";
        case PendingOpKind::move:
        // The row is only hidden here; completeOp deletes it once the server has done its part.
        case PendingOpKind::delete_: return "UPDATE messages SET hidden = 1 WHERE folder_id = ? AND uid = ?";
        // An append names no stored message, so there is no row to change, and retargetOps skips
        // the null.
        case PendingOpKind::append: return nullptr;
    }
    return nullptr;
}

}  // namespace

// The caller holds mutex_ and runs this in the transaction that changes the rows. A UID has
// meaning only within its folder, so each folder gets its own operation: UIDs 5 and 7 in folder 1
// and UID 3 in folder 2 make two rows. Both carry the same group, so one undo reverts them
// together.
void Store::enqueueLocked(PendingOpKind kind, const std::vector<MessageSummary>& messages,
                          const std::string& argument, double delay, const std::string& group) {
    struct Group {
        std::string accountID;
        std::vector<std::uint32_t> uids;
    };
    std::map<std::int64_t, Group> byFolder;
    for (const MessageSummary& m : messages) {
        // A row gone meanwhile (its folder renumbered) names no message any more.
        bool stored = false;
        db_->each("SELECT 1 FROM messages WHERE id = ? AND folder_id = ? AND uid = ?", {m.id, m.folderID, m.uid},
                  [&](const DBRow&) { stored = true; });
        if (!stored) continue;
        Group& g = byFolder[m.folderID];
        // Taken from the first stored message, so the messages of one folder must belong to one
        // account.
        if (g.uids.empty()) g.accountID = m.accountID;
        g.uids.push_back(m.uid);
    }
    // One time for the whole group. Until it passes, pendingOps holds the operations back, which
    // leaves room for undo.
    const double notBefore = now() + delay;
    for (const auto& [folderID, g] : byFolder) {
        // The UIDs are kept with the folder's UIDVALIDITY of this moment, because they mean
        // nothing under another one. A folder without a row gives 0.
        db_->run("INSERT INTO ops (account_id, kind, folder_id, uids, argument, not_before, group_id, uid_validity) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, COALESCE((SELECT uid_validity FROM folders WHERE id = ?), 0))",
                 {g.accountID, rawValue(kind), folderID, storerows::joinUIDs(g.uids), argument,
                  DBValue::real(notBefore), group, folderID});
    }
}

// updateSQL must take the value first and the row id second. `field` picks the member that is
// compared with the wanted value, and `on` or `off` is the kind queued for it.
void Store::setFlagColumn(const char* updateSQL, PendingOpKind on, PendingOpKind off, bool value,
                          bool MessageSummary::*field, const std::vector<MessageSummary>& messages) {
    // The test uses the caller's summaries, not the stored rows. Messages that already show the
    // wanted value cause neither a write nor an operation, and if none is left there is no notice
    // either.
    std::vector<MessageSummary> changing;
    for (const MessageSummary& m : messages)
        if (m.*field != value) changing.push_back(m);
    if (changing.empty()) return;
    {
        Lock lock(mutex_);
        // Row and operation are committed together. Otherwise a flag could change here with
        // nothing queued to tell the server, or the reverse.
        db_->transaction([&] {
            for (const MessageSummary& m : changing) db_->run(updateSQL, {value ? 1 : 0, m.id});
            enqueueLocked(value ? on : off, changing, "", 0, "");
        });
    }
    // Posted after the block has released mutex_, so whatever the notice sets off does not run
    // under this lock.
    postStoreChanged();
}

void Store::setSeen(bool seen, const std::vector<MessageSummary>& messages) {
    setFlagColumn("UPDATE messages SET seen = ? WHERE id = ?", PendingOpKind::setSeen, PendingOpKind::setUnseen, seen,
                  &MessageSummary::seen, messages);
}

void Store::setFlagged(bool flagged, const std::vector<MessageSummary>& messages) {
    setFlagColumn("UPDATE messages SET flagged = ? WHERE id = ?", PendingOpKind::setFlagged,
                  PendingOpKind::setUnflagged, flagged, &MessageSummary::flagged, messages);
}

// Returns the group that undo takes. With no messages the group is still a fresh one, but no
// operation carries it, so undo returns false for it.
std::string Store::hideAndEnqueue(const std::vector<MessageSummary>& messages, PendingOpKind kind,
                                  const std::string& argument, double delay) {
    std::string group = uuid::make();
    if (messages.empty()) return group;
    {
        Lock lock(mutex_);
        db_->transaction([&] {
            // Hidden, not deleted: undo and failOp need the row to bring the message back.
            for (const MessageSummary& m : messages) db_->run("UPDATE messages SET hidden = 1 WHERE id = ?", {m.id});
            enqueueLocked(kind, messages, argument, delay, group);
        });
    }
    postStoreChanged();
    return group;
}

std::string Store::move(const std::vector<MessageSummary>& messages, FolderRole to, double delay) {
    // The role's raw value becomes the argument that runnableOp checks. A role whose value is not
    // in that list would hide its messages and wait in the queue without running, so a new role
    // must be added there too.
    return hideAndEnqueue(messages, PendingOpKind::move, rawValue(to), delay);
}

std::string Store::expunge(const std::vector<MessageSummary>& messages, double delay) {
    return hideAndEnqueue(messages, PendingOpKind::delete_, "", delay);
}

// Works only while the group's operations are still in the queue. Showing the rows and dropping
// the operations happen in one transaction, so a message cannot reappear while its move stays
// queued.
bool Store::undo(const std::string& group) {
    if (group.empty()) return false;  // the empty text means "no group", never every ungrouped op
    {
        Lock lock(mutex_);
        struct Row {
            std::int64_t folderID;
            std::vector<std::uint32_t> uids;
        };
        auto rows = db_->query("SELECT folder_id, uids FROM ops WHERE group_id = ?", {group}, [](const DBRow& row) {
            return Row{row.integer(0), storerows::decodeUIDs(row.text(1))};
        });
        // The operations have been completed or given up, or the group never had any; no row is
        // touched.
        if (rows.empty()) return false;
        db_->transaction([&] {
            for (const Row& r : rows)
                for (std::uint32_t uid : r.uids)
                    db_->run("UPDATE messages SET hidden = 0 WHERE folder_id = ? AND uid = ?", {r.folderID, uid});
            db_->run("DELETE FROM ops WHERE group_id = ?", {group});
        });
    }
    postStoreChanged();
    return true;
}

// The UID list is empty because the message is not in the folder yet; the argument holds the path
// of the staged file instead. With awaitingSend set, the operation does not run until
// settleSentCopy or recoverSentCopies clears the mark. The returned id is what settleSentCopy
// expects.
std::int64_t Store::enqueueAppend(const std::string& accountID, std::int64_t folderID, const std::string& rawPath,
                                  bool awaitingSend) {
    Lock lock(mutex_);
    db_->run("INSERT INTO ops (account_id, kind, folder_id, uids, argument, uid_validity, awaiting_send) "
             "VALUES (?, 'append', ?, '', ?, COALESCE((SELECT uid_validity FROM folders WHERE id = ?), 0), ?)",
             {accountID, folderID, rawPath, folderID, awaitingSend ? 1 : 0});
    // Read under the same lock as the INSERT, so another insert through this store cannot replace
    // the id in between.
    return db_->lastInsertRowID();
}

void Store::settleSentCopy(std::int64_t opID, bool messageMayHaveGone) {
    // In doubt the copy is kept: clearing the mark lets the queue store it. Only when the message
    // surely did not go are the operation and its staged file dropped.
    if (messageMayHaveGone) {
        Lock lock(mutex_);
        db_->run("UPDATE ops SET awaiting_send = 0 WHERE id = ?", {opID});
        return;
    }
    std::string staged;
    {
        Lock lock(mutex_);
        // The path has to be read before the DELETE takes it away. The test on kind matters
        // because the argument of a move is a folder role, not a file.
        db_->each("SELECT argument FROM ops WHERE id = ? AND kind = 'append'", {opID},
                  [&](const DBRow& row) { staged = row.text(0); });
        db_->run("DELETE FROM ops WHERE id = ?", {opID});
    }
    // The file goes after its row, so stopping in between leaves a file without an operation, not
    // an append without its file.
    if (!staged.empty()) privatefiles::removeInside(staged, rawDirectory_ / "outgoing");
}

void Store::recoverSentCopies() {
    try {
        // The lock lives only inside the try block, and so is released before requeueHeldAppends
        // takes it again.
        Lock lock(mutex_);
        db_->run("UPDATE ops SET awaiting_send = 0 WHERE kind = 'append' AND awaiting_send != 0");
    } catch (const DBError&) {
        // Left waiting, and kept from the tidying below: tried again at the next start.
    }
    removeUnqueuedStaged();
    requeueHeldAppends();
}

// Operations come back in id order, so those queued first are replayed first. Those whose
// not_before lies ahead are left out; nextOpDelay tells how long until the earliest one is due.
std::vector<PendingOp> Store::pendingOps(const std::string& accountID) {
    Lock lock(mutex_);
    try {
        return db_->query(std::string("SELECT id, account_id, kind, folder_id, uids, argument, attempts, started "
                                      "FROM ops WHERE account_id = ? AND not_before <= ? AND (") +
                              runnableOp() + ") ORDER BY id",
                          {accountID, DBValue::real(now())}, [](const DBRow& row) {
                              PendingOp op;
                              op.id = row.integer(0);
                              op.accountID = row.text(1);
                              // runnableOp has already limited the kinds by name, so the fallback
                              // applies only to a name in its list that the enum lacks.
                              op.kind = fromRawValue<PendingOpKind>(row.text(2)).value_or(PendingOpKind::setSeen);
                              op.folderID = row.integer(3);
                              op.uids = storerows::decodeUIDs(row.text(4));
                              op.argument = row.text(5);
                              op.attempts = row.integer(6);
                              // NULL reads as 0, meaning markOpStarted has not recorded a start
                              // for this operation.
                              op.startedAt = row.optionalReal(7).value_or(0);
                              return op;
                          });
    } catch (const DBError&) {
        return {};
    }
}

std::optional<double> Store::nextOpDelay(const std::string& accountID) {
    Lock lock(mutex_);
    try {
        auto rows = db_->query(std::string("SELECT MIN(not_before) FROM ops WHERE account_id = ? AND (") + runnableOp() + ")",
                               {accountID}, [](const DBRow& row) { return row.optionalReal(0); });
        // MIN over no rows still yields one row, holding NULL, so an empty queue shows up in the
        // second test, not the first.
        if (rows.empty() || !rows.front()) return std::nullopt;
        // With now at 100, a not_before of 130 gives 30; one of 90 gives 0, not -10, as the
        // operation is already due.
        return std::max(0.0, *rows.front() - now());
    } catch (const DBError&) {
        return std::nullopt;
    }
}

void Store::markOpStarted(std::int64_t opID) {
    Lock lock(mutex_);
    db_->run("UPDATE ops SET started = ? WHERE id = ?", {DBValue::real(now()), opID});
}

// Takes a point in time on the clock of now(), not a delay. Unlike failOp, it does not count an
// attempt.
void Store::holdOpUntil(std::int64_t opID, double time) {
    Lock lock(mutex_);
    db_->run("UPDATE ops SET not_before = ? WHERE id = ?", {DBValue::real(time), opID});
}

void Store::completeOp(const PendingOp& op) {
    {
        Lock lock(mutex_);
        db_->transaction([&] {
            // The hidden rows of a move or delete have served their purpose. They go in the same
            // transaction as the operation, so no hidden row is left without an operation that
            // could settle it. Flag changes keep their rows.
            if (removesMessages(op.kind))
                for (std::uint32_t uid : op.uids) deleteMessagesLocked("folder_id = ? AND uid = ?", {op.folderID, uid});
            db_->run("DELETE FROM ops WHERE id = ?", {op.id});
        });
    }
    // Only an append's argument is a path. The staged file is removed after the commit, because
    // until then the operation may still need it.
    if (op.kind == PendingOpKind::append && !op.argument.empty()) {
        privatefiles::removeInside(op.argument, rawDirectory_ / "outgoing");
    }
}

// Returns false when the operation will be tried again, and true when it is given up or, for an
// append, set aside.
bool Store::failOp(const PendingOp& op) {
    {
        Lock lock(mutex_);
        // op.attempts is the count from before this failure. If the limit were 5, a failure at 3
        // would be retried (4 < 5) and one at 4 would not (5 < 5 is false).
        if (op.attempts + 1 < maxOpAttempts) {
            // Puts the next try 30 seconds ahead, so that a failing operation is not handed out
            // again at once.
            db_->run("UPDATE ops SET attempts = attempts + 1, not_before = ? WHERE id = ?",
                     {DBValue::real(now() + 30), op.id});
            return false;
        }
        // A full count takes the append out of runnableOp until requeueHeldAppends resets it. No
        // message row changes, so no notice is posted.
        if (op.kind == PendingOpKind::append) {
            // The staged copy may be the only one of what the user sent: kept, with its
            // operation, until it is queued again.
            db_->run("UPDATE ops SET attempts = ? WHERE id = ?", {maxOpAttempts, op.id});
            return true;
        }
        db_->transaction([&] {
            // Only a move or delete hid its rows; giving up anything else must not show
            // rows that a move still waiting in the queue hides.
            if (removesMessages(op.kind))
                for (std::uint32_t uid : op.uids)
                    db_->run("UPDATE messages SET hidden = 0 WHERE folder_id = ? AND uid = ?", {op.folderID, uid});
            db_->run("DELETE FROM ops WHERE id = ?", {op.id});
        });
    }
    postStoreChanged();
    return true;
}

// Returns how many appends were put back, or 0 if the database failed. Without an account it
// covers all of them.
std::int64_t Store::requeueHeldAppends(const std::optional<std::string>& accountID) {
    Lock lock(mutex_);
    try {
        // The test is the exact opposite of the attempts limit in runnableOp, so it finds the
        // appends set aside there. A not_before of 0 makes them due immediately.
        const std::string held = "UPDATE ops SET attempts = 0, not_before = 0 WHERE kind = 'append' AND attempts >= ?";
        if (accountID) db_->run(held + " AND account_id = ?", {maxOpAttempts, *accountID});
        else db_->run(held, {maxOpAttempts});
        return db_->changes();
    } catch (const DBError&) {
        return 0;
    }
}

// The caller holds mutex_ and must call this while the folder's rows still carry the old UIDs,
// since the details are looked up by them. It swaps the UIDs for details that outlive renumbering,
// and non-empty targets keep the operation from running until retargetOps finds the messages.
void Store::keepOpTargetsLocked(std::int64_t folderID) {
    struct Row {
        std::int64_t id;
        std::vector<std::uint32_t> uids;
    };
    // Operations that already have targets are passed over. Their UID list is empty by now, so a
    // second pass would replace the saved details with "[]".
    auto rows = db_->query("SELECT id, uids FROM ops WHERE folder_id = ? AND kind != 'append' AND targets = ''", {folderID},
                           [](const DBRow& row) { return Row{row.integer(0), storerows::decodeUIDs(row.text(1))}; });
    for (const Row& r : rows) {
        json::Json targets = json::Json::array();
        for (std::uint32_t uid : r.uids)
            db_->each("SELECT message_id, date, size, IFNULL(raw_digest, '') FROM messages WHERE folder_id = ? AND uid = ?",
                      {folderID, uid}, [&](const DBRow& row) {
                          // decodeTargets reads these by position, so the order must stay. A body
                          // that was never stored gives an empty digest.
                          targets.push_back(json::Json::array({row.text(0), row.real(1), row.integer(2), row.text(3)}));
                      });
        // An operation whose messages left no trace waits too, and is dropped when nothing
        // is found for it.
        db_->run("UPDATE ops SET targets = ?, uids = '', uid_validity = 0 WHERE id = ?",
                 {targets.empty() ? std::string("[]") : targets.dump(), r.id});
    }
}

// Lists the Message-IDs that waiting operations name and the folder has no row for, each once. Any
// row with the same Message-ID takes it off the list; size and digest are not compared until
// later.
std::vector<std::string> Store::unplacedTargets(std::int64_t folderID) {
    Lock lock(mutex_);
    std::set<std::string> wanted;
    try {
        db_->each("SELECT targets FROM ops WHERE folder_id = ? AND targets != ''", {folderID}, [&](const DBRow& row) {
            for (const Target& t : decodeTargets(row.text(0)))
                if (!t.messageID.empty()) wanted.insert(t.messageID);
        });
        std::vector<std::string> out;
        for (const std::string& id : wanted) {
            bool stored = false;
            db_->each("SELECT 1 FROM messages WHERE folder_id = ? AND message_id = ? LIMIT 1", {folderID, id},
                      [&](const DBRow&) { stored = true; });
            if (!stored) out.push_back(id);
        }
        return out;
    } catch (const DBError&) {
        return {};
    }
}

// Finds rows that could be a waiting target by Message-ID and size but have no digest yet. Without
// their bodies, retargetOps has nothing to compare and would count the target as lost.
std::vector<Store::BodyRequest> Store::bodiesToConfirmTargets(std::int64_t folderID) {
    Lock lock(mutex_);
    std::vector<BodyRequest> out;
    try {
        const auto waiting = db_->query("SELECT targets FROM ops WHERE folder_id = ? AND targets != ''", {folderID},
                                        [](const DBRow& row) { return decodeTargets(row.text(0)); });
        // Row ids already requested. Two targets with the same Message-ID and size match the same
        // rows, and each body is wanted only once.
        std::set<std::int64_t> seen;
        for (const auto& targets : waiting)
            for (const Target& t : targets) {
                // If the target itself has no digest, fetching a body would prove nothing.
                if (t.messageID.empty() || t.digest.empty()) continue;
                // The size is bound twice: 0 means unknown and accepts any row, while 2048 accepts
                // only rows of that size.
                db_->each(std::string("SELECT id, uid ") + targetRows + " AND raw_digest IS NULL",
                          {folderID, t.messageID, t.size, t.size}, [&](const DBRow& candidate) {
                              if (seen.insert(candidate.integer(0)).second)
                                  out.push_back({candidate.integer(0), static_cast<std::uint32_t>(candidate.integer(1)),
                                                 std::nullopt});
                          });
            }
    } catch (const DBError&) {
        return {};
    }
    return out;
}

// Gives waiting operations the UIDs their messages now have. `waiting` counts the operations
// examined, and `lost` holds those with at least one message not found. An operation can be lost
// and still go on: if only one of its two messages turns up, as UID 12, it is reported and queued
// for 12 alone.
Store::Retargeted Store::retargetOps(std::int64_t folderID, std::uint32_t uidValidity) {
    Retargeted result;
    {
        Lock lock(mutex_);
        db_->transaction([&] {
            // Starts from nothing whenever this body runs, so results of an earlier run could not
            // pile up.
            result = {};
            struct Row {
                PendingOp op;
                std::vector<Target> targets;
            };
            auto rows = db_->query("SELECT id, account_id, kind, argument, targets FROM ops WHERE folder_id = ? AND targets != ''",
                                   {folderID}, [&](const DBRow& row) {
                                       PendingOp op;
                                       op.id = row.integer(0);
                                       op.accountID = row.text(1);
                                       op.kind = fromRawValue<PendingOpKind>(row.text(2)).value_or(PendingOpKind::setSeen);
                                       op.folderID = folderID;
                                       op.argument = row.text(3);
                                       return Row{std::move(op), decodeTargets(row.text(4))};
                                   });
            result.waiting = static_cast<std::int64_t>(rows.size());
            for (const Row& r : rows) {
                std::vector<std::uint32_t> uids;
                // With no targets the loop below never runs, so the loss has to be noted here.
                bool lost = r.targets.empty();
                for (const Target& t : r.targets) {
                    // The message itself: the same bytes. A message whose body was never
                    // stored cannot be told from one that only looks like it.
                    std::uint32_t uid = 0;
                    if (!t.messageID.empty() && !t.digest.empty())
                        db_->each(std::string("SELECT uid ") + targetRows + " AND raw_digest = ? ORDER BY uid",
                                  {folderID, t.messageID, t.size, t.size, t.digest}, [&](const DBRow& row) {
                                      const auto found = static_cast<std::uint32_t>(row.integer(0));
                                      // Takes the lowest matching UID that no earlier target of
                                      // this operation has claimed. With identical copies at UIDs
                                      // 4 and 9, the first target gets 4 and the second 9, instead
                                      // of both getting 4.
                                      if (uid == 0 && std::find(uids.begin(), uids.end(), found) == uids.end()) uid = found;
                                  });
                    if (uid != 0) uids.push_back(uid);
                    else lost = true;
                }
                if (lost) result.lost.push_back(r.op);
                if (uids.empty()) {
                    db_->run("DELETE FROM ops WHERE id = ?", {r.op.id});  // none of its messages is there
                    continue;
                }
                // Emptying targets is what makes the operation runnable again, so it happens in
                // the same statement that sets the new UIDs and the UIDVALIDITY they belong to.
                db_->run("UPDATE ops SET uids = ?, uid_validity = ?, targets = '' WHERE id = ?",
                         {storerows::joinUIDs(uids), uidValidity, r.op.id});
                // The rows now stored under the new UIDs need not carry the local change. Without
                // this, a message waiting to be moved could show up again in its old folder.
                if (const char* effect = localEffect(r.op.kind))
                    for (std::uint32_t uid : uids) db_->run(effect, {folderID, uid});
            }
        });
    }
    // Any waiting operation was either dropped or given new UIDs, so the notice goes out even when
    // every message was lost.
    if (result.waiting > 0) postStoreChanged();
    return result;
}

}  // namespace nimbra

// Reminders to chase a sent message; one disappears once someone else's reply is stored.
#include "platform/Crypto.h"
#include "platform/Text.h"
#include "store/Store.h"
#include "store/StoreRows.h"

namespace nimbra {
namespace {

// The order matters: readReminder picks these columns by position, 0 to 7, so both have to change
// together.
const char* const reminderColumns = "id, account_id, message_id, subject, to_json, sent, due, notified";

FollowUp readReminder(const DBRow& row) {
    FollowUp f;
    f.id = row.text(0);
    f.accountID = row.text(1);
    f.messageID = row.text(2);
    f.subject = row.text(3);
    // Reverses the encodeAddresses call by which addFollowUp filled to_json.
    f.to = storerows::decodeAddresses(row.text(4));
    f.sent = Date{row.real(5)};
    f.due = Date{row.real(6)};
    f.notified = row.boolean(7);
    return f;
}

}  // namespace

// Keeps one reminder per account and message: an earlier one is replaced, under a new id. The
// insert names no notified column, so the stored value is the table's default, while the returned
// copy says false. A database error passes to the caller before any change is announced.
FollowUp Store::addFollowUp(const std::string& accountID, const std::string& messageID, const std::string& subject,
                            const std::vector<Address>& to, Date sent, Date due) {
    FollowUp reminder{uuid::make(), accountID, messageID, subject, to, sent, due, false};
    std::string toJSON = storerows::encodeAddresses(to);
    {
        Lock lock(mutex_);
        // One transaction: a failed insert keeps the earlier reminder.
        db_->transaction([&] {
            db_->run("DELETE FROM followups WHERE account_id = ? AND message_id = ?", {accountID, messageID});
            db_->run("INSERT INTO followups (id, account_id, message_id, subject, to_json, sent, due) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?)",
                     {reminder.id, accountID, messageID, subject, toJSON, DBValue::real(sent.secondsSince1970),
                      DBValue::real(due.secondsSince1970)});
        });
    }
    // Posted after the inner block has released the lock, so a listener that reads the store does
    // not run under it.
    postOutboxChanged();
    return reminder;
}

// A reply is a message in the same account whose refs text contains the reminder's message ID and
// whose sender is not the account's own address. On a database error the answer is no, which keeps
// the reminder.
bool Store::hasReplyLocked(const FollowUp& reminder) {
    std::string own;
    for (const Account& a : accountsLocked())
        if (a.id == reminder.accountID) own = text::asciiLower(a.email);
    try {
        // refs holds all referenced IDs in one space-separated string, hence the search by
        // containment; the pattern is escaped because IDs may contain an underscore.
        return !db_->query("SELECT 1 FROM messages WHERE account_id = ? AND refs LIKE ? ESCAPE '\\' AND "
                           "lower(from_addr) != ? LIMIT 1",
                           {reminder.accountID, storerows::containsPattern(reminder.messageID), own},
                           [](const DBRow&) { return 1; })
                    .empty();
    } catch (const DBError&) {
        return false;
    }
}

// Reading also tidies up: each reminder that has been answered is deleted here and left out of the
// result. The full list is loaded first, so the deletes do not run inside an open query.
std::vector<FollowUp> Store::followUps() {
    Lock lock(mutex_);
    std::vector<FollowUp> all;
    try {
        all = db_->query(std::string("SELECT ") + reminderColumns + " FROM followups ORDER BY due", {}, readReminder);
    } catch (const DBError&) {
        return {};
    }
    std::vector<FollowUp> open;
    for (FollowUp& f : all) {
        if (hasReplyLocked(f)) {
            try {
                // If the delete fails, the reminder is still left out of this result, and the next
                // call finds the reply and tries again.
                db_->run("DELETE FROM followups WHERE id = ?", {f.id});
            } catch (const DBError&) {
            }
            continue;
        }
        open.push_back(std::move(f));
    }
    return open;
}

// An empty optional leaves its field alone. A new due date clears notified so that the reminder
// can fire again; as notified is written second, passing a date together with true ends with
// notified = 1.
void Store::setFollowUp(const std::string& id, std::optional<Date> due, std::optional<bool> notified) {
    {
        Lock lock(mutex_);
        if (due) db_->run("UPDATE followups SET due = ?, notified = 0 WHERE id = ?", {DBValue::real(due->secondsSince1970), id});
        if (notified) db_->run("UPDATE followups SET notified = ? WHERE id = ?", {*notified ? 1 : 0, id});
    }
    postOutboxChanged();
}

void Store::removeFollowUp(const std::string& id) {
    {
        Lock lock(mutex_);
        db_->run("DELETE FROM followups WHERE id = ?", {id});
    }
    postOutboxChanged();
}

// Returns the reminder due first among the given messages, typically those of one conversation. It
// makes no check for replies, so an answered reminder can still be returned until followUps has
// removed it.
std::optional<FollowUp> Store::followUp(const std::string& accountID, const std::vector<std::string>& messageIDs) {
    if (messageIDs.empty()) return std::nullopt;
    Lock lock(mutex_);
    try {
        auto rows = db_->query(std::string("SELECT ") + reminderColumns +
                                   " FROM followups WHERE account_id = ? AND message_id IN "
                                   "(SELECT value FROM json_each(?)) ORDER BY due LIMIT 1",
                               {accountID, storerows::jsonArray(messageIDs)}, readReminder);
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const DBError&) {
        return std::nullopt;
    }
}

// One message ID can be stored in several folders, so the first row found is taken. An unknown
// message and a database error both give nullopt.
std::optional<std::string> Store::threadKey(const std::string& accountID, const std::string& messageID) {
    Lock lock(mutex_);
    try {
        auto rows = db_->query("SELECT thread_key FROM messages WHERE account_id = ? AND message_id = ? LIMIT 1",
                               {accountID, messageID}, [](const DBRow& row) { return row.text(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const DBError&) {
        return std::nullopt;
    }
}

}  // namespace nimbra

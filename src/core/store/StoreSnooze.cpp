// Per-conversation state that does not come from the server: snooze times, the AI's
// triage verdicts and the dated events found in mail.
#include <algorithm>

#include "platform/Text.h"
#include "store/Store.h"

namespace nimbra {

// Sets the time on the thread's messages in inbox folders only; copies in other folders keep
// theirs. No date writes NULL, which ends the snooze. A DBError passes to the caller, and then no
// change is posted.
void Store::snooze(const std::string& accountID, const std::string& threadKey, std::optional<Date> until) {
    {
        Lock lock(mutex_);
        db_->run("UPDATE messages SET snoozed_until = ? WHERE account_id = ? AND thread_key = ? AND "
                 "folder_id IN (SELECT id FROM folders WHERE role = 'inbox')",
                 {until ? DBValue::real(until->secondsSince1970) : DBValue(nullptr), accountID, threadKey});
    }
    // Posted after the block has released the lock, so observers don't run while this method holds
    // the mutex.
    postStoreChanged();
}

// Finds the earliest snooze that ends strictly after now; one ending at this very moment is
// already due and not returned. A failed read looks the same as no snooze.
std::optional<Date> Store::nextSnoozeDate() {
    Lock lock(mutex_);
    try {
        auto rows = db_->query("SELECT MIN(snoozed_until) FROM messages WHERE snoozed_until > ?",
                               {DBValue::real(now())}, [](const DBRow& row) { return row.optionalReal(0); });
        // MIN over no rows still returns one row, holding NULL, so the value has to be tested as
        // well as the row count.
        if (rows.empty() || !rows.front()) return std::nullopt;
        return Date{*rows.front()};
    } catch (const DBError&) {
        return std::nullopt;
    }
}

// Updates the existing row in place instead of replacing it: a replaced row would lose its event
// columns, which setEvent fills, to their defaults.
void Store::setTriage(const std::string& accountID, const std::string& threadKey, const Triage& triage, Date latest) {
    {
        Lock lock(mutex_);
        db_->run("INSERT INTO triage (account_id, thread_key, label, reason, priority, latest, tags) VALUES (?, ?, ?, ?, ?, ?, ?)\n"
                 "ON CONFLICT(account_id, thread_key) DO UPDATE SET\n"
                 "    label = excluded.label, reason = excluded.reason, priority = excluded.priority,\n"
                 "    latest = excluded.latest, tags = excluded.tags",
                 {accountID, threadKey, rawValue(triage.label), triage.reason, triage.priority,
                  DBValue::real(latest.secondsSince1970), text::join(triage.tags, ",")});
    }
    postStoreChanged();
}

// Only updates, so it has no effect until setTriage has made the thread's row. Without an event it
// stores an empty kind and date 0, and upcoming() leaves out empty kinds.
void Store::setEvent(const std::string& accountID, const std::string& threadKey, const std::optional<MailEvent>& event) {
    std::string kind = event ? rawValue(event->kind) : "";
    double date = event ? event->date.secondsSince1970 : 0;
    {
        // SQLite evaluates the right-hand sides against the old row, so the CASE compares with the
        // stored kind and date although the same statement overwrites them. A done event stored at
        // 1000 stays done when found again at 1000.4 and opens again at 1001.
        Lock lock(mutex_);
        // The done mark survives a new extraction of the same event (same kind, a date
        // less than a second away); any other change makes the event open again.
        db_->run("UPDATE triage SET\n"
                 "    event_done = CASE WHEN event_kind = ? AND ABS(event_date - ?) < 1 THEN event_done ELSE 0 END,\n"
                 "    event_kind = ?, event_date = ?, event_title = ?, event_amount = ?, event_time = ?\n"
                 "WHERE account_id = ? AND thread_key = ?",
                 {kind, DBValue::real(date), kind, DBValue::real(date), event ? event->title : "",
                  event ? event->amount : "", event && event->hasTime ? 1 : 0, accountID, threadKey});
    }
    postStoreChanged();
}

std::vector<UpcomingItem> Store::upcoming(Date from, const std::optional<std::string>& accountID, std::int64_t limit) {
    return upcoming(from, Date::distantFuture(), accountID, limit);
}

// The range includes from and excludes to. Events whose thread has no visible message left are
// skipped, though their triage row remains.
std::vector<UpcomingItem> Store::upcoming(Date from, Date to, const std::optional<std::string>& accountID,
                                          std::int64_t limit) {
    std::string sql =
        "SELECT g.account_id, g.thread_key, g.event_kind, g.event_date, g.event_title, g.event_amount, g.event_time\n"
        "FROM triage g\n"
        "WHERE g.event_kind != '' AND g.event_done = 0 AND g.event_date >= ? AND g.event_date < ?\n"
        "  AND EXISTS (SELECT 1 FROM messages m WHERE m.account_id = g.account_id AND m.thread_key = g.thread_key "
        "AND m.hidden = 0)";
    // The values must follow the order of the placeholders: both dates, then the account if there
    // is one, then the limit. The end is capped, so an event dated 1e11 seconds or later is not
    // returned, even by the overload without an end.
    DBValues values{DBValue::real(from.secondsSince1970), DBValue::real(std::min(to.secondsSince1970, 1e11))};
    if (accountID) {
        sql += " AND g.account_id = ?";
        values.push_back(*accountID);
    }
    sql += " ORDER BY g.event_date LIMIT ?";
    values.push_back(limit);

    Lock lock(mutex_);
    std::vector<UpcomingItem> out;
    try {
        db_->each(sql, values, [&](const DBRow& row) {
            auto kind = fromRawValue<MailEvent::Kind>(row.text(2));
            // Drops a stored kind that the enum doesn't know. The LIMIT has counted that row
            // already, so the result can be shorter than the limit while more events exist.
            if (!kind) return;
            UpcomingItem item;
            item.accountID = row.text(0);
            item.threadKey = row.text(1);
            item.event.kind = *kind;
            item.event.date = Date{row.real(3)};
            item.event.title = row.text(4);
            item.event.amount = row.text(5);
            item.event.hasTime = row.boolean(6);
            out.push_back(std::move(item));
        });
    } catch (const DBError&) {
        // Rows read before the error are dropped too, so callers get the whole result or nothing.
        return {};
    }
    return out;
}

// The mark lasts until setEvent stores a different event for the thread. A thread without a triage
// row is left as it is, but the change is posted all the same.
void Store::markEventDone(const std::string& accountID, const std::string& threadKey) {
    {
        Lock lock(mutex_);
        db_->run("UPDATE triage SET event_done = 1 WHERE account_id = ? AND thread_key = ?", {accountID, threadKey});
    }
    postStoreChanged();
}

// Takes inbox threads in the order threadsLocked gives them and keeps those with no verdict or
// with mail newer than the verdict covers. The limit counts the threads kept, not those looked at.
std::vector<ThreadSummary> Store::threadsNeedingTriage(std::int64_t limit) {
    Lock lock(mutex_);
    std::vector<ThreadSummary> out;
    for (ThreadSummary& t : threadsLocked(MailboxScope::role(FolderRole::inbox), std::nullopt, 200, std::nullopt)) {
        if (static_cast<std::int64_t>(out.size()) >= limit) break;
        std::optional<double> latest;
        try {
            // If this read fails, latest stays empty and the thread counts as having no verdict,
            // so an error leads to another triage rather than a missed one.
            auto rows = db_->query("SELECT latest FROM triage WHERE account_id = ? AND thread_key = ?",
                                   {t.accountID, t.threadKey}, [](const DBRow& row) { return row.real(0); });
            if (!rows.empty()) latest = rows.front();
        } catch (const DBError&) {
        }
        // Compares with the date setTriage stored, allowing a second of difference: with 500
        // stored, a thread dated 501 is still covered, while one dated 501.5 is returned again.
        if (!latest || *latest < t.date.secondsSince1970 - 1) out.push_back(std::move(t));
    }
    return out;
}

}  // namespace nimbra

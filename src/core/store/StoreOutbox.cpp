// The outbox: one row per scheduled message plus a JSON file holding the whole message.
// The sending mark makes sure an entry is sent once.
#include "mime/OutgoingMessage.h"
#include "platform/Crypto.h"
#include "platform/Json.h"
#include "store/PrivateFiles.h"
#include "store/Store.h"
#include "store/StoreRows.h"

namespace fs = std::filesystem;

namespace nimbra {
namespace {

const char* const entryColumns = "id, account_id, send_at, subject, to_json, remind_days, error, retrying";

ScheduledMessage readEntry(const DBRow& row) {
    ScheduledMessage s;
    s.id = row.text(0);
    s.accountID = row.text(1);
    s.sendAt = Date{row.real(2)};
    s.subject = row.text(3);
    s.to = storerows::decodeAddresses(row.text(4));
    s.remindDays = row.integer(5);
    s.error = row.optionalText(6);
    s.retrying = row.optionalText(7);
    return s;
}

}  // namespace

ScheduledMessage Store::schedule(const OutgoingMessage& message, const std::string& accountID, Date at,
                                 std::int64_t remindDays, const std::optional<std::string>& fromDraft) {
    fs::path folder = rawDirectory_ / "scheduled";
    privatefiles::createDirectories(folder);
    ScheduledMessage entry;
    entry.id = uuid::make();
    entry.accountID = accountID;
    entry.sendAt = at;
    entry.subject = message.subject;
    entry.remindDays = remindDays;
    for (const auto* list : {&message.to, &message.cc, &message.bcc}) entry.to.insert(entry.to.end(), list->begin(), list->end());

    fs::path file = folder / (entry.id + ".json");
    privatefiles::writeAtomically(file, json::Json(message).dump());
    {
        Lock lock(mutex_);
        try {
            db_->transaction([&] {
                db_->run("INSERT INTO scheduled (id, account_id, send_at, path, subject, to_json, remind_days) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {entry.id, accountID, DBValue::real(at.secondsSince1970), file.string(), entry.subject,
                          storerows::encodeAddresses(entry.to), remindDays});
                if (fromDraft) deleteDraftLocked(*fromDraft);
            });
        } catch (...) {
            std::error_code ec;
            fs::remove(file, ec);  // no row will ever name it
            throw;
        }
    }
    postOutboxChanged();
    return entry;
}

std::vector<ScheduledMessage> Store::scheduledMessages() {
    Lock lock(mutex_);
    try {
        return db_->query(std::string("SELECT ") + entryColumns + " FROM scheduled ORDER BY send_at", {}, readEntry);
    } catch (const DBError&) {
        return {};
    }
}

std::vector<ScheduledMessage> Store::dueScheduled(Date now) {
    Lock lock(mutex_);
    try {
        return db_->query(std::string("SELECT ") + entryColumns +
                              " FROM scheduled WHERE send_at <= ? AND sending = 0 AND error IS NULL ORDER BY send_at",
                          {DBValue::real(now.secondsSince1970)}, readEntry);
    } catch (const DBError&) {
        return {};
    }
}

std::optional<Date> Store::nextScheduledDate() {
    Lock lock(mutex_);
    try {
        auto rows = db_->query("SELECT MIN(send_at) FROM scheduled WHERE sending = 0 AND error IS NULL", {},
                               [](const DBRow& row) { return row.optionalReal(0); });
        if (rows.empty() || !rows.front()) return std::nullopt;
        return Date{*rows.front()};
    } catch (const DBError&) {
        return std::nullopt;
    }
}

std::optional<OutgoingMessage> Store::scheduledContent(const std::string& id) {
    std::string path;
    {
        Lock lock(mutex_);
        try {
            auto rows = db_->query("SELECT path FROM scheduled WHERE id = ?", {id},
                                   [](const DBRow& row) { return row.text(0); });
            if (rows.empty()) return std::nullopt;
            path = rows.front();
        } catch (const DBError&) {
            return std::nullopt;
        }
    }
    auto bytes = privatefiles::read(path);
    if (!bytes) return std::nullopt;
    try {
        return json::parse(*bytes).get<OutgoingMessage>();
    } catch (...) {
        return std::nullopt;
    }
}

bool Store::beginSending(const std::string& id) {
    Lock lock(mutex_);
    return db_->run("UPDATE scheduled SET sending = 1, error = NULL WHERE id = ? AND sending = 0", {id}) > 0;
}

void Store::endSending(const std::string& id, const std::optional<std::string>& error) {
    {
        Lock lock(mutex_);
        db_->run("UPDATE scheduled SET sending = 0, error = ? WHERE id = ?", {DBValue::optional(error), id});
    }
    postOutboxChanged();
}

void Store::releaseSending(const std::string& id, const std::optional<std::string>& retrying) {
    bool changed = false;
    {
        Lock lock(mutex_);
        db_->run("UPDATE scheduled SET sending = 0 WHERE id = ?", {id});
        if (retrying)
            changed = db_->run("UPDATE scheduled SET retrying = ? WHERE id = ? AND retrying IS NOT ?",
                               {*retrying, id, *retrying}) > 0;
    }
    if (changed) postOutboxChanged();
}

Store::RescheduleOutcome Store::reschedule(const std::string& id, Date at) {
    {
        Lock lock(mutex_);
        // An entry being sent keeps its claim: moving it back to waiting would let the
        // scheduler send it a second time.
        int changed = db_->run("UPDATE scheduled SET send_at = ?, error = NULL, retrying = NULL, sending = 0 "
                               "WHERE id = ? AND sending = 0",
                               {DBValue::real(at.secondsSince1970), id});
        if (changed == 0) {
            auto sending = db_->query("SELECT sending FROM scheduled WHERE id = ?", {id},
                                      [](const DBRow& row) { return row.boolean(0); });
            return sending.empty() ? RescheduleOutcome::missing : RescheduleOutcome::beingSent;
        }
    }
    postOutboxChanged();
    return RescheduleOutcome::rescheduled;
}

void Store::removeScheduled(const std::string& id) {
    {
        Lock lock(mutex_);
        try {
            auto rows = db_->query("SELECT path FROM scheduled WHERE id = ?", {id},
                                   [](const DBRow& row) { return row.text(0); });
            if (!rows.empty()) privatefiles::removeInside(rows.front(), rawDirectory_ / "scheduled");
        } catch (const DBError&) {
        }
        db_->run("DELETE FROM scheduled WHERE id = ?", {id});
    }
    postOutboxChanged();
}

void Store::holdInterruptedSends() {
    int changed;
    {
        Lock lock(mutex_);
        changed = db_->run("UPDATE scheduled SET sending = 0, error = 'Tandor quit while sending this. Check your Sent "
                           "folder before sending it again.' WHERE sending = 1");
    }
    if (changed > 0) postOutboxChanged();
}

}  // namespace nimbra

// Answered calendar invitations and the notes section.
#include "store/Store.h"

namespace nimbra {

// Reads and writes the invites and notes tables through the shared db_, holding mutex_ for each
// statement. Saving either kind replaces a row with the same unique key, and a database error
// while writing reaches the caller. The reads catch DBError instead and return an empty result, so
// their callers cannot tell a failed read from missing data. Saving an invitation also posts the
// store change, once the lock is gone; the note writes post nothing.
void Store::save(const AnsweredInvite& invite) {
    {
        Lock lock(mutex_);
        db_->run("INSERT OR REPLACE INTO invites (account_id, uid, thread_key, title, start, ends, all_day, location, "
                 "status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                 {invite.accountID, invite.uid, invite.threadKey, invite.title,
                  DBValue::real(invite.start.secondsSince1970),
                  invite.end ? DBValue::real(invite.end->secondsSince1970) : DBValue(nullptr), invite.allDay ? 1 : 0,
                  invite.location, invite.status});
    }
    postStoreChanged();
}

std::optional<std::string> Store::inviteStatus(const std::string& accountID, const std::string& uid) {
    Lock lock(mutex_);
    try {
        auto rows = db_->query("SELECT status FROM invites WHERE account_id = ? AND uid = ?", {accountID, uid},
                               [](const DBRow& row) { return row.text(0); });
        if (rows.empty()) return std::nullopt;
        return rows.front();
    } catch (const DBError&) {
        return std::nullopt;
    }
}

// The range is half open: an invitation starting exactly at `to` belongs to the next range, so
// adjoining ranges never return it twice. One that began before `from` is left out even if it is
// still running.
std::vector<AnsweredInvite> Store::invites(Date from, Date to) {
    Lock lock(mutex_);
    try {
        return db_->query("SELECT uid, account_id, thread_key, title, start, ends, all_day, location, status FROM invites\n"
                          "WHERE start >= ? AND start < ? AND status != 'DECLINED' ORDER BY start",
                          {DBValue::real(from.secondsSince1970), DBValue::real(to.secondsSince1970)},
                          [](const DBRow& row) {
                              AnsweredInvite i;
                              // Indexes follow the SELECT, where uid comes before account_id, the
                              // reverse of the INSERT in save.
                              i.uid = row.text(0);
                              i.accountID = row.text(1);
                              i.threadKey = row.text(2);
                              i.title = row.text(3);
                              i.start = Date{row.real(4)};
                              // A NULL end leaves i.end unset, the counterpart of the NULL that
                              // save writes.
                              if (auto end = row.optionalReal(5)) i.end = Date{*end};
                              i.allDay = row.boolean(6);
                              i.location = row.text(7);
                              i.status = row.text(8);
                              return i;
                          });
    } catch (const DBError&) {
        return {};
    }
}

std::vector<Note> Store::notes() {
    Lock lock(mutex_);
    try {
        return db_->query("SELECT id, body, updated FROM notes ORDER BY updated DESC", {}, [](const DBRow& row) {
            return Note{row.text(0), row.text(1), Date{row.real(2)}};
        });
    } catch (const DBError&) {
        return {};
    }
}

void Store::save(const Note& note) {
    Lock lock(mutex_);
    db_->run("INSERT OR REPLACE INTO notes (id, body, updated) VALUES (?, ?, ?)",
             {note.id, note.body, DBValue::real(note.updated.secondsSince1970)});
}

void Store::deleteNote(const std::string& id) {
    Lock lock(mutex_);
    db_->run("DELETE FROM notes WHERE id = ?", {id});
}

}  // namespace nimbra

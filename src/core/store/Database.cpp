/*
 * Runs SQL on one SQLite connection through statements kept by their text. run() and each() both
 * go through prepare(), which finds or compiles the statement, resets it and binds the values;
 * they then step it and reset it again, so no cached statement stays open on a row. exec() and the
 * transaction steps bypass the cache. Errors become DBError, read from the connection before
 * another call on it can replace them.
 */
#include "store/Database.h"

#include <sqlite3.h>

namespace nimbra {

void Database::Finalizer::operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
void Database::Closer::operator()(sqlite3* db) const { sqlite3_close(db); }

Database::Database(const std::string& path) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Owned before any check: SQLite can hand back a handle even when opening fails, and a
    // throwing constructor still destroys this member, which closes it.
    handle_.reset(raw);
    if (!raw) throw DBError("cannot open");
    if (rc != SQLITE_OK) fail();
    sqlite3_busy_timeout(raw, 5000);
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
                               "PRAGMA foreign_keys = ON"}) {
        if (sqlite3_exec(raw, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) fail();
    }
}

Database::~Database() {
    cache_.clear();  // finalize every statement before the connection closes
}

void Database::fail() const {
    // Ties the literal 13 in DBError::diskFull() to SQLite's constant, which the header does not
    // include.
    static_assert(SQLITE_FULL == 13);
    throw DBError(sqlite3_errmsg(handle_.get()), sqlite3_errcode(handle_.get()));
}

// The cache owns the returned statement. Equal texts share one statement, so a visit callback in
// each() must not run the very text being stepped.
sqlite3_stmt* Database::prepare(std::string_view sql, const DBValues& values) {
    sqlite3_stmt* statement = nullptr;
    if (auto it = cache_.find(sql); it != cache_.end()) {
        statement = it->second.get();
    } else {
        std::string text(sql);
        int rc = sqlite3_prepare_v2(handle_.get(), text.c_str(), -1, &statement, nullptr);
        // Empty text or a lone comment compiles without error but yields no statement, hence the
        // separate message.
        if (rc != SQLITE_OK || !statement) {
            sqlite3_finalize(statement);
            if (rc == SQLITE_OK) throw DBError("not an SQL statement");
            fail();
        }
        cache_.emplace(std::move(text), std::unique_ptr<sqlite3_stmt, Finalizer>(statement));
    }
    // SQLite refuses to bind to a statement that has been stepped and not reset. A reset keeps the
    // old values, so they are cleared too; a parameter given no value then reads as NULL.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // SQLite numbers parameters from 1.
    int index = 1;
    for (const DBValue& value : values) {
        switch (value.kind()) {
            case DBValue::Kind::integer: sqlite3_bind_int64(statement, index, value.integer()); break;
            case DBValue::Kind::real: sqlite3_bind_double(statement, index, value.realValue()); break;
            case DBValue::Kind::text:
                // Bound with its byte length: an embedded NUL never cuts the text short.
                sqlite3_bind_text64(statement, index, value.bytes().data(), value.bytes().size(),
                                    SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            case DBValue::Kind::blob:
                // SQLITE_TRANSIENT makes SQLite copy the bytes: the binding stays in the cached
                // statement after the caller's values are gone.
                sqlite3_bind_blob64(statement, index, value.bytes().data(), value.bytes().size(), SQLITE_TRANSIENT);
                break;
            case DBValue::Kind::null: sqlite3_bind_null(statement, index); break;
        }
        ++index;
    }
    return statement;
}

int Database::run(std::string_view sql, const DBValues& values) {
    sqlite3_stmt* statement = prepare(sql, values);
    int rc;
    // Rows are stepped over unread, so a statement that returns some still runs to its end.
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        // With its code: a write refused for a full disk must read as one.
        DBError error(sqlite3_errmsg(handle_.get()), rc & 0xff);
        // Reset only after the error has copied its message. The mask above keeps the primary
        // code: an extended 266 becomes 10.
        sqlite3_reset(statement);
        throw error;
    }
    sqlite3_reset(statement);
    return sqlite3_changes(handle_.get());
}

void Database::each(std::string_view sql, const DBValues& values,
                    const std::function<void(const DBRow&)>& visit) {
    sqlite3_stmt* statement = prepare(sql, values);
    // Reset on every way out, so the next use of this text starts clean.
    struct Reset {
        sqlite3_stmt* s;
        ~Reset() { sqlite3_reset(s); }
    } reset{statement};
    // One row object serves the whole loop: it holds just the statement, so its columns change
    // with each step.
    DBRow row(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) visit(row);
    // The error is read before unwinding runs the reset.
    if (rc != SQLITE_DONE) fail();
}

void Database::exec(const std::string& script) {
    char* message = nullptr;
    if (const int rc = sqlite3_exec(handle_.get(), script.c_str(), nullptr, nullptr, &message); rc != SQLITE_OK) {
        // The text is copied first, because SQLite allocated the message and it must be freed
        // before the throw.
        std::string text = message ? message : sqlite3_errmsg(handle_.get());
        sqlite3_free(message);
        throw DBError(text, rc & 0xff);
    }
}

std::int64_t Database::lastInsertRowID() const { return sqlite3_last_insert_rowid(handle_.get()); }
// Counts the latest INSERT, UPDATE or DELETE; other statements leave the number as it was.
int Database::changes() const { return sqlite3_changes(handle_.get()); }

void Database::begin() {
    // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here and
    // not midway through the body.
    if (sqlite3_exec(handle_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) fail();
}

void Database::commit() {
    // A failure here throws inside the try block of transaction(), which then rolls back.
    if (sqlite3_exec(handle_.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail();
}

void Database::rollback() noexcept {
    // SQLite ends a transaction by itself after some errors, such as a full disk; autocommit is
    // then on again and there is nothing to roll back.
    if (!sqlite3_get_autocommit(handle_.get()))
        sqlite3_exec(handle_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---- rows -------------------------------------------------------------------------------

std::int64_t DBRow::integer(int column) const { return sqlite3_column_int64(statement_, column); }
double DBRow::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string DBRow::text(int column) const {
    // Text before length: the first call may convert the value to UTF-8, and the byte count must
    // be that of the converted form.
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    if (!p) return {};
    return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

bool DBRow::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::optional<std::string> DBRow::optionalText(int column) const {
    // The type is asked before the value is read, since SQLite leaves it undefined after a
    // conversion.
    if (isNull(column)) return std::nullopt;
    return text(column);
}

std::optional<double> DBRow::optionalReal(int column) const {
    if (isNull(column)) return std::nullopt;
    return real(column);
}

std::optional<std::int64_t> DBRow::optionalInteger(int column) const {
    if (isNull(column)) return std::nullopt;
    return integer(column);
}

}  // namespace nimbra

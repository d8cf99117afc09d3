#pragma once
// A thin layer over one SQLite connection: a cache of prepared statements, values
// bound as parameters, rows read by column number, and write transactions.
// The connection is opened without SQLite's own mutex; its owner serialises every call.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace nimbra {

// A database failure; what() is "Database error: " followed by SQLite's message.
class DBError : public std::runtime_error {
public:
    // `code`: SQLite's primary result code, 0 when the error did not come from SQLite.
    explicit DBError(std::string message, int code = 0)
        : std::runtime_error("Database error: " + message), message_(std::move(message)), code_(code) {}
    const std::string& message() const noexcept { return message_; }
    // The database could not grow: the disk (or the user's quota) is full.
    bool diskFull() const noexcept { return code_ == 13; }  // SQLITE_FULL

private:
    std::string message_;
    int code_ = 0;
};

// One value bound to one SQL parameter. Integers, text and null convert implicitly;
// reals are written DBValue::real(x), blobs DBValue::blob(bytes), Booleans 0 or 1.
class DBValue {
public:
    enum class Kind { integer, real, text, blob, null };

    DBValue(std::nullptr_t = nullptr) {}
    DBValue(int v) : kind_(Kind::integer), integer_(v) {}
    DBValue(long v) : kind_(Kind::integer), integer_(v) {}
    DBValue(long long v) : kind_(Kind::integer), integer_(static_cast<std::int64_t>(v)) {}
    DBValue(unsigned v) : kind_(Kind::integer), integer_(v) {}
    DBValue(unsigned long v) : kind_(Kind::integer), integer_(static_cast<std::int64_t>(v)) {}
    DBValue(std::string v) : kind_(Kind::text), bytes_(std::move(v)) {}
    DBValue(std::string_view v) : kind_(Kind::text), bytes_(v) {}
    DBValue(const char* v) : kind_(Kind::text), bytes_(v) {}
    DBValue(bool) = delete;  // write 0 or 1

    static DBValue real(double v) {
        DBValue d;
        d.kind_ = Kind::real;
        d.real_ = v;
        return d;
    }
    static DBValue blob(std::string bytes) {
        DBValue d(std::move(bytes));
        d.kind_ = Kind::blob;
        return d;
    }
    template <typename T>
    static DBValue optional(const std::optional<T>& v) { return v ? DBValue(*v) : DBValue(nullptr); }
    static DBValue optionalReal(const std::optional<double>& v) { return v ? real(*v) : DBValue(nullptr); }

    Kind kind() const { return kind_; }
    std::int64_t integer() const { return integer_; }
    double realValue() const { return real_; }
    const std::string& bytes() const { return bytes_; }  // text or blob
    friend bool operator==(const DBValue&, const DBValue&) = default;

private:
    Kind kind_ = Kind::null;
    std::int64_t integer_ = 0;
    double real_ = 0;
    std::string bytes_;
};

using DBValues = std::vector<DBValue>;

// The statement standing on one result row; valid only inside the mapping call.
class DBRow {
public:
    explicit DBRow(sqlite3_stmt* statement) : statement_(statement) {}
    std::int64_t integer(int column) const;          // NULL gives 0
    double real(int column) const;                   // NULL gives 0.0
    std::string text(int column) const;              // NULL gives ""
    bool boolean(int column) const { return integer(column) != 0; }
    bool isNull(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::optional<double> optionalReal(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;

private:
    sqlite3_stmt* statement_;
};

class Database {
public:
    // Opens (or creates) the database file; WAL journal, synchronous NORMAL, foreign keys on.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs a statement to its end; returns the number of rows it changed.
    int run(std::string_view sql, const DBValues& values = {});

    template <typename T>
    std::vector<T> query(std::string_view sql, const DBValues& values,
                         const std::function<T(const DBRow&)>& map) {
        std::vector<T> out;
        each(sql, values, [&](const DBRow& row) { out.push_back(map(row)); });
        return out;
    }
    template <typename Map>
    auto query(std::string_view sql, const DBValues& values, Map&& map) {
        using T = std::decay_t<decltype(map(std::declval<const DBRow&>()))>;
        std::vector<T> out;
        each(sql, values, [&](const DBRow& row) { out.push_back(map(row)); });
        return out;
    }
    // Calls `visit` for every result row.
    void each(std::string_view sql, const DBValues& values, const std::function<void(const DBRow&)>& visit);

    // Runs `body` inside BEGIN IMMEDIATE ... COMMIT; a throwing body rolls back and its
    // error passes on. Transactions do not nest.
    template <typename Body>
    auto transaction(Body&& body) -> decltype(body()) {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                commit();
            } else {
                auto result = body();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

    // Executes a whole script (several statements) outside the statement cache.
    void exec(const std::string& script);
    std::int64_t lastInsertRowID() const;
    int changes() const;
    // Number of cached statements (the cache only grows; distinct texts must stay few).
    std::size_t cachedStatementCount() const { return cache_.size(); }
    // The connection itself, to register extensions such as a search tokenizer.
    sqlite3* connection() const { return handle_.get(); }

private:
    sqlite3_stmt* prepare(std::string_view sql, const DBValues& values);
    [[noreturn]] void fail() const;
    void begin();
    void commit();
    void rollback() noexcept;

    struct Finalizer {
        void operator()(sqlite3_stmt* s) const;
    };
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    // Declared first so that it is destroyed last: statements are finalized before the close.
    std::unique_ptr<sqlite3, Closer> handle_;
    // Looked up by the caller's text as it stands: no copy of the SQL per statement run.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::unique_ptr<sqlite3_stmt, Finalizer>, TextHash, std::equal_to<>> cache_;
};

}  // namespace nimbra

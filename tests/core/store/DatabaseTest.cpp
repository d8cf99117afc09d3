/*
 * Runs the SQLite wrapper against a real database file, with a fresh two-column table for each
 * DatabaseTest case. Statements go in through run, rows come back through the function given to
 * query, and transaction wraps a body whose exception must undo its writes. Two cases also compare
 * the size of the prepared-statement cache before and after, since statement text seen before is
 * to be reused.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "store/Database.h"

namespace nimbra {
namespace {

using testing::TempDir;

class DatabaseTest : public ::testing::Test {
protected:
    // The columns have no declared type, so SQLite converts nothing and typeof reports the kind of
    // value that was bound.
    void SetUp() override { db.run("CREATE TABLE t (a, b)"); }
    // Must stay declared before db: members are built in this order and destroyed in reverse, so
    // the path exists before the open and the connection closes first.
    TempDir dir;
    Database db{(dir.path() / "db.sqlite").string()};

    std::string typeOf(const char* column) {
        return db.query(std::string("SELECT typeof(") + column + ") FROM t", {}, [](const DBRow& r) { return r.text(0); })
            .at(0);
    }
};

TEST(DatabaseOpen, MissingDirectoryThrowsWithSQLiteMessage) {
    try {
        // SQLite creates a missing file but not a missing parent directory, so this open fails.
        Database db("/nonexistent-dir-for-store-tests/db.sqlite");
        FAIL() << "opened";
    } catch (const DBError& e) {
        EXPECT_EQ(std::string(e.what()), "Database error: " + e.message());
        EXPECT_FALSE(e.message().empty());
    }
}

TEST_F(DatabaseTest, EmptyOrBadSQLThrowsAndCachesNothing) {
    std::size_t before = db.cachedStatementCount();
    // SQLite compiles blank text or a lone comment without an error and yields no statement, so
    // these must be turned into a DBError separately from the syntax error.
    for (const char* sql : {"", "   ", "-- only a comment", "SELEKT 1"}) {
        EXPECT_THROW(db.run(sql), DBError) << sql;
    }
    EXPECT_EQ(db.cachedStatementCount(), before);
}

TEST_F(DatabaseTest, ReusedStatementStartsWithFreshBindings) {
    db.run("INSERT INTO t (a, b) VALUES (?, ?)", {1, "x"});
    db.run("INSERT INTO t (a, b) VALUES (?, ?)", {2});  // b left unbound reads as NULL
    std::size_t cached = db.cachedStatementCount();
    auto rows = db.query("SELECT a, b FROM t ORDER BY a", {}, [](const DBRow& r) { return r.optionalText(1); });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "x");
    EXPECT_EQ(rows[1], std::nullopt);
    db.run("INSERT INTO t (a, b) VALUES (?, ?)", {3, "y"});
    EXPECT_EQ(db.cachedStatementCount(), cached + 1);  // only the SELECT was new
}

TEST_F(DatabaseTest, ValuesKeepTheirTypeAndWholeBytes) {
    // The length is given because a plain C string would end at the NUL and leave only "ab".
    std::string withNul("ab\0cd", 5);
    db.run("INSERT INTO t (a, b) VALUES (?, ?)", {withNul, DBValue::blob("")});
    EXPECT_EQ(typeOf("b"), "blob");  // an empty blob is not NULL
    auto text = db.query("SELECT a, length(CAST(a AS BLOB)) FROM t", {}, [](const DBRow& r) { return r.text(0); });
    EXPECT_EQ(text.at(0), withNul);  // a NUL never cuts the text short
    db.run("DELETE FROM t");
    db.run("INSERT INTO t (a, b) VALUES (?, ?)", {DBValue::real(1.5), nullptr});
    EXPECT_EQ(typeOf("a"), "real");
    EXPECT_EQ(typeOf("b"), "null");
}

TEST_F(DatabaseTest, RunReportsChangedRows) {
    EXPECT_EQ(db.run("UPDATE t SET a = 1 WHERE a = 99"), 0);
    db.run("INSERT INTO t VALUES (1, 1), (1, 2)");
    EXPECT_EQ(db.run("UPDATE t SET b = 0 WHERE a = 1"), 2);
}

TEST_F(DatabaseTest, ThrowingBodyRollsBackAndPassesItsError) {
    db.run("INSERT INTO t VALUES (1, 1)");
    struct BodyError {};
    EXPECT_THROW(db.transaction([&] {
        db.run("INSERT INTO t VALUES (2, 2)");
        throw BodyError{};
    }),
                 BodyError);
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM t", {}, [](const DBRow& r) { return r.integer(0); }).at(0), 1);
    // A failing statement inside rolls back too, and the next use of its text works.
    EXPECT_THROW(db.transaction([&] {
        db.run("INSERT INTO t VALUES (3, 3)");
        db.run("INSERT INTO nosuch VALUES (1)");
    }),
                 DBError);
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM t", {}, [](const DBRow& r) { return r.integer(0); }).at(0), 1);
    // The same text that was rolled back above now commits, and transaction hands back its body's
    // result, here one changed row.
    EXPECT_EQ(db.transaction([&] { return db.run("INSERT INTO t VALUES (3, 3)"); }), 1);
}

TEST_F(DatabaseTest, TransactionsDoNotNest) {
    EXPECT_THROW(db.transaction([&] { db.transaction([] {}); }), DBError);
    db.transaction([] {});  // the connection is usable afterwards
}

}  // namespace
}  // namespace nimbra

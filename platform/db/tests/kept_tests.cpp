#include "platform/db/tests/db_fixture.h"

namespace velmor::db::testing {
namespace {

class KeptTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        exec("CREATE TABLE T (ID INTEGER, NAME VARCHAR(10))");
        exec("INSERT INTO T VALUES (1, 'uno')");
        exec("INSERT INTO T VALUES (2, 'dos')");
        exec("CREATE PROCEDURE P (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = X + 1; SUSPEND; END");
    }
    // DDL as another program runs it: through an attachment of its own.
    void other(const std::string& sql) {
        Attachment tool = Attachment::attach(path);
        tool.execute_immediate(sql);
    }
    static constexpr const char* kById = "SELECT NAME FROM T WHERE ID = :ID OR :ID IS NULL";
};

// One statement per text across transactions: prepared once, handed back with its cursor
// closed and its parameters NULL; two at once of one text are two statements.
TEST_F(KeptTest, ReusedAcrossTransactionsCleanEachTime) {
    const std::uint64_t before = db.statements_prepared();
    {
        Transaction t(db);
        Statement q = Statement::kept(t, kById);
        q.set("ID", 2);
        q.open();
        ASSERT_TRUE(q.fetch());
        EXPECT_EQ(q.get_text(0u), "dos");
        // Left open with rows to read, and its parameter set.
    }
    const std::uint64_t first = db.statements_prepared();
    EXPECT_GT(first, before);
    for (int round = 0; round < 3; ++round) {
        Transaction t(db);
        Statement q = Statement::kept(t, kById);
        EXPECT_THROW(q.fetch(), Error);  // its cursor was closed
        q.open();                        // :ID is NULL again: every row
        int rows = 0;
        while (q.fetch())
            ++rows;
        EXPECT_EQ(rows, 2);
        // The same text again while the first is out: another statement, both kept.
        Statement nested = Statement::kept(t, kById);
        nested.set("ID", 1).open();
        ASSERT_TRUE(nested.fetch());
        EXPECT_EQ(nested.get_text(0u), "uno");
        t.commit();
    }
    EXPECT_EQ(db.statements_prepared(), first + 1);
    // A plain statement is never kept.
    {
        Transaction t(db);
        Statement plain(t, kById);
    }
    {
        Transaction t(db);
        Statement plain(t, kById);
    }
    EXPECT_EQ(db.statements_prepared(), first + 3);
}

// DDL committed by another attachment between two uses: the kept statements are prepared again
// and see the new table and procedure; a procedure dropped and created again is told as a change
// (the attachment's engine cache still names the old one) and a new attachment finds it.
TEST_F(KeptTest, PreparedAgainAfterDdl) {
    const auto run = [this](auto check) {
        Transaction t(db);
        Statement all = Statement::kept(t, "SELECT * FROM T WHERE ID = 1");
        Statement proc = Statement::kept(t, "SELECT Y FROM P(?)");
        all.open();
        ASSERT_TRUE(all.fetch());
        proc.set(0u, 5).open();
        ASSERT_TRUE(proc.fetch());
        check(all, proc);
        t.commit();
    };
    run([](Statement& all, Statement& proc) {
        EXPECT_EQ(all.columns().size(), 2u);
        EXPECT_EQ(proc.get_int32(0u), 6);
    });
    const std::uint64_t prepared = db.statements_prepared();
    run([](Statement&, Statement&) {});
    EXPECT_EQ(db.statements_prepared(), prepared);

    other("ALTER TABLE T ADD CODE VARCHAR(3) DEFAULT 'abc'");
    other("ALTER PROCEDURE P (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = X + 100; SUSPEND; END");
    run([](Statement& all, Statement& proc) {
        ASSERT_EQ(all.columns().size(), 3u);
        EXPECT_EQ(all.columns()[2].alias, "CODE");
        EXPECT_EQ(proc.get_int32(0u), 105);
    });
    EXPECT_GT(db.statements_prepared(), prepared);

    {
        Transaction t(db);
        EXPECT_FALSE(db.metadata_changed(t));
    }
    other("DROP PROCEDURE P");
    other("CREATE PROCEDURE P (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = X * 10; SUSPEND; END");
    {
        Transaction t(db);
        EXPECT_TRUE(db.metadata_changed(t));
        EXPECT_FALSE(db.metadata_changed(t));
    }
    db = Attachment::attach(path);
    run([](Statement&, Statement& proc) { EXPECT_EQ(proc.get_int32(0u), 50); });
}

// Each kind of DDL another program commits that can touch a prepared statement is told as a
// change once, also a drop of an object that was not the last one changed.
TEST_F(KeptTest, EveryKindOfDdlIsAChange) {
    exec("CREATE DOMAIN D_CODE VARCHAR(3)");
    {
        Transaction t(db);
        db.metadata_changed(t);
    }
    const char* const ddl[] = {
        "CREATE TABLE U1 (A INTEGER)",
        "CREATE TABLE U2 (A INTEGER)",
        "DROP TABLE U1",
        "CREATE VIEW V AS SELECT ID FROM T",
        "ALTER TABLE U2 ADD C D_CODE",
        "ALTER DOMAIN D_CODE TYPE VARCHAR(5)",
        "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN NEW.NAME = UPPER(NEW.NAME); END",
        "CREATE PROCEDURE Q RETURNS (Y INTEGER) AS BEGIN Y = 1; SUSPEND; END",
        "DROP PROCEDURE P",
        "CREATE FUNCTION F (X INTEGER) RETURNS INTEGER AS BEGIN RETURN X * 2; END",
        "CREATE PACKAGE K AS BEGIN FUNCTION G RETURNS INTEGER; END",
        "DROP TRIGGER T_BI",
    };
    for (const char* sql : ddl) {
        other(sql);
        Transaction t(db);
        EXPECT_TRUE(db.metadata_changed(t)) << sql;
        t.commit();
        Transaction again(db);
        EXPECT_FALSE(db.metadata_changed(again)) << sql;
    }
}

}  // namespace
}  // namespace velmor::db::testing

/*
 * Runs transactions against a real database and checks what each one sees, keeps and refuses. A
 * shared fixture makes a table T holding row 1, and each test then opens transactions on the
 * fixture's attachment, changes rows and reads T back through another or a restarted transaction.
 * Since the reads depend on what was committed, the order of commits and rollbacks in a test is
 * what it checks. The later tests cover lock conflicts between two attachments, restarts,
 * moved-from objects and read-only mode.
 */
#include <ibase.h>

#include <chrono>
#include <functional>

#include "platform/db/tests/db_fixture.h"

namespace velmor::db::testing {
namespace {

class TransactionTest : public DbTest {
  protected:
    // The base set-up goes first because exec belongs to it. Row 1 is committed before a test
    // starts, which is why the expected lists begin with 1.
    void SetUp() override {
        DbTest::SetUp();
        exec("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10))");
        exec("INSERT INTO T VALUES (1, 'one')");
    }
    // COUNT(*) yields exactly one row even for an empty table, so execute is enough and no cursor
    // is opened. The result is what the given transaction can see, its own uncommitted rows
    // included.
    std::int64_t count(Transaction& t) {
        Statement s(t, "SELECT COUNT(*) FROM T");
        s.execute();
        return *s.get_int64(0u);
    }
    // ORDER BY fixes the row order, so callers can compare the whole vector.
    std::vector<int> ids(Transaction& t) {
        Statement s(t, "SELECT ID FROM T ORDER BY ID");
        s.open();
        std::vector<int> out;
        while (s.fetch())
            out.push_back(*s.get_int32(0u));
        return out;
    }
};

TEST_F(TransactionTest, TwoTransactionsOnOneAttachment) {
    Transaction writer(db);
    Transaction reader(db);  // read committed
    Transaction snapshot(db, TransactionOptions().set_isolation(Isolation::Snapshot));
    writer.execute("INSERT INTO T VALUES (2, 'two')");
    EXPECT_EQ(count(writer), 2);
    // Read committed is built with the record version flag, so the reader gets the last committed
    // state, 1 row, and doesn't stop at the writer's pending insert.
    EXPECT_EQ(count(reader), 1);
    writer.commit();
    EXPECT_FALSE(writer.is_active());
    EXPECT_EQ(count(reader), 2);
    EXPECT_EQ(count(snapshot), 1);
    // The commit has to come before start(), which returns at once while a transaction is still
    // open. The options stay with the object, so the new transaction is a snapshot again, now
    // taken after row 2 was committed.
    snapshot.commit();
    snapshot.start();
    EXPECT_EQ(count(snapshot), 2);
}

TEST_F(TransactionTest, StatementRunsInAnotherTransactionOfTheAttachment) {
    Transaction first(db);
    Statement ins(first, "INSERT INTO T VALUES (?, 'x')");
    Transaction second(db);
    // The transaction passed here counts for this one call; the plain execute() below goes back to
    // first. Row 2 is therefore lost with second, and row 3 stays.
    ins.set(0u, 2).execute(second);
    second.rollback();
    ins.set(0u, 3).execute();
    first.commit();
    Transaction check(db);
    EXPECT_EQ(ids(check), (std::vector<int>{1, 3}));
}

TEST_F(TransactionTest, RollbackRetainingAndDestructorRollBack) {
    {
        Transaction t(db);
        t.execute("INSERT INTO T VALUES (2, 'two')");
        // The retaining calls end a unit of work but keep the transaction open: row 2 is kept
        // here, row 3 is undone below, and row 4 goes in without a new start() and is lost with
        // the object.
        t.commit_retaining();
        EXPECT_TRUE(t.is_active());
        t.execute("INSERT INTO T VALUES (3, 'three')");
        t.rollback_retaining();
        EXPECT_TRUE(t.is_active());
        t.execute("INSERT INTO T VALUES (4, 'four')");
    }  // rolled back here
    Transaction check(db);
    EXPECT_EQ(ids(check), (std::vector<int>{1, 2}));
    check.rollback();
    // rollback() cleared the handle, so the commit is refused before it reaches the engine.
    EXPECT_THROW(check.commit(), Error);
}

TEST_F(TransactionTest, SavepointsFollowTheDatabase) {
    Transaction t(db);
    t.execute("INSERT INTO T VALUES (2, 'a')");
    t.savepoint("S1");
    t.execute("INSERT INTO T VALUES (3, 'b')");
    t.savepoint("S2");
    t.execute("INSERT INTO T VALUES (4, 'c')");
    t.rollback_to("S1");  // undoes 3 and 4, and S2 with them
    EXPECT_EQ(ids(t), (std::vector<int>{1, 2}));
    // The refused statement doesn't end the transaction: the insert of row 5 after it still works.
    EXPECT_THROW(t.rollback_to("S2"), Error);
    t.execute("INSERT INTO T VALUES (5, 'd')");
    t.rollback_to("S1");  // S1 stays after a rollback to it
    EXPECT_EQ(ids(t), (std::vector<int>{1, 2}));
    t.execute("INSERT INTO T VALUES (6, 'e')");
    // Releasing S1 drops the name but keeps the work done since, so row 6 is in the final list.
    t.release("S1");
    EXPECT_THROW(t.rollback_to("S1"), Error);
    // The name becomes part of the SQL text, so it is checked before the statement is put
    // together.
    EXPECT_THROW(t.savepoint("bad name"), Error);
    t.commit();
    Transaction check(db);
    EXPECT_EQ(ids(check), (std::vector<int>{1, 2, 6}));
}

// Setting a savepoint under a name in use replaces the earlier one, as the editors expect.
TEST_F(TransactionTest, SavepointNameSetAgainReplacesTheEarlierOne) {
    Transaction t(db);
    t.savepoint("NUEVA");
    t.execute("INSERT INTO T VALUES (2, 'a')");
    t.savepoint("NUEVA");
    t.execute("INSERT INTO T VALUES (3, 'b')");
    t.rollback_to("NUEVA");
    EXPECT_EQ(ids(t), (std::vector<int>{1, 2}));
    // A second rollback to the name must not reach back to the first savepoint, which was set
    // before row 2; that would leave only row 1.
    t.rollback_to("NUEVA");
    EXPECT_EQ(ids(t), (std::vector<int>{1, 2}));
}

// The holder sits on another attachment: a wait on a transaction of one's own attachment is
// reported as a deadlock at once.
TEST_F(TransactionTest, LockConflictWithoutWaitAndWithTimeOut) {
    Attachment other = Attachment::attach(path);
    Transaction holder(other);
    // The uncommitted update keeps row 1 taken until the holder's rollback near the end, so each
    // attempt in between meets it.
    holder.execute("UPDATE T SET NAME = 'held' WHERE ID = 1");

    Transaction no_wait(db, TransactionOptions().set_wait(false));
    try {
        no_wait.execute("UPDATE T SET NAME = 'other' WHERE ID = 1");
        FAIL() << "no conflict";
    } catch (const Error& e) {
        // One failure answers to several predicates at once: the specific update conflict, the
        // deadlock it is reported under, and the general concurrency conflict.
        EXPECT_TRUE(e.has_code(isc_update_conflict)) << e.what();
        EXPECT_TRUE(e.is_update_conflict()) << e.what();
        EXPECT_TRUE(e.is_deadlock()) << e.what();
        EXPECT_TRUE(e.is_concurrency_conflict()) << e.what();
        EXPECT_FALSE(e.is_unknown_object()) << e.what();
        EXPECT_NE(std::string(e.what()).find("update conflicts with concurrent update"),
                  std::string::npos)
            << e.what();
    }

    // The engine checks lock time-outs by whole seconds: 2 s end after 1 s at the earliest.
    Transaction timed(db, TransactionOptions().set_lock_timeout(2));
    const auto start = std::chrono::steady_clock::now();
    try {
        timed.execute("UPDATE T SET NAME = 'other' WHERE ID = 1");
        FAIL() << "no conflict";
    } catch (const Error& e) {
        EXPECT_TRUE(e.has_code(isc_update_conflict)) << e.what();
        EXPECT_TRUE(e.is_concurrency_conflict()) << e.what();
        EXPECT_FALSE(e.is_lock_conflict()) << e.what();
    }
    // The lower bound shows that the call did wait, the upper one that the time-out ended the wait
    // while the holder was still open.
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_LT(waited, std::chrono::seconds(5));

    // A table lock (consistency isolation) meets the holder's writes.
    try {
        // The transaction is created inside the try block, so an Error from its start is caught
        // like one from the update.
        Transaction table_lock(
            db, TransactionOptions().set_isolation(Isolation::Consistency).set_wait(false));
        table_lock.execute("UPDATE T SET NAME = 'other' WHERE ID = 1");
        FAIL() << "no conflict";
    } catch (const Error& e) {
        EXPECT_TRUE(e.is_lock_conflict()) << e.what();
        EXPECT_TRUE(e.is_concurrency_conflict()) << e.what();
        EXPECT_FALSE(e.is_update_conflict()) << e.what();
    }

    holder.rollback();
    // Without waiting, this update would fail at once if the rollback had not freed the row.
    Transaction after(db, TransactionOptions().set_wait(false));
    after.execute("UPDATE T SET NAME = 'other' WHERE ID = 1");
    after.commit();
}

// A statement prepared on a transaction object keeps working when that object starts a new
// transaction after a commit.
TEST_F(TransactionTest, StatementFollowsATransactionStartedAgain) {
    Transaction t(db);
    Statement ins(t, "INSERT INTO T VALUES (?, 'x')");
    ins.set(0u, 2).execute();
    t.commit();
    // The commit cleared the handle that the statement runs under, so value 9 never reaches the
    // table and is missing from the list below.
    EXPECT_THROW(ins.set(0u, 9).execute(), Error);  // not active
    t.start();
    ins.set(0u, 3).execute();
    t.commit();
    t.start();
    EXPECT_EQ(ids(t), (std::vector<int>{1, 2, 3}));
}

// A move hands the transaction over: statements prepared on the source run in it, the
// target's own transaction is rolled back, and the source refuses work with a clear error.
TEST_F(TransactionTest, MoveHandsTheTransactionOver) {
    Transaction source(db);
    Statement ins(source, "INSERT INTO T VALUES (?, 'x')");
    Transaction target(db);
    target.execute("INSERT INTO T VALUES (9, 'gone')");
    // The target's old transaction ends with the object it replaces, and row 9 goes with it. The
    // statement prepared on source now works in the transaction held by target, so target.commit()
    // is what keeps row 2.
    target = std::move(source);
    EXPECT_TRUE(target.is_active());
    EXPECT_FALSE(source.is_active());  // NOLINT(bugprone-use-after-move)
    ins.set(0u, 2).execute();
    target.commit();
    Transaction check(db);
    EXPECT_EQ(ids(check), (std::vector<int>{1, 2}));

    // From here on check is the empty object, used below as a moved-from argument for statements.
    Transaction built(std::move(check));
    EXPECT_TRUE(built.is_active());
    // Passes only if the call throws an Error whose text contains "moved from"; a plain "not
    // active" error would not do.
    const auto moved_from = [](const std::function<void()>& use) {
        try {
            use();
            ADD_FAILURE() << "a moved-from object did work";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("moved from"), std::string::npos) << e.what();
        }
    };
    // NOLINTBEGIN(bugprone-use-after-move)
    moved_from([&] { source.commit(); });
    moved_from([&] { source.rollback(); });
    moved_from([&] { source.commit_retaining(); });
    moved_from([&] { source.start(); });
    moved_from([&] { source.savepoint("A"); });
    moved_from([&] { source.execute("DELETE FROM T"); });
    moved_from([&] { Statement s(check, "SELECT ID FROM T"); });
    // The statement itself was not moved; the refusal comes from the transaction handed to it.
    moved_from([&] { ins.execute(check); });
    Statement sel(built, "SELECT ID FROM T");
    Statement taken(std::move(sel));
    taken.execute();
    EXPECT_EQ(taken.get_int32(0u), 1);
    moved_from([&] { sel.execute(); });
    moved_from([&] { sel.open(); });
    moved_from([&] { sel.fetch(); });
    moved_from([&] { sel.set(0u, 1); });
    moved_from([&] { sel.get_int32(0u); });
    moved_from([&] { sel.columns(); });
    moved_from([&] { sel.look_up_precision(); });
    moved_from([&] { sel.close(); });
    // NOLINTEND(bugprone-use-after-move)
}

TEST_F(TransactionTest, ReadOnlyRefusesWrites) {
    // Starting and reading work in read-only mode; the refusal comes only when the DELETE runs.
    Transaction t(db, TransactionOptions().set_read_only());
    EXPECT_EQ(count(t), 1);
    EXPECT_THROW(t.execute("DELETE FROM T"), Error);
}

}  // namespace
}  // namespace velmor::db::testing

/*
 * Tests how a script is cut into statements and how those are run. The first test works on text
 * alone; the others run scripts on the fixture's database, given an attachment, a file or a
 * caller's transaction. Given an attachment, the work after the last COMMIT is committed at the
 * end or rolled back on failure; given a transaction, it is left to the caller.
 */
#include "platform/db/tests/db_fixture.h"

#include <fstream>

namespace velmor::db::testing {
namespace {

TEST(SplitScript, TerminatorsCommentsLiteralsAndSkippedCommands) {
    const auto st = split_script(
        "SET SQL DIALECT 3;\n"
        "SET NAMES WIN1252;\n"
        "CONNECT 'x.fdb' USER 'SYSDBA';\n"
        "/* header; with a semicolon */\n"
        "CREATE TABLE A (S VARCHAR(5) DEFAULT ';');  -- trailing; comment\n"
        "INSERT INTO A VALUES ('it''s;');\n"
        "commit work;\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS\n"
        "BEGIN\n"
        "  INSERT INTO A VALUES ('^;'); -- ^ in a comment\n"
        "END^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n"
        "SET AUTODDL ON;\n"
        "INSERT INTO A VALUES ('end')");
    // The SET and CONNECT commands yield no statement, while each COMMIT yields one marked
    // is_commit: table, insert, commit, procedure, commit, insert.
    ASSERT_EQ(st.size(), 6u);
    EXPECT_EQ(st[0].sql, "CREATE TABLE A (S VARCHAR(5) DEFAULT ';')");
    EXPECT_EQ(st[0].line, 5);
    EXPECT_EQ(st[1].sql, "INSERT INTO A VALUES ('it''s;')");
    EXPECT_EQ(st[1].line, 6);
    EXPECT_TRUE(st[2].is_commit);
    EXPECT_EQ(st[3].line, 9);
    EXPECT_EQ(st[3].sql.rfind("CREATE PROCEDURE P AS", 0), 0u);
    // The terminator inside the literal and the comment does not end the procedure, and comments
    // within a statement are kept.
    EXPECT_NE(st[3].sql.find("('^;'); -- ^ in a comment\nEND"), std::string::npos) << st[3].sql;
    EXPECT_TRUE(st[4].is_commit);
    // The last statement counts even without a terminator.
    EXPECT_EQ(st[5].sql, "INSERT INTO A VALUES ('end')");
    EXPECT_EQ(st[5].line, 16);
}

using ScriptTest = DbTest;

TEST_F(ScriptTest, RunsProceduresAndCommits) {
    run_script(db, R"(
CREATE TABLE A (ID INTEGER, S VARCHAR(10));
COMMIT;
INSERT INTO A VALUES (1, 'año;');
SET TERM !! ;
CREATE PROCEDURE ADD_ROW (N INTEGER) AS
BEGIN
  INSERT INTO A VALUES (:N, 'proc');
END!!
SET TERM ; !!
COMMIT;
EXECUTE PROCEDURE ADD_ROW(2);
)");
    // A new transaction sees the row of the final EXECUTE PROCEDURE, so run_script commits what
    // follows the last COMMIT.
    Transaction t(db);
    Statement s(t, "SELECT ID, S FROM A ORDER BY ID");
    s.open();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.get_text(1u), "año;");
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.get_text(1u), "proc");
    EXPECT_FALSE(s.fetch());
}

TEST_F(ScriptTest, FailureNamesTheLineAndKeepsCommittedWork) {
    const std::string path_sql = dir.file("steps.sql");
    std::ofstream(path_sql) << "CREATE TABLE A (ID INTEGER);\nCOMMIT;\n"
                               "INSERT INTO A VALUES (1);\n\n  INSERT INTO NOPE VALUES (1);\n";
    try {
        run_script_file(db, path_sql);
        FAIL();
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("Table unknown"), std::string::npos) << text;
        EXPECT_NE(text.find("line 5"), std::string::npos) << text;
    }
    Transaction t(db);
    Statement s(t, "SELECT COUNT(*) FROM A");
    s.execute();
    EXPECT_EQ(s.get_int64(0u), 0);  // the insert after COMMIT was rolled back
    EXPECT_THROW(run_script_file(db, dir.file("absent.sql")), Error);
}

TEST_F(ScriptTest, InACallersTransactionTheLastStatementsWaitForItsCommitOrRollback) {
    exec("CREATE TABLE A (ID INTEGER)");
    Transaction t(db);
    // Row 1 is committed by the script's COMMIT; rows 2 and 3 share the transaction started after
    // it and vanish with the rollback.
    run_script(t, "INSERT INTO A VALUES (1);\nCOMMIT;\nINSERT INTO A VALUES (2);\n");
    EXPECT_TRUE(t.is_active());  // started again by COMMIT, not committed at the end
    t.execute("INSERT INTO A VALUES (3)");
    t.rollback();
    Transaction check(db);
    Statement s(check, "SELECT LIST(ID) FROM A");
    s.execute();
    EXPECT_EQ(s.get_text(0u), "1");
}

}  // namespace
}  // namespace velmor::db::testing

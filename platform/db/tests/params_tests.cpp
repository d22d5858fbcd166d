/*
 * Checks how to_positional turns :NAME parameters into ? markers and lists their names. One table
 * holds statements to rewrite, including colons that are no parameters; the other holds procedural
 * code and DDL that must come back untouched.
 */
#include <gtest/gtest.h>

#include "platform/db/params.h"

namespace velmor::db {
namespace {

struct Case {
    const char* sql;
    const char* positional;
    // One entry per marker, in order and in upper case. A repeated name is listed again and a
    // plain ? gives an empty name, so (?, :A, ?) yields "", "A", "".
    std::vector<std::string> names;
};

TEST(NamedParams, RewrittenOutsideLiteralsNamesAndComments) {
    // An unterminated literal runs to the end of the text, so the :A inside it stays as it is.
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = :b_2",
         "SELECT * FROM T WHERE A = ? AND B = ?",
         {"A", "B_2"}},
        {"UPDATE T SET X = :ID WHERE Y = :ID OR Z = :Other",
         "UPDATE T SET X = ? WHERE Y = ? OR Z = ?",
         {"ID", "ID", "OTHER"}},
        {"SELECT ':A', 'it''s :B', :C FROM T", "SELECT ':A', 'it''s :B', ? FROM T", {"C"}},
        {"SELECT \"Col:X\", :Y FROM \"T:1\"", "SELECT \"Col:X\", ? FROM \"T:1\"", {"Y"}},
        {"SELECT 1 -- :A comment\nFROM T WHERE X = :B",
         "SELECT 1 -- :A comment\nFROM T WHERE X = ?",
         {"B"}},
        {"SELECT /* :A\n:B */ :C FROM T", "SELECT /* :A\n:B */ ? FROM T", {"C"}},
        {"SELECT q'{ :A }', Q'(x:B)' FROM T WHERE X = :C",
         "SELECT q'{ :A }', Q'(x:B)' FROM T WHERE X = ?",
         {"C"}},
        {"INSERT INTO T VALUES (?, :A, ?)", "INSERT INTO T VALUES (?, ?, ?)", {"", "A", ""}},
        {"SELECT X FROM T WHERE A=:A1||'x'", "SELECT X FROM T WHERE A=?||'x'", {"A1"}},
        {"EXECUTE PROCEDURE P(:ID)", "EXECUTE PROCEDURE P(?)", {"ID"}},
        {"SELECT 'unterminated :A", "SELECT 'unterminated :A", {}},
        {"SELECT A FROM T WHERE B = 1", "SELECT A FROM T WHERE B = 1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const PositionalSql p = to_positional(c.sql);
        EXPECT_EQ(p.sql, c.positional);
        EXPECT_EQ(p.names, c.names);
    }
}

TEST(NamedParams, PsqlAndDdlKeepTheirVariables) {
    // A colon here marks a PSQL variable that the engine itself must see. Lower case and a leading
    // comment must not hide the kind of statement.
    const char* texts[] = {
        "CREATE PROCEDURE P (N INTEGER) AS BEGIN X = :N; END",
        "create or alter procedure P as begin x = :n; end",
        "RECREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN NEW.ID = :X; END",
        "ALTER TABLE T ADD C INTEGER",
        "/* lead */ EXECUTE BLOCK AS DECLARE X INTEGER; BEGIN X = :X; END",
        "SET GENERATOR G TO 5",
    };
    for (const char* sql : texts) {
        SCOPED_TRACE(sql);
        const PositionalSql p = to_positional(sql);
        EXPECT_EQ(p.sql, sql);
        EXPECT_TRUE(p.names.empty());
    }
}

}  // namespace
}  // namespace velmor::db

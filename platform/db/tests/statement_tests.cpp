/*
 * Tests prepared statements from parameter to result: values are bound by position or name,
 * executed or opened as a cursor, and read back through typed getters. Most tests write to the
 * ITEMS table and read it again within one transaction, so nothing needs committing; `exec` is for
 * setup that must be committed on its own. The rest covers column metadata, procedures and
 * generators, and how errors are classified.
 */
#include "platform/db/tests/db_fixture.h"

namespace velmor::db::testing {
namespace {

using text::Decimal;

// Adds the ITEMS table to the fixture's database, with columns for the different kinds of value.
// Only ID is NOT NULL, so a test can insert just the columns it is about.
class StatementTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        exec(
            "CREATE TABLE ITEMS (ID INTEGER NOT NULL, NAME VARCHAR(20), CODE CHAR(3), "
            "PRICE NUMERIC(15,2), UNIT_PRICE NUMERIC(18,6), QTY NUMERIC(18,5), "
            "SMALL NUMERIC(4,2), RATE DOUBLE PRECISION, BIG BIGINT, DAY_ON DATE, AT_TIME TIME, "
            "STAMP TIMESTAMP, NOTES BLOB SUB_TYPE TEXT, FLAG BOOLEAN)");
    }
};

TEST_F(StatementTest, NullAndEmptyTextStayApart) {
    Transaction t(db);
    Statement ins(t, "INSERT INTO ITEMS (ID, NAME) VALUES (?, ?)");
    // set returns the statement, so calls chain; each execute inserts one more row with the same
    // prepared statement.
    ins.set(0u, 1).set(1u, "").execute();
    ins.set(0u, 2).set_null(1u).execute();
    // An empty optional binds NULL, just as set_null does, whereas "" binds a text of length zero.
    ins.set(0u, 3).set(1u, std::optional<std::string>()).execute();
    ins.set(0u, 4).set(1u, std::optional<std::string>("x")).execute();

    Statement sel(t, "SELECT NAME FROM ITEMS ORDER BY ID");
    sel.open();
    const std::vector<std::optional<std::string>> expected = {"", std::nullopt, std::nullopt, "x"};
    for (const auto& want : expected) {
        ASSERT_TRUE(sel.fetch());
        EXPECT_EQ(sel.get_text(0u), want);
        EXPECT_EQ(sel.is_null(0u), !want.has_value());
    }
    EXPECT_FALSE(sel.fetch());
}

TEST_F(StatementTest, NumericRoundTripsExactly) {
    struct Case {
        const char* column;
        const char* value;
        const char* stored;  // text as read back at the column's scale
    };
    // The 18-digit value has more digits than a double can carry exactly, so a detour through
    // floating point would show up here.
    const Case cases[] = {
        {"PRICE", "12.5", "12.50"},
        {"PRICE", "-0.05", "-0.05"},
        {"PRICE", "9999999999999.99", "9999999999999.99"},
        {"PRICE", "0", "0.00"},
        {"UNIT_PRICE", "123456789012.123456", "123456789012.123456"},
        {"UNIT_PRICE", "0.000001", "0.000001"},
        {"UNIT_PRICE", "-7.25", "-7.250000"},
        {"QTY", "3", "3.00000"},
        {"SMALL", "-12.34", "-12.34"},
    };
    Transaction t(db);
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.value);
        ++id;
        // A column name cannot be a parameter, so it is joined into the text; only the value is
        // bound.
        Statement ins(t, std::string("INSERT INTO ITEMS (ID, ") + c.column + ") VALUES (?, ?)");
        ins.set(0u, id).set(1u, Decimal::parse_or_throw(c.value)).execute();
        Statement sel(t, std::string("SELECT ") + c.column + " FROM ITEMS WHERE ID = ?");
        sel.set(0u, id).execute();
        EXPECT_EQ(sel.get_text(0u), c.stored);
        const auto d = sel.get_decimal(0u);
        ASSERT_TRUE(d);
        // Equality compares the value and not the scale: the 12.50 read equals the 12.5 written,
        // while to_string keeps the column's two decimals.
        EXPECT_EQ(*d, Decimal::parse_or_throw(c.value));
        EXPECT_EQ(d->to_string(), c.stored);
    }
}

TEST_F(StatementTest, GettersConvertAcrossTypes) {
    exec(
        "INSERT INTO ITEMS (ID, NAME, PRICE, RATE, BIG, SMALL) "
        "VALUES (42, ' 17 ', 12.50, 0.1, 9000000000, 1.25)");
    Transaction t(db);
    Statement s(t, "SELECT ID, NAME, PRICE, RATE, BIG, SMALL, CAST(NULL AS INTEGER) FROM ITEMS");
    s.execute();
    EXPECT_EQ(s.get_text(0u), "42");
    EXPECT_EQ(s.get_int64(0u), 42);
    EXPECT_EQ(s.get_int32(0u), 42);
    EXPECT_EQ(s.get_double(0u), 42.0);
    EXPECT_EQ(s.get_decimal(0u), Decimal::from_int(42));
    // The stored text is ' 17 ': blanks around a number are ignored when text is read as one.
    EXPECT_EQ(s.get_int32(1u), 17);
    EXPECT_EQ(s.get_decimal(1u), Decimal::from_int(17));
    EXPECT_EQ(s.get_text(2u), "12.50");
    EXPECT_EQ(s.get_double(2u), 12.5);
    EXPECT_EQ(s.get_int64(2u), 13);  // rounded half away from zero
    // The shortest form of the double is wanted, not the long expansion of its binary value.
    EXPECT_EQ(s.get_decimal(3u)->to_string(), "0.1");
    EXPECT_EQ(s.get_text(3u), "0.1");
    EXPECT_EQ(s.get_decimal(4u), Decimal::from_int(9000000000));
    EXPECT_THROW(s.get_int32(4u), Error);  // outside 32 bits
    EXPECT_EQ(s.get_decimal(5u)->to_string(), "1.25");
    // NULL gives an empty optional from a getter, neither zero nor an error.
    EXPECT_EQ(s.get_int32(6u), std::nullopt);
    EXPECT_EQ(s.get_decimal(6u), std::nullopt);
    EXPECT_THROW(s.get_date(0u), Error);
    // Seven columns were selected, so 6 is the last index.
    EXPECT_THROW(s.get_int32(7u), Error);  // no such column

    Statement bad(t, "SELECT 'abc' FROM RDB$DATABASE");
    bad.execute();
    // Text that is no number raises an error instead of reading as zero or NULL.
    EXPECT_THROW(bad.get_int32(0u), Error);
    EXPECT_THROW(bad.get_decimal(0u), Error);
}

TEST_F(StatementTest, DatesAndTimesRoundTrip) {
    const text::Date day{2024, 2, 29};
    const text::Time time{23, 59, 58, 123};
    // Covers a date before 1900 and a time with milliseconds.
    const text::DateTime stamp{{1899, 12, 30}, {0, 0, 1, 999}};
    Transaction t(db);
    Statement ins(t, "INSERT INTO ITEMS (ID, DAY_ON, AT_TIME, STAMP) VALUES (1, ?, ?, ?)");
    ins.set(0u, day).set(1u, time).set(2u, stamp).execute();
    Statement sel(t,
                  "SELECT DAY_ON, AT_TIME, STAMP, CAST(DAY_ON AS TIMESTAMP), "
                  "EXTRACT(MILLISECOND FROM AT_TIME) FROM ITEMS");
    sel.execute();
    EXPECT_EQ(sel.get_date(0u), day);
    EXPECT_EQ(sel.get_time(1u), time);
    EXPECT_EQ(sel.get_datetime(2u), stamp);
    // A timestamp read as a date drops its time part.
    EXPECT_EQ(sel.get_date(2u), stamp.date);
    // A DATE cast to TIMESTAMP is at midnight, which is what the empty braces stand for.
    EXPECT_EQ(sel.get_datetime(3u), (text::DateTime{day, {}}));
    // The engine's own view of the milliseconds shows that they were really stored.
    EXPECT_EQ(sel.get_decimal(4u)->to_double(), 123.0);
    EXPECT_EQ(sel.get_text(0u), "29/02/2024");
    // As text a time loses its milliseconds, although get_time above returns all 123 of them.
    EXPECT_EQ(sel.get_text(1u), "23:59:58");
    // A timestamp at midnight is written as the date alone.
    EXPECT_EQ(sel.get_text(3u), "29/02/2024");
}

TEST_F(StatementTest, Windows1252BytesReadAsUtf8) {
    Transaction t(db);
    // ASCII_CHAR puts byte 241 (0xF1, ñ in Windows-1252) into the column without any conversion on
    // the client. The row is committed in a transaction of its own after `t` has started, and the
    // select on `t` must still see it.
    exec("INSERT INTO ITEMS (ID, NAME) VALUES (1, ASCII_CHAR(241))");
    Statement ins(t, "INSERT INTO ITEMS (ID, NAME, NOTES) VALUES (2, ?, ?)");
    ins.set(0u, "Peña €").set(1u, "Año ñ").execute();
    Statement sel(t,
                  "SELECT NAME, ASCII_VAL(SUBSTRING(NAME FROM 3 FOR 1)), "
                  "ASCII_VAL(SUBSTRING(NAME FROM 6 FOR 1)), CHAR_LENGTH(NAME), NOTES "
                  "FROM ITEMS ORDER BY ID");
    sel.open();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.get_text(0u), "ñ");
    // get_blob_bytes gives the stored bytes unconverted, also for a VARCHAR, where get_text gives
    // UTF-8.
    EXPECT_EQ(sel.get_blob_bytes(0u), "\xF1");
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.get_text(0u), "Peña €");
    // Position 3 is the ñ and position 6 the €. One byte at each, and a length of 6, show that the
    // parameter was converted before it was stored.
    EXPECT_EQ(sel.get_int32(1u), 0xF1);
    EXPECT_EQ(sel.get_int32(2u), 0x80);  // euro sign of Windows-1252
    EXPECT_EQ(sel.get_int32(3u), 6);
    EXPECT_EQ(sel.get_text(4u), "Año ñ");
    EXPECT_EQ(sel.get_blob_bytes(4u), "A\xF1o \xF1");
}

TEST_F(StatementTest, TextBlobsLongAndNull) {
    // 20000 times 6 characters is 120000 bytes in Windows-1252 and 140000 in UTF-8. Both exceed
    // the 65535 bytes a blob segment can hold, so writing and reading must work in pieces.
    std::string long_text;
    for (int i = 0; i < 20000; ++i)
        long_text += "línea ";
    Transaction t(db);
    Statement ins(t, "INSERT INTO ITEMS (ID, NOTES) VALUES (?, ?)");
    ins.set(0u, 1).set(1u, long_text).execute();
    ins.set(0u, 2).set_null(1u).execute();
    Statement sel(t, "SELECT NOTES FROM ITEMS ORDER BY ID");
    sel.open();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.columns()[0].type, ColumnType::TextBlob);
    EXPECT_EQ(sel.get_text(0u), long_text);
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.get_text(0u), std::nullopt);
}

TEST_F(StatementTest, ColumnMetadataForWriters) {
    Transaction t(db);
    Statement s(t,
                "SELECT ID, NAME AS LABEL, CODE, PRICE, UNIT_PRICE, SMALL, RATE, BIG, DAY_ON, "
                "AT_TIME, STAMP, NOTES, FLAG, PRICE * 2 AS TWICE FROM ITEMS");
    // The columns are known once the statement is prepared; nothing is executed in this test. The
    // reference is kept on purpose, to see the precision change in place further down.
    const auto& c = s.columns();
    ASSERT_EQ(c.size(), 14u);
    EXPECT_EQ(c[0].name, "ID");
    EXPECT_EQ(c[0].relation, "ITEMS");
    EXPECT_EQ(c[0].type, ColumnType::Integer);
    EXPECT_FALSE(c[0].nullable);
    EXPECT_EQ(c[1].name, "NAME");
    EXPECT_EQ(c[1].alias, "LABEL");
    EXPECT_EQ(c[1].type, ColumnType::Text);
    EXPECT_EQ(c[1].length, 20u);
    EXPECT_TRUE(c[1].nullable);
    EXPECT_EQ(c[2].length, 3u);
    EXPECT_EQ(c[3].type, ColumnType::Numeric);
    EXPECT_EQ(c[3].scale, 2);
    EXPECT_EQ(c[3].precision, 18);  // the storage type's until looked up
    // The lookup updates the statement's own list and returns it, so references taken earlier stay
    // good.
    EXPECT_EQ(&s.look_up_precision(), &c);
    // The declared NUMERIC(15,2); the 18 before it is what the 64-bit integer behind the column
    // can hold.
    EXPECT_EQ(c[3].precision, 15);
    EXPECT_EQ(c[4].scale, 6);
    EXPECT_EQ(c[4].precision, 18);
    EXPECT_EQ(c[5].precision, 4);
    EXPECT_EQ(c[6].type, ColumnType::Double);
    EXPECT_EQ(c[7].type, ColumnType::BigInt);
    EXPECT_EQ(c[8].type, ColumnType::Date);
    EXPECT_EQ(c[9].type, ColumnType::Time);
    EXPECT_EQ(c[10].type, ColumnType::Timestamp);
    EXPECT_EQ(c[11].type, ColumnType::TextBlob);
    EXPECT_EQ(c[12].type, ColumnType::Boolean);
    EXPECT_EQ(c[13].type, ColumnType::Numeric);
    // A computed column belongs to no table.
    EXPECT_EQ(c[13].relation, "");
    // Lookup goes by alias and ignores case. NAME is hidden by its alias LABEL and so is not
    // found.
    EXPECT_EQ(s.column_index("label"), 1u);
    EXPECT_THROW(s.column_index("NAME"), Error);
}

TEST_F(StatementTest, PreparedOnceRunManyTimes) {
    Transaction t(db);
    Statement ins(t, "INSERT INTO ITEMS (ID, NAME, PRICE) VALUES (:ID, :NAME, :PRICE)");
    EXPECT_EQ(ins.param_count(), 3u);
    std::string name;
    for (int i = 1; i <= 50; ++i) {
        // The name grows to 20 characters, the column's limit, and then drops to 5, so remains of
        // a longer value from an earlier run would show.
        name += 'a';
        if (i > 20)
            name = "short";
        // Parameter names ignore case: "name" sets :NAME.
        ins.set("ID", i).set("name", name);
        if (i % 2 == 0) {
            // Tenths into a column of hundredths: for i = 4 this is 0.4, read back below as
            // "0.40".
            ins.set("PRICE", Decimal::from_units(i, 1));
        } else {
            ins.set("PRICE", std::string(std::to_string(i) + ".25"));  // text into NUMERIC
        }
        ins.execute();
        EXPECT_EQ(ins.affected_rows(), 1u);
    }
    Statement upd(t, "UPDATE ITEMS SET NAME = NULL WHERE ID > ?");
    upd.set(0u, 40).execute();
    // IDs 41 to 50.
    EXPECT_EQ(upd.affected_rows(), 10u);

    Statement sel(t, "SELECT ID, NAME, PRICE FROM ITEMS WHERE ID IN (?, ?) ORDER BY ID");
    sel.set(0u, 3).set(1u, 4);
    sel.open();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.get_text("NAME"), "aaa");
    EXPECT_EQ(sel.get_text("PRICE"), "3.25");
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.get_text("PRICE"), "0.40");
    EXPECT_FALSE(sel.fetch());
    // Values stay assigned between runs; the cursor opens again.
    sel.open();
    int rows = 0;
    while (sel.fetch())
        ++rows;
    EXPECT_EQ(rows, 2);
    EXPECT_THROW(ins.set("NOPE", 1), Error);
    // Three parameters, so index 2 is the last.
    EXPECT_THROW(ins.set(3u, 1), Error);
}

TEST_F(StatementTest, RepeatedNameAndUnassignedParameters) {
    Transaction t(db);
    // The name :ID stands for two markers. Setting it by name fills both, so 5 gives a BIG of 50;
    // setting by position fills them one by one, so 6 and 1 give an ID of 6 and a BIG of 10.
    Statement ins(t, "INSERT INTO ITEMS (ID, BIG, NAME) VALUES (:ID, :ID * 10, :NAME)");
    ins.set("ID", 5).execute();
    // Forgets the earlier values; a parameter left unassigned, as :NAME is in both runs, goes in
    // as NULL.
    ins.clear_params();
    ins.set(0u, 6).set(1u, 1).execute();
    Statement sel(t, "SELECT ID, BIG, NAME FROM ITEMS ORDER BY ID");
    sel.open();
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.get_int64(1u), 50);
    EXPECT_EQ(sel.get_text(2u), std::nullopt);
    ASSERT_TRUE(sel.fetch());
    EXPECT_EQ(sel.get_int64(1u), 10);
}

// A DOUBLE read as an integer rounds half away from zero; beyond 64 bits it is refused.
TEST_F(StatementTest, DoubleReadAsIntegerRounds) {
    // The values just below a half must not be pushed up, and 1e15 + 0.5, which a double holds
    // exactly, must not lose its last digit.
    const struct {
        double stored;
        std::int64_t read;
    } cases[] = {
        {2.5, 3},    {-2.5, -3},    {1.5, 2},        {0.5, 1}, {-0.5, -1},
        {2.4999, 2}, {-2.4999, -2}, {0.49999999, 0}, {7.0, 7}, {1e15 + 0.5, 1000000000000001}};
    Transaction t(db);
    Statement sel(t, "SELECT CAST(? AS DOUBLE PRECISION) FROM RDB$DATABASE");
    for (const auto& c : cases) {
        sel.set(0u, c.stored).execute();
        EXPECT_EQ(sel.get_int64(0u), c.read) << c.stored;
    }
    sel.set(0u, -2.5).execute();
    EXPECT_EQ(sel.get_int32(0u), -3);
    // Above the 64-bit limit of about 9.22e18.
    sel.set(0u, 1e19).execute();
    EXPECT_THROW(sel.get_int64(0u), Error);
    // Fits 64 bits but not 32, so only the narrower getter refuses it.
    sel.set(0u, 3e9).execute();
    EXPECT_THROW(sel.get_int32(0u), Error);
}

// The catalogue lookup reports its failure instead of leaving the storage type's digits.
TEST_F(StatementTest, PrecisionLookupReportsItsErrors) {
    Transaction t(db);
    Statement s(t, "SELECT PRICE FROM ITEMS");
    // Leaves the statement prepared but without an active transaction, which the lookup needs for
    // its catalogue query.
    t.commit();
    EXPECT_THROW(s.look_up_precision(), Error);
    // The failed lookup leaves the storage type's 18 digits as they were.
    EXPECT_EQ(s.columns()[0].precision, 18);
    t.start();
    // The statement survives the commit and runs again once its transaction has been started anew.
    s.execute();
    EXPECT_EQ(s.look_up_precision()[0].precision, 15);
}

TEST_F(StatementTest, BooleansAndDoubles) {
    Transaction t(db);
    Statement ins(t, "INSERT INTO ITEMS (ID, FLAG, RATE) VALUES (?, ?, ?)");
    ins.set(0u, 1).set_bool(1u, true).set(2u, 1.0 / 3.0).execute();
    Statement sel(t, "SELECT FLAG, RATE FROM ITEMS");
    sel.execute();
    EXPECT_EQ(sel.get_bool(0u), true);
    EXPECT_EQ(sel.get_text(0u), "True");
    // Exact comparison is right here: parameter and column are both doubles, so no digits are lost
    // on the way.
    EXPECT_EQ(sel.get_double(1u), 1.0 / 3.0);
}

TEST_F(StatementTest, ProceduresAndGenerators) {
    run_script(db, R"(
CREATE GENERATOR DOCTO_ID;
SET TERM ^ ;
CREATE PROCEDURE NEXT_ID RETURNS (DOCTO_ID INTEGER) AS
BEGIN
  DOCTO_ID = GEN_ID(DOCTO_ID, 1);
END^
CREATE PROCEDURE COUNT_TO (N INTEGER) RETURNS (I INTEGER, LABEL VARCHAR(10)) AS
BEGIN
  I = 1;
  WHILE (I <= :N) DO
  BEGIN
    LABEL = 'n' || :I;
    SUSPEND;
    I = I + 1;
  END
END^
SET TERM ; ^
)");
    Transaction t(db);
    Statement exec_proc(t, "EXECUTE PROCEDURE NEXT_ID");
    exec_proc.execute();
    EXPECT_EQ(exec_proc.columns()[0].alias, "DOCTO_ID");
    EXPECT_EQ(exec_proc.get_int32("DOCTO_ID"), 1);
    // Running the procedure again draws the next value, so the generator stands at 2 when
    // next_generator_value takes over below.
    exec_proc.execute();
    EXPECT_EQ(exec_proc.get_int32(0u), 2);

    Statement sel(t, "SELECT I, LABEL FROM COUNT_TO(:N)");
    sel.set("N", 3).open();
    std::vector<std::string> labels;
    // Each SUSPEND in the procedure gives one row, and the cursor ends when the loop does.
    while (sel.fetch())
        labels.push_back(*sel.get_text(1u));
    EXPECT_EQ(labels, (std::vector<std::string>{"n1", "n2", "n3"}));

    EXPECT_EQ(next_generator_value(t, "DOCTO_ID"), 3);
    // The third argument is the step: 3 + 10 = 13. A step of 0 reads the current value without
    // moving it.
    EXPECT_EQ(next_generator_value(t, "DOCTO_ID", 10), 13);
    EXPECT_EQ(next_generator_value(t, "DOCTO_ID", 0), 13);
    EXPECT_THROW(next_generator_value(t, "DOCTO_ID) FROM X; --"), Error);
    EXPECT_THROW(next_generator_value(t, "NO_SUCH_GEN"), Error);
}

TEST_F(StatementTest, PrepareErrorCarriesDriverText) {
    Transaction t(db);
    try {
        // The constructor prepares the statement, so an unknown table already fails here, before
        // any execute.
        Statement s(t, "SELECT * FROM NO_SUCH_TABLE");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Table unknown"), std::string::npos) << e.what();
        EXPECT_EQ(e.sqlcode(), -204);
    }
}

TEST_F(StatementTest, UnknownObjectsAndRefusedValuesAreNamedAsSuch) {
    struct Case {
        const char* sql;
        bool unknown;
        bool refused;
    };
    // The syntax error is neither an unknown object nor a refused value. 1000 does not fit
    // NUMERIC(4,2), which is kept as hundredths in 16 bits: 100000 is over 32767.
    const Case cases[] = {
        {"SELECT * FROM NO_SUCH_TABLE", true, false},
        {"SELECT NO_SUCH_COLUMN FROM ITEMS", true, false},
        {"INSERT INTO NO_SUCH_TABLE (A) VALUES (1)", true, false},
        {"INSERT INTO ITEMS (NO_SUCH_COLUMN) VALUES (1)", true, false},
        {"EXECUTE PROCEDURE NO_SUCH_PROCEDURE", true, false},
        {"SELECT FROM ITEMS", false, false},
        {"SELECT CAST('x' AS INTEGER) FROM RDB$DATABASE", false, true},
        {"INSERT INTO ITEMS (ID, DAY_ON) VALUES (1, 'no es fecha')", false, true},
        {"INSERT INTO ITEMS (ID, CODE) VALUES (1, 'ABCD')", false, true},
        {"INSERT INTO ITEMS (ID, SMALL) VALUES (1, 1000)", false, true},
        {"INSERT INTO ITEMS (NAME) VALUES ('sin id')", false, true},
        {"INSERT INTO ITEMS (ID, QTY) VALUES (1, -1)", false, true},
    };
    // Committed before `t` starts. A CHECK lets NULL pass, so the inserts that leave QTY out are
    // not refused by it.
    exec("ALTER TABLE ITEMS ADD CONSTRAINT CK_ITEMS_QTY CHECK (QTY >= 0)");
    Transaction t(db);
    for (const Case& c : cases) {
        try {
            // Unknown names fail while preparing and refused values while executing, so both steps
            // belong inside the try.
            Statement s(t, c.sql);
            s.execute();
            ADD_FAILURE() << "no error: " << c.sql;
        } catch (const Error& e) {
            EXPECT_EQ(e.is_unknown_object(), c.unknown) << c.sql << "\n" << e.what();
            EXPECT_EQ(e.is_value_refused(), c.refused) << c.sql << "\n" << e.what();
            EXPECT_FALSE(e.is_concurrency_conflict()) << c.sql;
            EXPECT_FALSE(e.is_connection_lost()) << c.sql;
        }
    }
}

// The engine quotes stored values in its messages as their Windows-1252 bytes.
TEST_F(StatementTest, DriverMessageQuotingStoredTextIsUtf8) {
    exec("CREATE UNIQUE INDEX ITEMS_NAME ON ITEMS (NAME)");
    Transaction t(db);
    Statement ins(t, "INSERT INTO ITEMS (ID, NAME) VALUES (?, ?)");
    ins.set(0u, 1).set(1u, "Peña").execute();
    try {
        // Only the ID is set anew; NAME still holds "Peña" from the first run, which breaks the
        // unique index.
        ins.set(0u, 2).execute();
        FAIL() << "no duplicate";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("'Peña'"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace velmor::db::testing

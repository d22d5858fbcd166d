/*
 * Checks the XML text that write_packet makes from an open statement, and the two functions that
 * escape attribute values. The database tests share a fixture: each gets a temporary database with
 * one table, fills it with insert or its own SQL, then takes the packet of a SELECT through
 * packet_of. Writer and reader use separate transactions, so rows must be committed before they
 * are read. Results are compared with golden files, with literal fragments or with the same value
 * produced along another path. The escape tests work on plain strings and need no database.
 */
#include "messages/packets/packet_writer.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <fstream>
#include <sstream>

#include "platform/text/codepage.h"
#include "testing/environment.h"
#include "testing/temp_database.h"

namespace velmor::packets {
namespace {

using testkit::TempDatabase;

// Line breaks at the end are cut because a packet has none, while a golden file may be saved with
// one. A file that cannot be opened gives an empty string, so the comparison then fails against an
// empty text and not with a read error.
std::string read_data_file(const std::string& name) {
    const std::string path =
        (testkit::source_dir() / "messages/packets/tests/data" / name).string();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // Takes off any mix of CR and LF, so an ending of "\r\n\n" loses all three bytes; the empty()
    // test comes first because back() needs at least one character.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

class PacketWriterTest : public ::testing::Test {
  protected:
    // gtest builds a new fixture object for each test, so the table is created in a database no
    // other test has touched. execute_immediate commits, which makes the table visible to the
    // transactions that follow.
    void SetUp() override {
        db_.attachment().execute_immediate(
            "CREATE TABLE MUESTRA (ID INTEGER NOT NULL, NOMBRE VARCHAR(40), "
            "IMPORTE NUMERIC(15,2), CANTIDAD DOUBLE PRECISION, FECHA DATE, HORA TIME, "
            "MOMENTO TIMESTAMP)");
    }

    // Values are bound by position, so the parameter indexes must follow the column order of the
    // CREATE TABLE above. An empty optional becomes NULL through the optional overload of set.
    void insert(std::int32_t id, std::optional<std::string> nombre,
                std::optional<text::Decimal> importe, std::optional<double> cantidad,
                std::optional<text::Date> fecha, std::optional<text::Time> hora,
                std::optional<text::DateTime> momento) {
        db::Transaction tr(db_.attachment());
        db::Statement st(tr, "INSERT INTO MUESTRA VALUES (?, ?, ?, ?, ?, ?, ?)");
        st.set(0, id).set(1, nombre).set(2, importe).set(3, cantidad);
        st.set(4, fecha).set(5, hora).set(6, momento);
        st.execute();
        // Without the commit the destructor of tr would roll the row back and packet_of would not
        // see it.
        tr.commit();
    }

    // The statement is opened but not fetched from: write_packet walks the cursor itself. The
    // transaction only reads, so it is left to roll back when it goes out of scope, after st,
    // which it must outlive.
    std::string packet_of(std::string_view sql) {
        db::Transaction tr(db_.attachment());
        db::Statement st(tr, sql);
        st.open();
        return write_packet(st);
    }

    TempDatabase db_;
};

// The ORDER BY fixes the order of the rows, without which a comparison of whole packets could fail
// by chance.
constexpr std::string_view kSelect =
    "SELECT ID, NOMBRE, IMPORTE, CANTIDAD, FECHA, HORA, MOMENTO FROM MUESTRA ORDER BY ID";

// Row 1 fills every column and mixes markup characters, CR, LF, tab, a backslash and a two-byte
// UTF-8 letter in its text. Row 2 is NULL except for the key and the timestamp, which has
// milliseconds where row 1 has midnight.
TEST_F(PacketWriterTest, WritesGoldenPacket) {
    insert(1, "a & b < \"c\" > 'd'\r\n\tx\\y \xC3\x91", text::Decimal::parse_or_throw("12.50"), 2.5,
           text::Date{2024, 3, 5}, text::Time{13, 45, 30, 123},
           text::DateTime{{2024, 3, 5}, {0, 0, 0, 0}});
    insert(2, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
           text::DateTime{{2024, 3, 5}, {8, 9, 10, 456}});
    EXPECT_EQ(packet_of(kSelect), read_data_file("writer_golden.xml"));
}

// Every value form the writer knows, at its edges: texts of the code page (the undefined bytes,
// NUL and the control characters XML forbids among them) in every kind of text column, doubles
// of both ends of the range and of both notations, numerics of each storage, midnight and
// sub-millisecond timestamps, the first and last dates.
TEST_F(PacketWriterTest, WritesGoldenPacketOfEveryForm) {
    using namespace std::string_literals;
    // In dialect 3 the numerics cover three storage sizes: NUMERIC(4,1) is kept in 16 bits,
    // NUMERIC(9,3) in 32, and NUMERIC(15,2) and NUMERIC(18,6) in 64.
    db_.attachment().execute_immediate(
        "CREATE TABLE FORMAS (ID INTEGER NOT NULL, TEXTO VARCHAR(80), CLAVE CHAR(6), "
        "ANSI VARCHAR(40) CHARACTER SET WIN1252, BYTES VARCHAR(20) CHARACTER SET OCTETS, "
        "D DOUBLE PRECISION, F FLOAT, N6 NUMERIC(18,6), N2 NUMERIC(15,2), N3 NUMERIC(9,3), "
        "N1 NUMERIC(4,1), CHICO SMALLINT, GRANDE BIGINT, FECHA DATE, HORA TIME, "
        "MOMENTO TIMESTAMP, SINO BOOLEAN, NOTA BLOB SUB_TYPE TEXT)");
    // The first six values are bound as parameters. The other eleven are spliced into the INSERT
    // as SQL text, so the engine parses them itself.
    struct Row {
        std::optional<std::string> texto, clave, ansi, bytes;
        std::optional<double> d, f;
        std::string_view literals;  // the columns N6 to NOTA
    };
    // Must hold one NULL for each of the eleven columns from N6 to NOTA, or the engine refuses the
    // INSERT for its number of values.
    constexpr std::string_view kNoLiterals =
        "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL";
    // The position of a row gives its ID, so a row added in the middle renumbers those after it
    // and changes the golden packet; add new ones at the end. Some literals are not exact doubles:
    // 9007199254740993.0 is held as 9007199254740992, and 0.99999999999999994 as the double just
    // below 1. F is a 32-bit column, so its 0.1 comes back as a double near 0.10000000149.
    const Row rows[] = {
        {"\xE2\x82\xAC \xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xBA \xC3\xB1\xC3\x91 "
         "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D \xE2\x80\x9E\xE2\x80\xB0\xC5\xB8 "
         "\xC3\xBF\xC2\xA0\xC2\xBF",
         "\xC3\x91u", "se\xC3\xB1or & <ni\xC3\xB1o>", "a<b>&\"'\\", 0.0, 0.0,
         "0, 0, 0, 0, 0, 0, DATE '0001-01-01', TIME '00:00:00', TIMESTAMP '0001-01-01 00:00:00', "
         "FALSE, ''"},
        {"x\0y\x01z\x0B\x1F\x7F \"'&<>\r\n\t\\ fin"s, "", "", "", -0.0, -1.5,
         "-0.000001, -0.05, -0.001, -0.1, -32768, -9223372036854775807, DATE '9999-12-31', "
         "TIME '23:59:59.9999', TIMESTAMP '9999-12-31 23:59:59.9999', TRUE, "
         "'l\xC3\xADnea 1' || ASCII_CHAR(13) || ASCII_CHAR(10) || '\xE2\x82\xAC'"},
        {"  con blancos  ", " a ", std::nullopt, std::nullopt, 1.7976931348623157e308, 3.4e38,
         "999999999999.999999, 9999999999999.99, 999999.999, 999.9, 32767, 9223372036854775807, "
         "DATE '2000-02-29', TIME '12:00:00.0001', TIMESTAMP '2024-02-29 00:00:00.0001', NULL, "
         "NULL"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 4.9406564584124654e-324, 1e-38,
         "-123.456789, 12.5, 1.5, -12.5, 1, 1, DATE '1899-12-30', TIME '00:00:00.0010', "
         "TIMESTAMP '1899-12-30 12:00:00', NULL, NULL"},
        {"0.1 + 0.2", "", "", "", 0.1 + 0.2, 0.1,
         "0.5, 0.01, 0.5, 0.5, 0, 0, NULL, NULL, TIMESTAMP '2024-03-05 00:00:00.0000', NULL, "
         "NULL"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1e16, 16777216,
         "0.000001, 0.10, 0.010, 0.0, NULL, NULL, NULL, NULL, TIMESTAMP '2024-03-05 00:00:01', "
         "NULL, NULL"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 9999999999999998, 0.0001,
         "1, 1, 1, 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL"},
        {{}, {}, {}, {}, 0.0001, 1e-5, kNoLiterals},
        {{}, {}, {}, {}, 0.00001, 123456.7, kNoLiterals},
        {{}, {}, {}, {}, 1e15, 1e10, kNoLiterals},
        {{}, {}, {}, {}, 123456789012345678.0, -1e-10, kNoLiterals},
        {{}, {}, {}, {}, 2.2250738585072014e-308, 0.333333333, kNoLiterals},
        {{}, {}, {}, {}, -9.999999999999999e22, 1e-45, kNoLiterals},
        {{}, {}, {}, {}, 2.0 / 3.0, 100, kNoLiterals},
        {{}, {}, {}, {}, 99999999999999999.0, 9.999999e-5, kNoLiterals},
        {{}, {}, {}, {}, 9007199254740993.0, -0.0, kNoLiterals},
        {{}, {}, {}, {}, 0.99999999999999994, 1e-30, kNoLiterals},
        {{}, {}, {}, {}, 5e-5, 0.000123456789, kNoLiterals},
        {{}, {}, {}, {}, 1234567890123456.7, 9.5, kNoLiterals},
    };
    int id = 0;
    for (const Row& r : rows) {
        db::Transaction tr(db_.attachment());
        // The literals are part of the SQL text, so each row needs a statement of its own. The
        // seven marks stand for the columns ID to F.
        db::Statement st(
            tr, "INSERT INTO FORMAS VALUES (?, ?, ?, ?, ?, ?, ?, " + std::string(r.literals) + ")");
        st.set(0, ++id).set(1, r.texto).set(2, r.clave).set(3, r.ansi).set(4, r.bytes);
        st.set(5, r.d).set(6, r.f).execute();
        tr.commit();
    }
    // SELECT * gives the columns in the order of the CREATE TABLE, so moving a column there
    // changes the golden packet too.
    EXPECT_EQ(packet_of("SELECT * FROM FORMAS ORDER BY ID"),
              read_data_file("writer_golden_forms.xml"));
}

// Through an attachment in UTF8 the engine hands over the texts of a code-page column already
// in UTF-8: the packet is the one of an attachment in the code page.
TEST_F(PacketWriterTest, SamePacketThroughAnAttachmentInUtf8) {
    db_.attachment().execute_immediate(
        "CREATE TABLE ANSI (ID INTEGER NOT NULL, NOMBRE VARCHAR(40) CHARACTER SET WIN1252)");
    {
        // The block ends the writing transaction and its statement before either packet is read.
        db::Transaction tr(db_.attachment());
        db::Statement st(tr, "INSERT INTO ANSI VALUES (?, ?)");
        st.set(0, 1).set(1, "\xE2\x82\xAC se\xC3\xB1or & <ni\xC3\xB1o> \xC5\xB8\xE2\x80\xB0\tfin");
        st.execute();
        // The second run reuses the prepared statement and stores an empty text, which is not the
        // same as NULL.
        st.set(0, 2).set(1, "").execute();
        tr.commit();
    }
    constexpr std::string_view kTexts = "SELECT ID, NOMBRE FROM ANSI ORDER BY ID";
    const std::string expected = packet_of(kTexts);
    // The last comparison only shows that both packets agree; this one makes sure that the text
    // they agree on is the right one.
    EXPECT_NE(expected.find("\xE2\x82\xAC se\xC3\xB1or &amp; &lt;ni\xC3\xB1o&gt;"),
              std::string::npos);
    // Opens the same file a second time while db_ stays attached. Being a local, it detaches at
    // the end of the test, before the fixture's database is destroyed.
    db::Attachment utf8 =
        db::Attachment::attach(db_.file().string(), db::AttachOptions().set_charset("UTF8"));
    db::Transaction tr(utf8);
    db::Statement st(tr, kTexts);
    st.open();
    EXPECT_EQ(write_packet(st), expected);
}

// The table exists but holds no rows, so the cursor ends at its first fetch.
TEST_F(PacketWriterTest, EmptyResultHasEmptyRowdata) {
    EXPECT_EQ(packet_of(kSelect), read_data_file("writer_empty.xml"));
}

// A line break inside a value is kept as a character reference, while the byte 0x1F is dropped:
// "dos", 0x1F, "tres" comes out as "dostres".
TEST_F(PacketWriterTest, PacketIsOneLineWithoutUnitSeparator) {
    insert(1, "uno\ndos\x1Ftres\r", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
           std::nullopt);
    const std::string packet = packet_of(kSelect);
    EXPECT_EQ(packet.find('\n'), std::string::npos);
    EXPECT_EQ(packet.find('\r'), std::string::npos);
    EXPECT_EQ(packet.find('\x1F'), std::string::npos);
    EXPECT_NE(packet.find(R"(NOMBRE="uno&#010;dostres&#013;")"), std::string::npos);
}

TEST_F(PacketWriterTest, WritesNumberNotations) {
    struct Case {
        std::string_view sql;
        std::string_view attribute;
    };
    // Numerics keep all their declared decimals, so 3 with scale 4 is "3.0000", while a double has
    // only the digits it needs. Milliseconds follow the seconds with no point between them:
    // 00:00:00.001 is "00:00:00001". Blobs, text ones included, are written in base64, so 'abc' is
    // "YWJj".
    const Case cases[] = {
        {"SELECT CAST(-0.05 AS NUMERIC(9,2)) AS V FROM RDB$DATABASE", R"(V="-0.05")"},
        {"SELECT CAST(3 AS NUMERIC(18,4)) AS V FROM RDB$DATABASE", R"(V="3.0000")"},
        {"SELECT CAST(-123.4 AS NUMERIC(4,1)) AS V FROM RDB$DATABASE", R"(V="-123.4")"},
        {"SELECT CAST(0.1 AS DOUBLE PRECISION) AS V FROM RDB$DATABASE", R"(V="0.1")"},
        {"SELECT CAST(1e20 AS DOUBLE PRECISION) AS V FROM RDB$DATABASE", R"(V="1E+20")"},
        {"SELECT CAST(-7 AS SMALLINT) AS V FROM RDB$DATABASE", R"(V="-7")"},
        {"SELECT CAST(9000000000 AS BIGINT) AS V FROM RDB$DATABASE", R"(V="9000000000")"},
        {"SELECT TRUE AS V FROM RDB$DATABASE", R"(V="TRUE")"},
        {"SELECT CAST('abc' AS BLOB SUB_TYPE BINARY) AS V FROM RDB$DATABASE", R"(V="YWJj")"},
        {"SELECT CAST(0 AS NUMERIC(15,2)) AS V FROM RDB$DATABASE", R"(V="0.00")"},
        {"SELECT CAST(2 AS DOUBLE PRECISION) / 3 AS V FROM RDB$DATABASE",
         R"(V="0.6666666666666666")"},
        {"SELECT CAST(123456789012.5 AS DOUBLE PRECISION) AS V FROM RDB$DATABASE",
         R"(V="123456789012.5")"},
        {"SELECT CAST(-0.00001 AS DOUBLE PRECISION) AS V FROM RDB$DATABASE", R"(V="-1E-05")"},
        {"SELECT FALSE AS V FROM RDB$DATABASE", R"(V="FALSE")"},
        {"SELECT CAST('a' || ASCII_CHAR(10) AS BLOB SUB_TYPE TEXT) AS V FROM RDB$DATABASE",
         R"(V="YQo=")"},
        {"SELECT TIME '00:00:00.001' AS V FROM RDB$DATABASE", R"(V="00:00:00001")"},
        {"SELECT TIME '23:59:59.999' AS V FROM RDB$DATABASE", R"(V="23:59:59999")"},
        {"SELECT TIMESTAMP '2024-12-31 00:00:00.001' AS V FROM RDB$DATABASE",
         R"(V="20241231T00:00:00001")"},
        {"SELECT DATE '0987-01-02' AS V FROM RDB$DATABASE", R"(V="09870102")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // RDB$DATABASE has a single row, and the searched text runs from "<ROW " to "/>", so the
        // attribute must be all that the row holds. The query runs a second time only when the
        // check fails, to show the packet.
        EXPECT_NE(packet_of(c.sql).find(std::string("<ROW ") + std::string(c.attribute) + "/>"),
                  std::string::npos)
            << packet_of(c.sql);
    }
}

TEST_F(PacketWriterTest, DescribesEachColumnType) {
    struct Case {
        std::string_view expression;
        std::string_view field;
    };
    // WIDTH counts characters and not bytes: CHAR(3) in UTF8 gives 3, although such a character
    // can take four bytes. A FLOAT is described as r8, like a double.
    const Case cases[] = {
        {"CAST(1 AS SMALLINT)", R"(fieldtype="i2")"},
        {"CAST(1 AS BIGINT)", R"(fieldtype="i8")"},
        {"CAST(1 AS FLOAT)", R"(fieldtype="r8")"},
        {"CAST(1 AS NUMERIC(9,3))", R"(fieldtype="fixed" WIDTH="9" DECIMALS="3")"},
        {"CAST('x' AS CHAR(3) CHARACTER SET UTF8)", R"(fieldtype="string" WIDTH="3")"},
        {"CAST('x' AS VARCHAR(7) CHARACTER SET WIN1252)", R"(fieldtype="string" WIDTH="7")"},
        {"CAST('x' AS BLOB SUB_TYPE TEXT)", R"(fieldtype="bin.hex" SUBTYPE="Text")"},
        {"CAST('x' AS BLOB SUB_TYPE BINARY)", R"(fieldtype="bin.hex" SUBTYPE="Binary")"},
        {"TRUE", R"(fieldtype="boolean")"},
        {"CAST(NULL AS DATE)", R"(fieldtype="date")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const std::string packet =
            packet_of("SELECT " + std::string(c.expression) + " AS V FROM RDB$DATABASE");
        const std::string field = R"(<FIELD attrname="V" )" + std::string(c.field);
        // The engine decides whether an expression can be NULL, and a field that cannot has
        // required="true" added. Both endings are accepted; the closing "/>" in each rules out any
        // other attribute.
        EXPECT_TRUE(packet.find(field + "/>") != std::string::npos ||
                    packet.find(field + R"( required="true"/>)") != std::string::npos)
            << packet;
    }
}

TEST(PacketWriterEscape, EscapesAttributeCharacters) {
    std::string out;
    // The backslash is escaped as well, 0x1F leaves nothing behind, and the two bytes of the UTF-8
    // letter pass unchanged.
    append_escaped(out, "&<>\"'\r\n\t\\\x1F\xC3\x91z");
    EXPECT_EQ(out, "&amp;&lt;&gt;&quot;&apos;&#013;&#010;&#009;&#092;\xC3\x91z");
}

// Code-page bytes are written as their UTF-8 escaped: every byte alone and in runs of
// mixed bytes, as converting first and escaping then writes them.
TEST(PacketWriterEscape, Cp1252BytesWriteAsTheirUtf8Escaped) {
    std::string all;
    // The counter is an int because a char cannot reach 256, which the loop needs in order to end.
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        // Starting from "x" shows that the function appends to the string and does not replace
        // what it holds.
        std::string out = "x";
        append_escaped_cp1252(out, byte);
        std::string expected = "x";
        append_escaped(expected, text::cp1252_to_utf8(byte));
        EXPECT_EQ(out, expected) << b;
        all += byte;
    }
    // The run of 200 equal bytes grows in conversion: 0xF1 takes two bytes in UTF-8, so the result
    // has 400.
    for (const std::string& bytes :
         {all, std::string("precio \x80 5 & \"caf\xE9\" \x85\n\x81\x9D\x00fin", 27),
          std::string(200, '\xF1')}) {
        std::string out;
        append_escaped_cp1252(out, bytes);
        std::string expected;
        append_escaped(expected, text::cp1252_to_utf8(bytes));
        EXPECT_EQ(out, expected);
    }
}

TEST(PacketWriterEscape, LeavesOutEveryControlCharacterXmlForbids) {
    std::string value;
    // Starts at 1, so NUL is not part of this value. Of the 31 characters only tab, LF and CR come
    // out, as references.
    for (char c = 1; c < 0x20; ++c) {
        value += c;
    }
    std::string out;
    append_escaped(out, value);
    EXPECT_EQ(out, "&#009;&#010;&#013;");
    std::string doc = "<R a=\"";
    // The length 6 counts x, 0x01, 0x0B, y, 0x1F and z. Parsing the element back shows that the
    // three control characters are gone and the letters around them are intact.
    append_escaped(doc, std::string("x\x01\x0By\x1Fz", 6));
    doc += "\"/>";
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(doc.c_str()));
    EXPECT_STREQ(parsed.child("R").attribute("a").value(), "xyz");
}

}  // namespace
}  // namespace velmor::packets

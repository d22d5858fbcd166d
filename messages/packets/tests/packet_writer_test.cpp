#include "messages/packets/packet_writer.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <fstream>
#include <sstream>

#include "testing/temp_database.h"

namespace velmor::packets {
namespace {

using testkit::TempDatabase;

std::string read_data_file(const std::string& name) {
    const std::string path =
        std::string(std::getenv("VELMOR_SOURCE_DIR")) + "/messages/packets/tests/data/" + name;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

class PacketWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.attachment().execute_immediate(
            "CREATE TABLE MUESTRA (ID INTEGER NOT NULL, NOMBRE VARCHAR(40), "
            "IMPORTE NUMERIC(15,2), CANTIDAD DOUBLE PRECISION, FECHA DATE, HORA TIME, "
            "MOMENTO TIMESTAMP)");
    }

    void insert(std::int32_t id, std::optional<std::string> nombre,
                std::optional<text::Decimal> importe, std::optional<double> cantidad,
                std::optional<text::Date> fecha, std::optional<text::Time> hora,
                std::optional<text::DateTime> momento) {
        db::Transaction tr(db_.attachment());
        db::Statement st(tr, "INSERT INTO MUESTRA VALUES (?, ?, ?, ?, ?, ?, ?)");
        st.set(0, id).set(1, nombre).set(2, importe).set(3, cantidad);
        st.set(4, fecha).set(5, hora).set(6, momento);
        st.execute();
        tr.commit();
    }

    std::string packet_of(std::string_view sql) {
        db::Transaction tr(db_.attachment());
        db::Statement st(tr, sql);
        st.open();
        return write_packet(st);
    }

    TempDatabase db_;
};

constexpr std::string_view kSelect =
    "SELECT ID, NOMBRE, IMPORTE, CANTIDAD, FECHA, HORA, MOMENTO FROM MUESTRA ORDER BY ID";

TEST_F(PacketWriterTest, WritesGoldenPacket) {
    insert(1, "a & b < \"c\" > 'd'\r\n\tx\\y \xC3\x91", text::Decimal::parse_or_throw("12.50"), 2.5,
           text::Date{2024, 3, 5}, text::Time{13, 45, 30, 123},
           text::DateTime{{2024, 3, 5}, {0, 0, 0, 0}});
    insert(2, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
           text::DateTime{{2024, 3, 5}, {8, 9, 10, 456}});
    EXPECT_EQ(packet_of(kSelect), read_data_file("writer_golden.xml"));
}

TEST_F(PacketWriterTest, EmptyResultHasEmptyRowdata) {
    EXPECT_EQ(packet_of(kSelect), read_data_file("writer_empty.xml"));
}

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
        EXPECT_TRUE(packet.find(field + "/>") != std::string::npos ||
                    packet.find(field + R"( required="true"/>)") != std::string::npos)
            << packet;
    }
}

TEST(PacketWriterEscape, EscapesAttributeCharacters) {
    std::string out;
    append_escaped(out, "&<>\"'\r\n\t\\\x1F\xC3\x91z");
    EXPECT_EQ(out, "&amp;&lt;&gt;&quot;&apos;&#013;&#010;&#009;&#092;\xC3\x91z");
}

TEST(PacketWriterEscape, LeavesOutEveryControlCharacterXmlForbids) {
    std::string value;
    for (char c = 1; c < 0x20; ++c) {
        value += c;
    }
    std::string out;
    append_escaped(out, value);
    EXPECT_EQ(out, "&#009;&#010;&#013;");
    std::string doc = "<R a=\"";
    append_escaped(doc, std::string("x\x01\x0By\x1Fz", 6));
    doc += "\"/>";
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(doc.c_str()));
    EXPECT_STREQ(parsed.child("R").attribute("a").value(), "xyz");
}

}  // namespace
}  // namespace velmor::packets

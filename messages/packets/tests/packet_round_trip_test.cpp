// Rows of a real database, written as a packet and read back through each unit's reader.
#include <gtest/gtest.h>

#include "messages/packets/packet_writer.h"
#include "messages/packets/tests/unit_cases.h"
#include "platform/text/decimal.h"
#include "platform/text/numbers.h"
#include "testing/temp_database.h"

namespace velmor::packets {
namespace {

using testing::CaseNames;
using testing::KeyedUnitCases;
using testing::UnitCases;
using testkit::TempDatabase;

// Three rows put the one with NULL texts, row 1, between two filled ones.
constexpr int kRows = 3;

// The table of a row layout: INTEGER, NUMERIC(15,4) or VARCHAR(80) per attribute.
template <class Row>
void create_table(db::Attachment& attachment) {
    std::string ddl = "CREATE TABLE PAQUETE (";
    for (const AttributeSpec& a : Row::kAttributes) {
        // The names are pasted into the DDL, where parameters cannot be used, so each must be a
        // plain identifier.
        ASSERT_TRUE(db::is_plain_identifier(a.name));
        ddl += std::string(a.name) + (a.kind == AttributeKind::Int     ? " INTEGER,"
                                      : a.kind == AttributeKind::Float ? " NUMERIC(15,4),"
                                                                       : " VARCHAR(80),");
    }
    // Turns the comma after the last column into the closing parenthesis. This needs at least one
    // attribute, or the opening parenthesis would be overwritten.
    ddl.back() = ')';
    attachment.execute_immediate(ddl);
}

// Row 0, column 0 gives -500 and row 2, column 3 gives 1503. Values differ between cells as long
// as a layout has fewer than 1000 columns, and they grow with the row, which the probe test relies
// on.
std::int32_t int_value(int row, std::size_t column) {
    return row * 1000 + static_cast<std::int32_t>(column) - 500;
}
text::Decimal decimal_value(int row, std::size_t column) {
    // Row 0, column 0 is -7 units, or -0.0007; row 1, column 1 is 102493 units, or 10.2493. The -7
    // makes use of all four decimals.
    return text::Decimal::from_units(row * 100000 + static_cast<std::int64_t>(column) * 2500 - 7,
                                     4);
}
// Row 1 holds NULL texts; the others markup, line breaks, "Ñ" and the unit separator.
std::optional<std::string> text_value(int row, std::size_t column) {
    if (row == 1) {
        return std::nullopt;
    }
    // The "!" after the unit separator shows that dropping that character does not cut off the
    // rest of the text.
    return "\xC3\x91 & <\"" + text::format_int(row) + "\">\r\n\t\\" +
           text::format_int(static_cast<std::int64_t>(column)) + "\x1F" + "!";
}
// What text_value turns into after the trip: a NULL has no attribute and reads as empty text, and
// U+001F is gone. CR, LF and TAB come back only because they are written as references; an XML
// parser turns bare ones in attributes into spaces.
std::string text_read(int row, std::size_t column) {
    if (row == 1) {
        return "";
    }
    return "\xC3\x91 & <\"" + text::format_int(row) + "\">\r\n\t\\" +
           text::format_int(static_cast<std::int64_t>(column)) + "!";
}

template <class Row>
void insert_rows(db::Attachment& attachment) {
    std::string sql = "INSERT INTO PAQUETE VALUES (";
    // One placeholder per attribute, so three columns give "?, ?, ?".
    for (std::size_t i = 0; i < Row::kAttributes.size(); ++i) {
        sql += i == 0 ? "?" : ", ?";
    }
    sql += ")";
    db::Transaction tr(attachment);
    db::Statement st(tr, sql);
    for (int r = 0; r < kRows; ++r) {
        for (std::size_t c = 0; c < Row::kAttributes.size(); ++c) {
            const auto index = static_cast<unsigned>(c);
            switch (Row::kAttributes[c].kind) {
                case AttributeKind::Int:
                    st.set(index, int_value(r, c));
                    break;
                case AttributeKind::Float:
                    st.set(index, decimal_value(r, c));
                    break;
                case AttributeKind::Text:
                case AttributeKind::AnsiText:
                    st.set(index, text_value(r, c));
                    break;
            }
        }
        // The statement is prepared once and run per row. Each pass sets every parameter, so no
        // value carries over from the row before.
        st.execute();
    }
    // packet_of reads in a transaction of its own, which would not see uncommitted rows.
    tr.commit();
}

std::string packet_of(db::Attachment& attachment, std::string_view sql) {
    db::Transaction tr(attachment);
    db::Statement st(tr, sql);
    // write_packet expects an open cursor and takes all its remaining rows.
    st.open();
    return write_packet(st);
}

template <class Case>
class PacketRoundTripTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture object for each test, so PAQUETE is created in a fresh
    // database every time.
    TempDatabase db_;
};
TYPED_TEST_SUITE(PacketRoundTripTest, UnitCases, CaseNames);

TYPED_TEST(PacketRoundTripTest, FetchedRowsReadBackThroughTheUnit) {
    using Row = typename TypeParam::Unit::Row;
    create_table<Row>(this->db_.attachment());
    insert_rows<Row>(this->db_.attachment());

    const std::string packet = packet_of(this->db_.attachment(), "SELECT * FROM PAQUETE");
    // The inserted texts contain line feeds, so a bare one in the packet would mean that escaping
    // was skipped.
    EXPECT_EQ(packet.find('\n'), std::string::npos);
    documents::XmlDocument doc(packet);
    const auto rows = TypeParam::root(doc).Get_ROWDATA();
    ASSERT_EQ(rows.GetCount(), kRows);
    for (int r = 0; r < kRows; ++r) {
        const Row row = rows.Get_ROW(r);
        std::size_t c = 0;
        Row::ForEachGetter([&](std::string_view name, auto getter) {
            const auto value = (row.*getter)();
            if constexpr (std::is_same_v<decltype(value), const std::int32_t>) {
                EXPECT_EQ(value, int_value(r, c)) << name;
            } else if constexpr (std::is_same_v<decltype(value), const double>) {
                EXPECT_EQ(value, decimal_value(r, c).to_double()) << name;
            } else {
                EXPECT_EQ(value, text_read(r, c)) << name;
            }
            // Expected values depend on the column number, so the getters must be visited in the
            // order of kAttributes, which is also the order of the table's columns.
            ++c;
        });
    }
}

template <class Case>
class PacketProbeTest : public ::testing::Test {
  protected:
    TempDatabase db_;
};
TYPED_TEST_SUITE(PacketProbeTest, KeyedUnitCases, CaseNames);

// The reply of a largest-key request: MAX of the key, NULL over an empty selection.
TYPED_TEST(PacketProbeTest, LargestKeyOrZeroOverAnEmptySelection) {
    using Unit = typename TypeParam::Unit;
    create_table<typename Unit::Row>(this->db_.attachment());
    const std::string key(Unit::kKey);
    const std::string probe = "SELECT MAX(" + key + ") AS " + key + " FROM PAQUETE";

    // The table is still empty, but MAX always returns one row, here with NULL. The packet
    // therefore has one ROW without the key attribute, which the probe reads as 0.
    documents::XmlDocument empty(packet_of(this->db_.attachment(), probe));
    ASSERT_EQ(TypeParam::root(empty).Get_ROWDATA().GetCount(), 1);
    EXPECT_EQ(ReadLastKey<Unit>(empty), 0);

    insert_rows<typename Unit::Row>(this->db_.attachment());
    documents::XmlDocument full(packet_of(this->db_.attachment(), probe));
    std::size_t key_column = 0;
    // Relies on kKey being one of the layout's attribute names; the loop has no other end.
    while (Unit::Row::kAttributes[key_column].name != Unit::kKey) {
        ++key_column;
    }
    // int_value grows by 1000 per row, so the last row holds the maximum: a key in column 0 gives
    // 2000 - 500 = 1500.
    EXPECT_EQ(ReadLastKey<Unit>(full), int_value(kRows - 1, key_column));
}

}  // namespace
}  // namespace velmor::packets

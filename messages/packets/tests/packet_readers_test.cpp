/*
 * Checks the packet readers from XML text to typed values. The typed tests repeat the same checks
 * for each unit case: its fixture is read column by column against the layout, foreign roots are
 * refused, and packets without rows count none. The remaining tests feed small literal packets to
 * chosen units and fix the exact results for conversions, absent values, indexes, metadata and key
 * probes. Failures go through message_of where their wording matters, so a changed message breaks
 * a test just as a missing failure does.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "messages/packets/tests/unit_cases.h"
#include "platform/text/numbers.h"
#include "testing/environment.h"

// The units' macros stay inside their headers.
#if defined(VELMOR_PACKET_ROW) || defined(VELMOR_PACKET_NAMES) || defined(VELMOR_CLIENTES_ROW) || \
    defined(VELMOR_FIELDS)
#error "a packet table macro leaks out of its header"
#endif

namespace velmor::packets {
namespace {

using documents::XmlDocument;
using text::ConversionError;

// A missing file is reported with EXPECT_TRUE because the ASSERT macros need a function returning
// void. The caller then goes on with an empty text.
std::string read_fixture(std::string_view name) {
    const std::string path =
        (testkit::source_dir() / "messages/packets/tests/data" / (std::string(name) + ".xml"))
            .string();
    // Binary mode keeps the file's line ends and bytes as they are on every platform.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts on the DOM node itself, not through the row's getters, so the result can show whether a
// getter added an attribute.
int attribute_count(const XmlNode& node) {
    int n = 0;
    for (auto a = node.GetDOMNode().first_attribute(); a; a = a.next_attribute()) {
        ++n;
    }
    return n;
}

// Compares a FIELD's fieldtype with the kind the layout gives the column. Text and AnsiText both
// expect "string", so this check cannot tell them apart; ArticleKeyReadsThroughTheCodePage covers
// the code page.
bool kind_matches(std::string_view fieldtype, AttributeKind kind) {
    switch (kind) {
        case AttributeKind::Int:
            return fieldtype == "i4";
        case AttributeKind::Float:
            return fieldtype == "r8";
        case AttributeKind::Text:
        case AttributeKind::AnsiText:
            return fieldtype == "string";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers
    // that warn about unhandled enumerators can point here when a kind is added.
    return false;
}

// Each unit against its fixture: a packet whose METADATA names every column of the layout in
// order, with its type, and whose one ROW carries every column.
template <class Case>
class PacketUnitTest : public ::testing::Test {};
using testing::CaseNames;
using testing::UnitCases;
// Instantiates every TYPED_TEST of this suite once per case. A case supplies the Unit, the fixture
// name kName and root(), which binds the document.
TYPED_TEST_SUITE(PacketUnitTest, UnitCases, CaseNames);

TYPED_TEST(PacketUnitTest, ReadsEveryColumnOfItsFixture) {
    using Row = typename TypeParam::Unit::Row;
    XmlDocument doc(read_fixture(TypeParam::kName));
    const auto root = TypeParam::root(doc);

    const auto fields = root.Get_METADATA().Get_FIELDS();
    // Must be an ASSERT: the loop below indexes kAttributes by the number of fields read, and a
    // surplus FIELD would run past its end.
    ASSERT_EQ(fields.GetCount(), static_cast<int>(Row::kAttributes.size()));
    std::size_t i = 0;
    for (const auto field : fields) {
        const AttributeSpec& spec = Row::kAttributes[i++];
        // The index has already moved on, so the message counts columns from 1.
        EXPECT_EQ(spec.name, field.Get_attrname()) << "column " << i;
        EXPECT_TRUE(kind_matches(field.Get_fieldtype(), spec.kind)) << spec.name;
    }

    const auto rows = root.Get_ROWDATA();
    ASSERT_EQ(rows.GetCount(), 1);
    const Row row = rows.Get_ROW(0);
    // Taken before the getters run and compared after them.
    const int present = attribute_count(row);
    Row::ForEachGetter([&](std::string_view name, auto getter) {
        // The raw text comes straight from the DOM under the layout's name, so a getter that reads
        // a different attribute shows up as a mismatch.
        const std::string raw = row.GetDOMNode().attribute(std::string(name).c_str()).value();
        const auto value = (row.*getter)();
        // The compared types carry const because value is declared const auto. Without it neither
        // numeric branch would match, and numbers would fall through to the text comparison.
        if constexpr (std::is_same_v<decltype(value), const std::int32_t>) {
            // Compared as text, so the fixture has to spell its integers the way format_int does.
            EXPECT_EQ(text::format_int(value), raw) << name;
        } else if constexpr (std::is_same_v<decltype(value), const double>) {
            // Exact equality is fine here, since both numbers are converted from the same text.
            EXPECT_EQ(value, text::parse_double(raw).value()) << name;
        } else {
            EXPECT_EQ(value, raw) << name;
        }
    });
    EXPECT_EQ(attribute_count(row), present) << "a getter reached an attribute the row lacks";
}

TYPED_TEST(PacketUnitTest, BindsOnlyDatapacket) {
    // XML names are case-sensitive, so the first two roots differ from DATAPACKET just as much as
    // the third does.
    for (const char* text : {"<datapacket/>", "<DataPacket><ROWDATA/></DataPacket>", "<html/>"}) {
        XmlDocument doc(text);
        try {
            TypeParam::root(doc);
            // Reached only when binding did not throw.
            ADD_FAILURE() << text;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Interface not supported");
        }
    }
}

TYPED_TEST(PacketUnitTest, PacketWithoutRowsCountsNone) {
    // No ROWDATA at all, an empty one, and one holding just a foreign element and a comment:
    // GetCount counts ROW elements, not child nodes.
    for (const char* text : {"<DATAPACKET Version=\"2.0\"/>", "<DATAPACKET><ROWDATA/></DATAPACKET>",
                             "<DATAPACKET><ROWDATA><X/><!-- c --></ROWDATA></DATAPACKET>"}) {
        XmlDocument doc(text);
        EXPECT_EQ(TypeParam::root(doc).Get_ROWDATA().GetCount(), 0) << text;
    }
}

// Row values.

std::string message_of(const std::function<void()>& f) {
    // Returns the exception's text, or a fixed phrase that equals none of the expected messages,
    // so a missing failure shows up as a readable mismatch.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// An empty attribute and an absent one both fail with this text: to the number getters, both are
// Null.
constexpr std::string_view kNullInteger =
    "Could not convert variant of type (Null) into type (Integer)";
constexpr std::string_view kNullDouble =
    "Could not convert variant of type (Null) into type (Double)";

TEST(PacketRowValues, AbsentTextReadsEmptyAndIsNotAdded) {
    XmlDocument doc(
        R"(<DATAPACKET><ROWDATA><ROW CIUDAD="Le&#243;n" CIUDAD_ID="7"/></ROWDATA></DATAPACKET>)");
    const auto row = CiudadesIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
    // The reference &#243; is U+00F3, which the getter returns as the UTF-8 bytes C3 B3.
    EXPECT_EQ(row.Get_CIUDAD(), "Le\xC3\xB3n");
    EXPECT_EQ(row.Get_CIUDAD_ID(), 7);
    EXPECT_FALSE(row.HasAttribute("ESTADO"));
    EXPECT_EQ(row.Get_ESTADO(), "");
    // Asked again after the read, because a getter that created the attribute would still have
    // returned the right empty text.
    EXPECT_FALSE(row.HasAttribute("ESTADO"));
    EXPECT_EQ(row.Get_ESTADO(), "");
}

TEST(PacketRowValues, AbsentOrEmptyNumberFailsEveryTime) {
    XmlDocument doc(R"(<DATAPACKET><ROWDATA><ROW CIUDAD_ID=""/></ROWDATA></DATAPACKET>)");
    const auto row = CiudadesIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
    EXPECT_EQ(message_of([&] { row.Get_CIUDAD_ID(); }), kNullInteger);
    EXPECT_EQ(message_of([&] { row.Get_PAIS_ID(); }), kNullInteger);
    // Read a second time on purpose: the first failure must not leave anything behind that lets a
    // later read succeed.
    EXPECT_EQ(message_of([&] { row.Get_PAIS_ID(); }), kNullInteger);

    XmlDocument saldos(R"(<DATAPACKET><ROWDATA><ROW CLIENTE_ID="1"/></ROWDATA></DATAPACKET>)");
    const auto s = SaldosClientesIO::GetDATAPACKET(saldos).Get_ROWDATA().Get_ROW(0);
    EXPECT_EQ(message_of([&] { s.Get_SALDO_VENCIDO(); }), kNullDouble);
}

TEST(PacketRowValues, IntegerTexts) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Truncation would give 3 for
    // the latter, and rounding halves up would give 3 for the former.
    for (const Case c : {Case{"7", 7}, {"2.5", 2}, {"3.5", 4}, {"-12", -12}, {"0", 0}}) {
        XmlDocument doc("<DATAPACKET><ROWDATA><ROW CLIENTE_ID=\"" + std::string(c.text) +
                        "\"/></ROWDATA></DATAPACKET>");
        EXPECT_EQ(DAtrasoIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0).Get_CLIENTE_ID(), c.value)
            << c.text;
    }
    // A text that is no number fails with a message different from the Null one: it names OleStr
    // as the source and, for this column, Boolean as the target.
    XmlDocument bad(R"(<DATAPACKET><ROWDATA><ROW TATRASO="abc"/></ROWDATA></DATAPACKET>)");
    EXPECT_EQ(
        message_of([&] { DAtrasoIO::GetDATAPACKET(bad).Get_ROWDATA().Get_ROW(0).Get_TATRASO(); }),
        "Could not convert variant of type (OleStr) into type (Boolean)");
}

TEST(PacketRowValues, FloatTextsKeepSignAndFraction) {
    struct Case {
        const char* text;
        double value;
    };
    // Each of these values has an exact binary form, so the doubles can be compared with
    // EXPECT_EQ.
    for (const Case c : {Case{"12.50", 12.5}, {"0.5", 0.5}, {"2", 2.0}, {"-3.75", -3.75}}) {
        XmlDocument doc("<DATAPACKET><ROWDATA><ROW ARTICULO_ID=\"1\" EXIS_DISP=\"" +
                        std::string(c.text) + "\"/></ROWDATA></DATAPACKET>");
        const auto row = ExistenciasArticulosIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
        EXPECT_EQ(row.Get_EXIS_DISP(), c.value) << c.text;
    }
    XmlDocument bad(R"(<DATAPACKET><ROWDATA><ROW FACTOR_VENTA="x"/></ROWDATA></DATAPACKET>)");
    EXPECT_EQ(message_of([&] {
                  ArticulosIO::GetDATAPACKET(bad).Get_ROWDATA().Get_ROW(0).Get_FACTOR_VENTA();
              }),
              "Could not convert variant of type (OleStr) into type (Double)");
}

TEST(PacketRowValues, TextsPassUnchanged) {
    XmlDocument doc(
        R"(<DATAPACKET><ROWDATA><ROW ARTICULO_ID="1" UNIDADES="2.5" ES_REEMPLAZABLE="SIN VALOR"/></ROWDATA></DATAPACKET>)");
    const auto row = JuegosArtIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
    // UNIDADES is a text column here, although its value looks like a number, and it comes back
    // character for character.
    EXPECT_EQ(row.Get_UNIDADES(), "2.5");
    EXPECT_EQ(row.Get_ES_REEMPLAZABLE(), "SIN VALOR");
    EXPECT_EQ(row.Get_PERMITIR_MODIF_UNID(), "");
}

TEST(PacketRowValues, ArticleKeyReadsThroughTheCodePage) {
    // Ñ and € are in Windows-1252; Ā and 中 are not.
    XmlDocument doc(
        "<DATAPACKET><ROWDATA><ROW ARTICULO_ID=\"1\" CLAVE_ARTICULO=\"\xC3\x91-\xE2\x82\xAC-"
        "\xC4\x80-\xE4\xB8\xAD\"/></ROWDATA></DATAPACKET>");
    const auto row = ClaArticulosIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
    // The characters of the code page survive the way there and back. Each of the others becomes
    // one question mark, whether it took two bytes in UTF-8 like U+0100 or three like U+4E2D.
    EXPECT_EQ(row.Get_CLAVE_ARTICULO(), "\xC3\x91-\xE2\x82\xAC-?-?");
}

TEST(PacketRowValues, RowIndexOutsideTheRows) {
    XmlDocument doc(
        R"(<DATAPACKET><ROWDATA><ROW/><X/><ROW CIUDAD_ID="2"/></ROWDATA></DATAPACKET>)");
    const auto rows = CiudadesIO::GetDATAPACKET(doc).Get_ROWDATA();
    // The X element between the rows is not counted, so index 1 is the third child of ROWDATA.
    ASSERT_EQ(rows.GetCount(), 2);
    EXPECT_EQ(rows.Get_ROW(1).Get_CIUDAD_ID(), 2);
    // Index 2 equals the count and is the first one past the end. The message quotes the index
    // asked for, negative ones included.
    EXPECT_EQ(message_of([&] { rows.Get_ROW(2); }), "List index out of bounds (2)");
    EXPECT_EQ(message_of([&] { rows.Get_ROW(-1); }), "List index out of bounds (-1)");
}

TEST(PacketRowValues, AttributeNamesAreCaseSensitive) {
    XmlDocument doc(
        R"(<DATAPACKET><ROWDATA><ROW ciudad="x" cliente_id="1"/></ROWDATA></DATAPACKET>)");
    const auto row = CiudadesIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0);
    // The value under the lower-case name is not picked up; CIUDAD counts as absent and reads as
    // empty text.
    EXPECT_EQ(row.Get_CIUDAD(), "");
}

// Metadata.

TEST(PacketMetadata, ParamsTextOrCollection) {
    XmlDocument banks(
        R"(<DATAPACKET><METADATA><FIELDS><FIELD attrname="NOMBRE" fieldtype="string" WIDTH="40"><PARAM Name="n" Value="v" Roundtrip="True"/></FIELD></FIELDS><PARAMS>LCID</PARAMS></METADATA></DATAPACKET>)");
    const auto meta = CuentasBancariasIO::GetDATAPACKET(banks).Get_METADATA();
    // This unit's PARAMS is plain text, while FormasCobroIO below reads the element of the same
    // name as a collection of PARAM.
    EXPECT_EQ(meta.Get_PARAMS(), "LCID");
    const auto field = meta.Get_FIELDS().Get_FIELD(0);
    EXPECT_EQ(field.Get_fieldtype(), "string");
    // WIDTH is converted to a number, unlike the other attributes read here.
    EXPECT_EQ(field.Get_WIDTH(), 40);
    EXPECT_EQ(field.Get_PARAM().Get_Roundtrip(), "True");

    XmlDocument forms(
        R"(<DATAPACKET><METADATA><FIELDS/><PARAMS><PARAM Name="PRIMARY_KEY" Value="1" Type="i4"/></PARAMS></METADATA></DATAPACKET>)");
    const auto params = FormasCobroIO::GetDATAPACKET(forms).Get_METADATA().Get_PARAMS();
    ASSERT_EQ(params.GetCount(), 1);
    EXPECT_EQ(params.Get_PARAM(0).Get_Type(), "i4");
    EXPECT_EQ(params.Get_PARAM(0).Get_Name(), "PRIMARY_KEY");

    XmlDocument articles(
        R"(<DATAPACKET><METADATA><FIELDS><FIELD attrname="NOTAS" fieldtype="bin.hex" SUBTYPE="Text"/></FIELDS></METADATA></DATAPACKET>)");
    EXPECT_EQ(
        ArticulosIO::GetDATAPACKET(articles).Get_METADATA().Get_FIELDS().Get_FIELD(0).Get_SUBTYPE(),
        "Text");
}

TEST(PacketMetadata, ReadsOfAbsentElementsLeaveThePacketUnchanged) {
    XmlDocument doc(R"(<DATAPACKET Version="2.0"><ROWDATA><ROW/></ROWDATA></DATAPACKET>)");
    // Serialized by the same GetXML as the later comparison, so the two can differ only if the
    // document changed.
    const std::string before = doc.GetXML();
    const auto packet = ArticulosIO::GetDATAPACKET(doc);
    // METADATA is missing altogether, yet the chain of reads neither fails nor creates it:
    // collections come back empty, and the text form of PARAMS is "".
    EXPECT_EQ(packet.Get_METADATA().Get_FIELDS().GetCount(), 0);
    EXPECT_EQ(packet.Get_METADATA().Get_PARAMS().GetCount(), 0);
    EXPECT_EQ(CuentasBancariasIO::GetDATAPACKET(doc).Get_METADATA().Get_PARAMS(), "");
    const auto row = packet.Get_ROWDATA().Get_ROW(0);
    EXPECT_EQ(row.Get_NOMBRE(), "");
    EXPECT_EQ(message_of([&] { row.Get_ARTICULO_ID(); }), kNullInteger);
    EXPECT_EQ(message_of([&] { row.Get_FACTOR_VENTA(); }), kNullDouble);
    // The probe gives 0 for a row without its key, where a number getter of the same row throws.
    EXPECT_EQ(ReadLastKey<ArticulosIO::Unit>(doc), 0);
    EXPECT_EQ(doc.GetXML(), before);

    // Writes below two missing elements create both, in place.
    const auto field = packet.Get_METADATA().Get_FIELDS().Add();
    field.Set_attrname("ARTICULO_ID");
    packet.Get_METADATA().Get_PARAMS().Add().Set_Name("n");
    // METADATA was created by the write and so stands after ROWDATA, as the last child. FIELDS
    // precedes PARAMS because it was written first. GetXML writes empty elements as a start and
    // end tag, which is why ROW looks different from the input.
    EXPECT_EQ(doc.GetXML(),
              R"(<DATAPACKET Version="2.0"><ROWDATA><ROW></ROW></ROWDATA><METADATA><FIELDS>)"
              R"(<FIELD attrname="ARTICULO_ID"></FIELD></FIELDS><PARAMS><PARAM Name="n"></PARAM>)"
              R"(</PARAMS></METADATA></DATAPACKET>)");
}

// Probes for the largest key.

TEST(PacketProbe, LastRowKeyOrZero) {
    struct Case {
        const char* rowdata;
        std::int32_t key;
    };
    // An absent key, an empty key and a packet without rows all give 0. With two rows the last one
    // supplies the key: 5 followed by 9 gives 9.
    const Case cases[] = {
        {"<ROW DIR_CLI_ID=\"812\"/>", 812},
        {"<ROW/>", 0},  // MAX over an empty selection
        {"<ROW DIR_CLI_ID=\"\"/>", 0},
        {"", 0},
        {"<ROW DIR_CLI_ID=\"5\"/><ROW DIR_CLI_ID=\"9\"/>", 9},
    };
    for (const Case& c : cases) {
        XmlDocument doc("<DATAPACKET><ROWDATA>" + std::string(c.rowdata) +
                        "</ROWDATA></DATAPACKET>");
        EXPECT_EQ(ReadLastKey<ODirsClientesIO::Unit>(doc), c.key) << c.rowdata;
    }
    // The key of a consignee probe is the second column, not CLIENTE_ID.
    XmlDocument doc(R"(<DATAPACKET><ROWDATA><ROW DIR_CLI_ID="3"/></ROWDATA></DATAPACKET>)");
    // Succeeds although the row has no CLIENTE_ID; the getter below fails on that same row, which
    // shows that the probe did not use it.
    EXPECT_EQ(ReadLastKey<ODirsClientesIO::Unit>(doc), 3);
    EXPECT_EQ(message_of([&] {
                  ODirsClientesIO::GetDATAPACKET(doc).Get_ROWDATA().Get_ROW(0).Get_CLIENTE_ID();
              }),
              kNullInteger);
}

TEST(PacketProbe, MalformedKeyStillFails) {
    XmlDocument doc(R"(<DATAPACKET><ROWDATA><ROW CLIENTE_ID="x"/></ROWDATA></DATAPACKET>)");
    // Zero stands for an absent or empty key only. A key that is present but not a number must
    // throw, or a bad reply would pass for an empty table.
    EXPECT_THROW(ReadLastKey<ClientesIO::Unit>(doc), ConversionError);
    XmlDocument other(R"(<ERROR/>)");
    // Here binding to the root fails before any key is looked for, so the test asks for no
    // particular exception type.
    EXPECT_THROW(ReadLastKey<ClientesIO::Unit>(other), std::exception);
}

}  // namespace
}  // namespace velmor::packets

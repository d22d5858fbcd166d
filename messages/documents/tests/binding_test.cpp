/*
 * Exercises the XML binding through its typed accessors and compares exact values, error messages
 * and serialised documents. OneElement supplies a single Cobro for the value tests, message_of and
 * outcome turn exceptions into comparable strings, and CollectionTest supplies a list mixed with
 * foreign nodes. Several tests compare the document before and after a call, because a read must
 * not create anything while the first write must. Messages are compared word for word, so
 * rewording one breaks tests here.
 */
#include "messages/documents/binding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <ranges>
#include <string>
#include <vector>

#include "messages/documents/cobros.h"
#include "messages/documents/ids.h"
#include "messages/documents/pedidos.h"

namespace velmor::documents {
namespace {

// A Cobro holding one element with the given inner XML.
struct OneElement {
    // The inner text is pasted in unescaped, so a case can supply CDATA, child elements, a
    // prefixed tag or nothing at all.
    explicit OneElement(const std::string& inner)
        : doc("<Cobros><Cobro>" + inner + "</Cobro></Cobros>"),
          cobro(GetCobros(doc).Get_Cobro(0)) {}
    // Must stay ahead of cobro: members are initialised in declaration order, and cobro is
    // obtained from doc and refers to its tree.
    XmlDocument doc;
    TXMLCobroType cobro;
};

std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    // A call that unexpectedly succeeds yields this marker, which matches none of the expected
    // messages.
    return "(no error)";
}

constexpr const char* kNullInteger = "Could not convert variant of type (Null) into type (Integer)";
// An integer read of plain words ends in a message about Boolean: true and false are accepted as 1
// and 0, so text that is neither a number nor one of these fails as a boolean.
constexpr const char* kNotBoolean =
    "Could not convert variant of type (OleStr) into type (Boolean)";
constexpr const char* kIntOverflow =
    "Overflow while converting variant of type (OleStr) into type (Integer)";

TEST(IntegerValues, ReadTable) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Halves round to the even neighbour: 12.5 gives 12, 13.5 gives 14, 14.5 gives 14 and -12.5
    // gives -12. Surrounding blanks and thousands commas are ignored, and both $1F and 0x1F are
    // read as hexadecimal 31. The two limits of the 32-bit range must still pass.
    const Case cases[] = {
        {"12", 12},
        {" 12 ", 12},
        {"-7", -7},
        {"0", 0},
        {"12.5", 12},
        {"13.5", 14},
        {"+3", 3},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"true", 1},
        {"false", 0},
        {"14.5", 14},
        {"-12.5", -12},
        {"1,234", 1234},
        {"$1F", 31},
        {"0x1F", 31},
    };
    for (const auto& c : cases) {
        OneElement e(std::string("<cliente_id>") + c.text + "</cliente_id>");
        EXPECT_EQ(e.cobro.Get_Cliente_id(), c.value) << c.text;
    }
}

TEST(IntegerValues, ReadFailures) {
    struct Case {
        const char* inner;
        const char* message;
    };
    // An absent element and an empty one fail alike, as null. One step beyond either 32-bit limit
    // is an overflow, not a wrapped value. A child element is refused whether it stands alone or
    // next to text.
    const Case cases[] = {
        {"", kNullInteger},
        {"<cliente_id/>", kNullInteger},
        {"<cliente_id>abc</cliente_id>", kNotBoolean},
        {"<cliente_id>2147483648</cliente_id>", kIntOverflow},
        {"<cliente_id>-2147483649</cliente_id>", kIntOverflow},
        {"<cliente_id><x/></cliente_id>", "Element does not contain a single text node"},
        {"<cliente_id>1<x/></cliente_id>", "Element does not contain a single text node"},
    };
    for (const auto& c : cases) {
        OneElement e(c.inner);
        EXPECT_EQ(message_of([&] { e.cobro.Get_Cliente_id(); }), c.message) << c.inner;
    }
    // The conversion failures carry the text layer's error type.
    OneElement e("<cliente_id>abc</cliente_id>");
    EXPECT_THROW(e.cobro.Get_Cliente_id(), text::ConversionError);
}

TEST(IntegerValues, MissingElementReadsAsNullAndStaysMissing) {
    OneElement e("<fecha>01/02/2024</fecha>");
    EXPECT_EQ(message_of([&] { e.cobro.Get_Cliente_id(); }), kNullInteger);
    // Still only fecha: the failed read has not left an empty cliente_id behind.
    EXPECT_EQ(e.cobro.GetChildNodeCount(), 1);
    e.cobro.Set_Cliente_id(5);
    // The setter appends the missing element after the existing ones, regardless of its place in
    // the field table.
    EXPECT_STREQ(e.cobro.GetDOMNode().last_child().name(), "cliente_id");
    EXPECT_EQ(e.cobro.Get_Fecha(), "01/02/2024");
}

TEST(IntegerValues, WriteTable) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {-7, "-7"},
        {0, "0"},
        {42, "42"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"}};
    for (const auto& [value, text] : cases) {
        OneElement e("");
        e.cobro.Set_Cliente_id(value);
        EXPECT_EQ(e.cobro.Get_Cliente_id(), value);
        // Comparing the whole document also shows that the write added exactly one element and no
        // whitespace.
        EXPECT_EQ(e.doc.GetXML(), std::string("<Cobros><Cobro><cliente_id>") + text +
                                      "</cliente_id></Cobro></Cobros>");
    }
}

TEST(FloatValues, WriteTable) {
    // Values carry at most fifteen significant digits, so 1.0 / 3 stops after fifteen threes.
    // Plain notation holds down to 0.0001; 0.00001 becomes 1E-5 and 1e15 becomes 1E15, with no
    // plus sign or padding in the exponent.
    const std::pair<double, const char*> cases[] = {
        {12.5, "12.5"},     {100, "100"},       {0.1, "0.1"},   {1.0 / 3, "0.333333333333333"},
        {0.0001, "0.0001"}, {0.00001, "1E-5"},  {1e15, "1E15"}, {-2.75, "-2.75"},
        {0, "0"},           {1.5e20, "1.5E20"},
    };
    for (const auto& [value, text] : cases) {
        XmlDocument doc("<X/>");
        // The untyped child methods are used here because the Cobro table has no Float field.
        const XmlNode root(doc.document_element());
        root.SetChildFloat("precio_1", value);
        EXPECT_EQ(root.GetChildValue("precio_1"), text) << value;
    }
}

TEST(FloatValues, ReadTable) {
    // Blanks around the number and the thousands comma are ignored, as for integers, and the
    // exponent form that the writer produces is read back.
    XmlDocument doc("<X><a>12.5</a><b> -2.75 </b><c>1E-5</c><d>1,234.5</d><e></e><f>abc</f></X>");
    const XmlNode root(doc.document_element());
    EXPECT_DOUBLE_EQ(root.GetChildFloat("a"), 12.5);
    EXPECT_DOUBLE_EQ(root.GetChildFloat("b"), -2.75);
    EXPECT_DOUBLE_EQ(root.GetChildFloat("c"), 1e-5);
    EXPECT_DOUBLE_EQ(root.GetChildFloat("d"), 1234.5);
    EXPECT_EQ(message_of([&] { root.GetChildFloat("e"); }),
              "Could not convert variant of type (Null) into type (Double)");
    // Unlike the integer read, a failed floating-point read names its own target type and not
    // Boolean.
    EXPECT_EQ(message_of([&] { root.GetChildFloat("f"); }),
              "Could not convert variant of type (OleStr) into type (Double)");
    // An absent element fails with the same message as the empty one above.
    EXPECT_EQ(message_of([&] { root.GetChildFloat("missing"); }),
              "Could not convert variant of type (Null) into type (Double)");
}

TEST(TextValues, ReadAndWrite) {
    // Text is not trimmed, a CDATA section yields its raw content, and a lone blank counts as a
    // value, so a parser setting that drops whitespace-only text would break this.
    OneElement e("<fecha>  con blancos  </fecha><folio><![CDATA[a<b]]></folio><banco> </banco>");
    EXPECT_EQ(e.cobro.Get_Fecha(), "  con blancos  ");
    EXPECT_EQ(e.cobro.Get_Folio(), "a<b");
    EXPECT_EQ(e.cobro.Get_Banco(), " ");
    // A missing text element reads as empty; the first write appends it.
    EXPECT_EQ(e.cobro.Get_Referencia(), "");
    EXPECT_EQ(e.cobro.GetChildNodeCount(), 3);
    e.cobro.Set_Referencia(" x ");
    EXPECT_STREQ(e.cobro.GetDOMNode().last_child().name(), "referencia");
    EXPECT_EQ(e.cobro.Get_Referencia(), " x ");
    // Element content cannot be read or written as text.
    OneElement nested("<banco><x/></banco>");
    EXPECT_THROW(nested.cobro.Get_Banco(), DocumentError);
    // The write is refused too, so nested markup is not silently replaced by text.
    EXPECT_EQ(message_of([&] { nested.cobro.Set_Banco("y"); }),
              "Element does not contain a single text node");
}

TEST(TextValues, LookupByNameOrLocalNameIsCaseSensitive) {
    // The first tag differs from cliente_id only in case, so it does not match. The second matches
    // folio by its local name, although the prefix p is not declared.
    OneElement e("<Cliente_id>5</Cliente_id><p:folio>F1</p:folio>");
    EXPECT_EQ(e.cobro.Get_Folio(), "F1");
    // The near match is treated as an absent element, hence the null conversion error.
    EXPECT_THROW(e.cobro.Get_Cliente_id(), text::ConversionError);
    EXPECT_EQ(e.cobro.GetChildNodeCount(), 2);
}

TEST(Attributes, TypedAndCreatedByTheFirstWrite) {
    XmlDocument doc("<X a=\"12\" f=\"2.5\"/>");
    const XmlNode x(doc.document_element());
    EXPECT_EQ(x.GetAttributeInt("a"), 12);
    EXPECT_DOUBLE_EQ(x.GetAttributeFloat("f"), 2.5);
    EXPECT_FALSE(x.HasAttribute("b"));
    EXPECT_EQ(message_of([&] { x.GetAttributeInt("b"); }), kNullInteger);
    // The failed read has not created the attribute; only the write below does.
    EXPECT_FALSE(x.HasAttribute("b"));
    x.SetAttributeInt("b", -4);
    EXPECT_EQ(x.GetAttribute("b"), "-4");
}

#include "messages/documents/field_macros.h"
// The binding headers undefine the field macros at their end, which is why they are included again
// before this table. It covers the three attribute kinds.
#define VELMOR_TEST_ROW_FIELDS(X) \
    X(AttrText, Name, "Name")     \
    X(AttrFloat, Value, "Value")  \
    X(AttrInt, Size, "Size")
// VELMOR_ITEM takes the class name as given, whereas VELMOR_ITEM_TYPE would build TXML...Type and
// an IXML alias from a stem.
VELMOR_ITEM(TestRow, VELMOR_TEST_ROW_FIELDS)
#undef VELMOR_TEST_ROW_FIELDS
#include "messages/documents/field_macros_end.h"

TEST(Attributes, FieldKindsOfATable) {
    XmlDocument doc("<ROW Name=\"a &amp; b\" Value=\"2.5\"/>");
    const TestRow row(doc.document_element());
    EXPECT_EQ(row.Get_Name(), "a & b");
    EXPECT_DOUBLE_EQ(row.Get_Value(), 2.5);
    EXPECT_EQ(message_of([&] { row.Get_Size(); }), kNullInteger);
    // The control character is dropped on the way to the output, leaving xy. The letter y is no
    // hex digit, so the escape ends before it and the literal needs no split.
    row.Set_Name("x\x1fy");
    row.Set_Value(0.1);
    row.Set_Size(3);
    // Existing attributes keep their places and the new Size comes last. An element without
    // content is written with a start and an end tag, not in the short form.
    EXPECT_EQ(doc.GetXML(), "<ROW Name=\"xy\" Value=\"0.1\" Size=\"3\"></ROW>");
}

TEST(RootGetter, BindsCreatesOrRefuses) {
    XmlDocument empty;
    // On a document with no root the getter creates one, the exception to the rule that reads
    // leave the document alone.
    EXPECT_EQ(GetCobros(empty).GetCount(), 0);
    EXPECT_EQ(empty.GetXML(), "<Cobros></Cobros>");

    // A root of another name is refused, even if it differs from Cobros only in case.
    for (const char* text : {"<Pedidos/>", "<cobros/>", "<COBROS/>"}) {
        XmlDocument doc(text);
        // Taken from the parsed document and not from the literal, because serialising turns the
        // short empty tag into a pair of tags.
        const std::string before = doc.GetXML();
        EXPECT_EQ(message_of([&] { GetCobros(doc); }), "Interface not supported") << text;
        EXPECT_EQ(doc.GetXML(), before);
    }
}

TEST(Document, DeclarationOrNotReadsAlike) {
    for (const char* text :
         {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><IDS><RegistroID>7</RegistroID></IDS>",
          "<IDS><RegistroID>7</RegistroID></IDS>",
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<IDS>\n  "
          "<RegistroID>7</RegistroID>\n</IDS>\n"}) {
        XmlDocument doc(text);
        const auto ids = GetIDS(doc);
        // The third text has line breaks and indentation around the item, which must not count as
        // items. ASSERT stops the test before the index below is used on an empty list.
        ASSERT_EQ(ids.GetCount(), 1) << text;
        EXPECT_EQ(ids.Get_RegistroID(0), 7);
    }
}

TEST(Document, ParseFailureCarriesParserMessage) {
    XmlDocument doc;
    // Plain text, mismatched tags and an empty string all have to fail. The same document object
    // takes the three attempts in turn.
    for (const char* text : {"Error general: no hay base", "<a><b></a>", ""}) {
        const std::string message = message_of([&] { doc.LoadXML(text); });
        // Only the presence of a message is checked, since its wording comes from the parser.
        EXPECT_NE(message, "(no error)") << text;
        EXPECT_FALSE(message.empty());
    }
    // The loading constructor reports a bad text by the same route, as an exception.
    EXPECT_THROW(XmlDocument("<a>"), DocumentError);
}

TEST(Document, BuildsWithOrWithoutDeclaration) {
    // The declaration is the default; leaving it out has to be asked for.
    EXPECT_EQ(XmlDocument::with_root("Visitas").GetXML(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Visitas></Visitas>");
    EXPECT_EQ(XmlDocument::with_root("Articulos", Declaration::kWithout).GetXML(),
              "<Articulos></Articulos>");
}

TEST(Document, WritesOnlyCharactersXmlAllows) {
    auto doc = XmlDocument::with_root("Cobros", Declaration::kWithout);
    // The handle can be const because its setters are const members: they change the document
    // behind it, not the handle.
    const auto cobro = GetCobros(doc).Add();
    // The literal is split after \x1f because a hex escape swallows every hex digit that follows,
    // and b is one. Tab, line feed and carriage return are allowed in XML and must survive; \x1f
    // and \x01 must not.
    cobro.Set_Descripcion(
        "a\x1f"
        "b\tc\nd\re\x01 & <f>");
    const std::string xml = doc.GetXML();
    EXPECT_EQ(
        xml,
        "<Cobros><Cobro><descripcion>ab\tc\nd\re &amp; &lt;f&gt;</descripcion></Cobro></Cobros>");
    XmlDocument again(xml);
    // The carriage return comes back as a line feed, because an XML parser normalises line ends:
    // d\re is read as d\ne.
    EXPECT_EQ(GetCobros(again).Get_Cobro(0).Get_Descripcion(), "ab\tc\nd\ne & <f>");
}

TEST(Document, ParsedForbiddenCharactersAreLeftOutOnWriting) {
    // The parser decodes the reference; the writer must not send it on.
    XmlDocument doc("<Cobros><Cobro><banco>x&#31;y</banco></Cobro></Cobros>");
    const std::string xml = doc.GetXML();
    EXPECT_EQ(xml, "<Cobros><Cobro><banco>xy</banco></Cobro></Cobros>");
    // Parsing the output again shows that the result is still well formed.
    EXPECT_NO_THROW(XmlDocument{xml});
}

TEST(Document, NulCharacterReferencesAreLeftOut) {
    // The parser would decode them into a NUL that ends the text where it stands.
    struct Case {
        std::string inner;
        std::string banco;  // text of <banco>
        std::string a;      // attribute "a" of <folio>
    };
    // Only complete references to zero disappear. In the fourth case &#1; is decoded and kept,
    // while &#x; has no digits, &#X0; uses a capital X and &#0 lacks its semicolon, so those stay
    // as text. An escaped ampersand is decoded once and not taken for a new reference, and CDATA
    // is left alone. Quotes inside a comment or processing instruction must not disturb the
    // recognition of what follows, nor an apostrophe inside a double-quoted value.
    const std::vector<Case> cases = {
        {"<banco>AB&#0;CD</banco>", "ABCD", ""},
        {"<banco>&#x0;AB&#000;CD&#x00;</banco>", "ABCD", ""},
        {"<banco>AB&#4294967296;CD</banco>", "ABCD", ""},  // taken modulo 2^32, as the parser does
        {"<banco>A&#1;B&#x;C&#X0;D&#0</banco>",
         "A\x01"
         "B&#x;C&#X0;D&#0",
         ""},
        {"<banco>A&amp;#0;B</banco>", "A&#0;B", ""},
        {"<banco><![CDATA[A&#0;\"B]]></banco>", "A&#0;\"B", ""},
        {"<!-- \" --><?pi \" ?><banco>A&#0;B</banco>", "AB", ""},
        {"<folio a=\"x&#0;'y\" b='&#x0;'>F&#0;</folio><banco>&#0;</banco>", "", "x'y"},
    };
    for (const Case& c : cases) {
        XmlDocument doc("<?xml version=\"1.0\"?><Cobros><Cobro>" + c.inner + "</Cobro></Cobros>");
        const auto cobro = GetCobros(doc).Get_Cobro(0);
        EXPECT_EQ(cobro.Get_Banco(), c.banco) << c.inner;
        // Reads the attribute through pugixml directly. In the cases without a folio, child and
        // attribute return null handles, whose value is the empty string, so no separate check is
        // needed.
        EXPECT_EQ(std::string(cobro.GetDOMNode().child("folio").attribute("a").value()), c.a)
            << c.inner;
    }
}

// What a reading gives: the text, or the failure's message.
std::string outcome(const std::function<std::string()>& read) {
    try {
        // The prefixes keep a value apart from a failure: an element whose text happens to equal
        // an error message cannot pass as that error.
        return "text: " + read();
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

// A document whose elements keep their texts reads, counts, writes and serialises as the same
// document with text nodes.
TEST(Document, TextsKeptInTheirElementsBehaveAsTextNodes) {
    // These mix the shapes where the two forms could drift apart: blank and empty elements, text
    // around child elements, CDATA next to text, text cut by a comment, and characters the writer
    // has to drop.
    const std::vector<std::string> texts = {
        "<Cobros><Cobro><folio>A</folio><banco> </banco><importe></importe></Cobro></Cobros>",
        "<Cobros><Cobro>x<folio>A</folio>y</Cobro><Cobro><folio>B&amp;C&#31;</folio></Cobro>"
        "</Cobros>",
        "<Cobros><Cobro><folio><![CDATA[A]]>B</folio><banco>x<y/></banco>"
        "<referencia>a<!--c-->b</referencia><descripcion>x<![CDATA[y]]></descripcion></Cobro>"
        "</Cobros>",
        "<?xml version=\"1.0\"?><Cobros><Cobro estatus=\"&#0;\"><folio>\xc3\x91&#x1f;</folio>"
        "<cliente_id>12</cliente_id><no_cheque/></Cobro></Cobros>",
    };
    const std::vector<std::string_view> tags = {
        "folio", "banco", "importe", "referencia", "descripcion", "cliente_id", "no_cheque"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        XmlDocument nodes(text);
        // The same text is parsed twice, once in the default form and once with texts held in the
        // elements. The first serves as the reference for every comparison below.
        XmlDocument own(text, TextForm::kInElement);
        EXPECT_EQ(own.GetXML(), nodes.GetXML());
        const auto a = GetCobros(nodes);
        const auto b = GetCobros(own);
        // Both lists are indexed with the same i, so unequal counts have to stop the test here.
        ASSERT_EQ(a.GetCount(), b.GetCount());
        for (int i = 0; i < a.GetCount(); ++i) {
            const auto x = a.Get_Cobro(i);
            const auto y = b.Get_Cobro(i);
            EXPECT_EQ(y.GetChildNodeCount(), x.GetChildNodeCount());
            EXPECT_EQ(outcome([&] { return y.GetText(); }), outcome([&] { return x.GetText(); }));
            for (const std::string_view tag : tags) {
                // A handle made from parent and tag may refer to an element that is absent, so the
                // comparison covers missing tags as well.
                const XmlNode ex(x, tag);
                const XmlNode ey(y, tag);
                EXPECT_EQ(ey.GetHasChildNodes(), ex.GetHasChildNodes()) << tag;
                EXPECT_EQ(ey.GetChildNodeCount(), ex.GetChildNodeCount()) << tag;
                EXPECT_EQ(outcome([&] { return y.GetChildValue(tag); }),
                          outcome([&] { return x.GetChildValue(tag); }))
                    << tag;
            }
            // Whether the write succeeds or is refused depends on the content of folio; the test
            // asks only that both forms react alike. The arguments are separate documents, so
            // their order of evaluation does not matter.
            EXPECT_EQ(message_of([&] { y.SetChildValue("folio", "Z\x01"); }),
                      message_of([&] { x.SetChildValue("folio", "Z\x01"); }));
            EXPECT_EQ(outcome([&] { return y.Get_Folio(); }),
                      outcome([&] { return x.Get_Folio(); }));
        }
        // Serialising again after the writes catches a form that reads back correctly but stores
        // the new text in the wrong place.
        EXPECT_EQ(own.GetXML(), nodes.GetXML());
    }
}

TEST(Document, DeepTreeSerialisesWithoutExhaustingTheStack) {
    // An upload is echoed from its tree: nesting depth must not crash the writer.
    constexpr int kDepth = 200000;
    std::string text = "<Cobros><Cobro><banco>";
    for (int i = 0; i < kDepth; ++i) {
        text += "<x>";
    }
    // The forbidden character sits at the deepest level, so the writer's filter has to work there
    // too and turn the text into ab.
    text += "a&#31;b";
    for (int i = 0; i < kDepth; ++i) {
        text += "</x>";
    }
    text += "</banco><folio>F1</folio></Cobro></Cobros>";
    XmlDocument doc(text);
    // Finding the sibling after the deep branch shows that parsing closed all the levels properly.
    EXPECT_EQ(GetCobros(doc).Get_Cobro(0).Get_Folio(), "F1");
    const std::string xml = doc.GetXML();
    EXPECT_NE(xml.find("<x>ab</x>"), std::string::npos);
    EXPECT_EQ(xml.find('\x1f'), std::string::npos);
    EXPECT_NE(xml.find("<folio>F1</folio>"), std::string::npos);
}

class CollectionTest : public ::testing::Test {
  protected:
    // Two items with a foreign element and a comment between them, so that item indexes and child
    // positions differ.
    XmlDocument doc{
        "<Cobros><Cobro><folio>A</folio></Cobro><Otro/><!--c--><Cobro><folio>B</folio>"
        "</Cobro></Cobros>"};
    // Declared after doc because its initialiser uses it; googletest builds a fresh fixture for
    // each test, so changes do not carry over.
    TXMLCobrosType cobros = GetCobros(doc);
};

TEST_F(CollectionTest, CountsAndIndexesOnlyItems) {
    EXPECT_EQ(cobros.GetCount(), 2);
    // Index 1 is the second Cobro, although another element stands between it and the first.
    EXPECT_EQ(cobros.Get_Cobro(1).Get_Folio(), "B");
    EXPECT_EQ(cobros.GetNode(0).GetNodeName(), "Cobro");
    EXPECT_EQ(message_of([&] { cobros.Get_Cobro(2); }), "List index out of bounds (2)");
    // A negative index is reported like one past the end, with the index in the message.
    EXPECT_EQ(message_of([&] { cobros.Get_Cobro(-1); }), "List index out of bounds (-1)");
}

TEST_F(CollectionTest, AddInsertDeleteRemoveClear) {
    cobros.Add().Set_Folio("C");
    // The position counts children here, while Get_Cobro counts items. The items are now A, I, B,
    // C.
    cobros.Insert(1).Set_Folio("I");  // child position 1: before <Otro/>
    ASSERT_EQ(cobros.GetCount(), 4);
    EXPECT_EQ(cobros.Get_Cobro(1).Get_Folio(), "I");
    EXPECT_EQ(cobros.Get_Cobro(3).Get_Folio(), "C");

    // The items are now I, B, C, so index 1 below is B.
    cobros.Delete(0);
    EXPECT_EQ(cobros.Get_Cobro(0).Get_Folio(), "I");
    const auto b = cobros.Get_Cobro(1);
    EXPECT_EQ(cobros.Remove(b), 1);
    // The node no longer belongs to the list, which is reported as -1 and not as an exception.
    EXPECT_EQ(cobros.Remove(b), -1);
    EXPECT_EQ(cobros.GetCount(), 2);
    EXPECT_THROW(cobros.Delete(5), DocumentError);

    cobros.Clear();
    EXPECT_EQ(cobros.GetCount(), 0);
    // Clear removes the items and leaves the foreign element in place.
    EXPECT_EQ(doc.GetXML(), "<Cobros><Otro></Otro></Cobros>");
}

TEST(Reads, AbsentNodesLeaveTheDocumentUnchanged) {
    XmlDocument doc(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Pedidos><Pedido><Enc><Folio>F1</Folio>"
        "<Fecha/></Enc><Detalles><Det posicion=\"1\"><Notas></Notas></Det></Detalles></Pedido>"
        "<Pedido/></Pedidos>");
    // The reference for every read below; a getter that created a missing element would change it.
    const std::string before = doc.GetXML();
    const auto pedidos = GetPedidos(doc);
    const auto full = pedidos.Get_Pedido(0);
    const auto bare = pedidos.Get_Pedido(1);
    // This Det has an empty Notas but no SubDetalles, while the second Pedido has no children at
    // all, so absence can be tested one and several levels deep.
    const auto det = full.Get_Detalles().Get_Det(0);
    struct Case {
        const char* read;
        std::function<std::string()> value;
    };
    const Case cases[] = {
        {"text element", [&] { return full.Get_Enc().Get_Descripcion(); }},
        {"empty text element", [&] { return full.Get_Enc().Get_Fecha(); }},
        {"integer element", [&] { return message_of([&] { full.Get_Enc().Get_ClienteId(); }); }},
        {"integer element of an absent element",
         [&] { return message_of([&] { bare.Get_Enc().Get_PedidoId(); }); }},
        {"integer attribute",
         [&] { return message_of([&] { XmlNode(det).GetAttributeInt("n"); }); }},
        {"text of an absent item", [&] { return bare.Get_Enc().Get_Folio(); }},
        {"element without children", [&] { return det.Get_Notas(); }},
        {"absent attribute", [&] { return XmlNode(det).GetAttribute("otro"); }},
        {"absent nested collection",
         [&] { return std::to_string(det.Get_SubDetalles().GetCount()); }},
        {"nested collection of an absent element",
         [&] { return std::to_string(bare.Get_Detalles().GetCount()); }},
        {"walk of an absent collection",
         [&] {
             int n = 0;
             for ([[maybe_unused]] const auto d : bare.Get_Detalles()) {
                 ++n;
             }
             return std::to_string(n);
         }},
        {"absent element of an absent element",
         [&] { return bare.Get_Detalles().Get_Det(0).Get_Notas(); }},
    };
    // Matched to the cases by position: absent text reads as empty, absent integers fail as null,
    // absent collections count 0, and an index into one is out of bounds.
    const std::string expected[] = {
        "", "", kNullInteger, kNullInteger, kNullInteger, "",
        "", "", "0",          "0",          "0",          "List index out of bounds (0)",
    };
    // Guards the number of entries only; a new case needs its expectation at the same position.
    static_assert(std::size(cases) == std::size(expected));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string value;
        // Only the last case lets its failure reach this point. The integer cases have already
        // turned theirs into text through message_of.
        try {
            value = cases[i].value();
        } catch (const DocumentError& e) {
            value = e.what();
        }
        EXPECT_EQ(value, expected[i]) << cases[i].read;
        // Compared after each read, so a change to the document is reported with the read that
        // caused it.
        EXPECT_EQ(doc.GetXML(), before) << cases[i].read;
    }
    EXPECT_EQ(full.Get_Enc().Get_Folio(), "F1");
}

TEST(Writes, CreateTheMissingElementsAtTheFirstWrite) {
    auto doc = XmlDocument::with_root("Pedidos", Declaration::kWithout);
    const auto pedido = GetPedidos(doc).Add();
    // Two handles to the same absent element, taken before anything is written. The comparison
    // below shows that asking for them creates nothing.
    const auto enc = pedido.Get_Enc();
    const auto same = pedido.Get_Enc();
    const auto detalles = pedido.Get_Detalles();
    EXPECT_EQ(doc.GetXML(), "<Pedidos><Pedido></Pedido></Pedidos>");
    same.Set_Folio("F1");
    EXPECT_EQ(enc.Get_Folio(), "F1");  // a handle taken before the element existed finds it
    enc.Set_ClienteId(7);
    // Adding an item also creates its missing collection: the first Add makes Detalles and Det,
    // the second SubDetalles and SubDet.
    detalles.Add().Get_SubDetalles().Add().Set_Unidades("2");
    EXPECT_EQ(doc.GetXML(),
              "<Pedidos><Pedido><Enc><Folio>F1</Folio><ClienteId>7</ClienteId></Enc><Detalles>"
              "<Det><SubDetalles><SubDet><Unidades>2</Unidades></SubDet></SubDetalles></Det>"
              "</Detalles></Pedido></Pedidos>");

    // An element written even empty; a null handle reads empty and writes nothing.
    const std::string one = doc.GetXML();
    // Ensure creates the element itself without an item in it, which a getter alone would not do.
    GetPedidos(doc).Add().Get_Detalles().Ensure();
    // The closing tag of Pedidos has 10 characters; cutting it off lets the second Pedido be
    // appended before the end.
    EXPECT_EQ(doc.GetXML(),
              one.substr(0, one.size() - 10) + "<Pedido><Detalles></Detalles></Pedido></Pedidos>");
    // A default-built handle belongs to no document, so the elements reached through it have
    // nowhere to be created.
    const TXMLPedidoType none;
    none.Get_Enc().Set_Folio("x");
    EXPECT_EQ(none.Get_Enc().Get_Folio(), "");
    EXPECT_EQ(none.Get_Detalles().GetCount(), 0);
}

TEST(Collections, AWalkVisitsEachItemOnceInDocumentOrder) {
    // Compile-time checks that the collections work with standard range algorithms, as used with
    // std::ranges::distance below.
    static_assert(std::forward_iterator<ItemIterator<TXMLCobroType>>);
    static_assert(std::ranges::forward_range<const TXMLCobrosType>);
    constexpr int kItems = 20000;
    auto doc = XmlDocument::with_root("Cobros");
    const auto cobros = GetCobros(doc);
    pugi::xml_node root = doc.document_element();
    for (int i = 0; i < kItems; ++i) {
        cobros.Add().Set_Folio(std::to_string(i));
        // After items 0, 3, 6 and so on come two nodes that are not items. They are added through
        // pugixml because the collection can only add Cobro elements.
        if (i % 3 == 0) {
            root.append_child("Otro");
            root.append_child(pugi::node_comment).set_value("c");
        }
    }
    // Each step lands on the next item sibling, so a walk costs one pass over the children.
    int index = 0;
    int skipped = 0;
    pugi::xml_node previous;
    for (const TXMLCobroType cobro : cobros) {
        const pugi::xml_node node = cobro.GetDOMNode();
        // The previous node is null only in the first round, when there is no gap to inspect.
        if (previous) {
            // Goes through the siblings between two visited items: a Cobro among them would be an
            // item that the walk missed.
            for (pugi::xml_node n = previous.next_sibling(); n != node; n = n.next_sibling()) {
                ASSERT_STRNE(n.name(), "Cobro");
                ++skipped;
            }
        } else {
            EXPECT_EQ(node, root.first_child());
        }
        ASSERT_EQ(cobro.Get_Folio(), std::to_string(index)) << index;
        previous = node;
        ++index;
    }
    EXPECT_EQ(index, kItems);
    // The last item with a successor is 19998, and (20000 - 2) / 3 + 1 gives 6667 items followed
    // by foreign nodes. Two nodes each make 13334.
    EXPECT_EQ(skipped, 2 * ((kItems - 2) / 3 + 1));  // the nodes after items 0, 3, 6...
    // Walks the collection a second time and must find the same number as the loop and GetCount.
    EXPECT_EQ(std::ranges::distance(cobros), kItems);
    EXPECT_EQ(cobros.GetCount(), kItems);
}

TEST(ValueCollection, AddsAndReadsIntegers) {
    auto doc = XmlDocument::with_root("IDS");
    auto ids = GetIDS(doc);
    ids.Add(12);
    ids.Add(15);
    // The position comes first, then the value: 3 is placed ahead of 12 and 15.
    ids.Insert(0, 3);
    EXPECT_EQ(doc.GetXML(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><IDS><RegistroID>3</RegistroID>"
              "<RegistroID>12</RegistroID><RegistroID>15</RegistroID></IDS>");
    EXPECT_EQ(ids.Get_RegistroID(2), 15);
    EXPECT_EQ(message_of([&] { ids.Get_RegistroID(3); }), "List index out of bounds (3)");

    XmlDocument bad("<IDS><RegistroID/></IDS>");
    // The empty element still counts as an item, so the index is valid and the failure comes from
    // the conversion.
    EXPECT_EQ(message_of([&] { GetIDS(bad).Get_RegistroID(0); }), kNullInteger);
}

}  // namespace
}  // namespace velmor::documents

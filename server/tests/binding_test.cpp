/*
 * Checks how a remote call gets from its name and JSON values to bound parameters and a reply. The
 * table tests look methods up by full name; the binding tests feed hand-built JsonValue objects to
 * bind_parameters and the conversion functions. Most of them use real entries of the method table,
 * so a change to a listed signature can break a test here. The last test goes further and runs a
 * failing call through run_call to read the reply document. The tests share only the two helpers
 * below and can run in any order.
 */
#include "server/binding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "messages/documents/respuestas.h"
#include "server/call.h"
#include "server/method_table.h"

using namespace velmor::server;

namespace {

JsonValue str(std::string s) {
    JsonValue v;
    v.kind = JsonValue::Kind::String;
    v.text = std::move(s);
    return v;
}

// Throws with the name when the lookup fails, so the test report says which method is missing
// instead of crashing on a null pointer.
const MethodSpec& method(std::string_view full) {
    const MethodSpec* m = find_method(full);
    if (m == nullptr) {
        throw std::runtime_error(std::string(full));
    }
    return *m;
}

}  // namespace

TEST(MethodTable, NamesEveryRemoteMethodOnce) {
    // The names stand without the "update" prefix that the lookups below put in front. A method
    // added to or removed from the table needs the same change here.
    const char* names[] = {"GetClaveAgente",
                           "GetListaIDs",
                           "GetCatCiudades",
                           "GetCatClientes",
                           "GetCatCliArt",
                           "GetCatCliLinGru",
                           "GetCatDirsClientes",
                           "GetCatArticulos",
                           "GetCatFormaCobro",
                           "GetCatVisitaInefectiva",
                           "GetCuentasBan",
                           "GetAlmacen",
                           "BuscarUltCiudad",
                           "BuscarUltMotivo",
                           "BuscarUltFormaCobro",
                           "BuscarUltCliente",
                           "BuscarUltDirCliente",
                           "BuscarUltPolDesArtCli",
                           "BuscarUltArticulo",
                           "BuscarUltAlmacen",
                           "BuscarUltCuentaBan",
                           "GetCCiudades",
                           "GetCMotivos",
                           "GetCFormasCobro",
                           "GetCClientes",
                           "GetLCClientes",
                           "GetDirClientes",
                           "GetDirsClientes",
                           "GetDAtrasoClientes",
                           "GetClaClientes",
                           "GetSaldosClientes",
                           "GetPreciosClientes",
                           "GetDesctosClientes",
                           "GetCArticulos",
                           "GetClaPArticulos",
                           "GetClaAArticulos",
                           "GetPreArticulos",
                           "GetPreArticulosCImpto",
                           "GetPreArticulosCImpto2",
                           "GetDsctoPromo",
                           "GetDsctoVolumen",
                           "GetDsctoMax",
                           "GetExistencias",
                           "GetJuegosDet",
                           "GetCAlmacenes",
                           "GetCCuentasBan",
                           "GetUMV",
                           "ExistenDsctoCliArt",
                           "InsertaPedidos",
                           "VerificaPedido",
                           "InsertaCobros",
                           "VerificarCR",
                           "InsertaDepositos",
                           "VerificarDep",
                           "Visitas",
                           "InsertaClientes",
                           "InsertaDirsClientes"};
    std::set<std::string_view> table;
    for (const MethodSpec& m : method_table()) {
        // insert() reports false for a name already in the set, so a duplicate is named here.
        // Without this check the set would silently merge the two.
        EXPECT_TRUE(table.insert(m.name).second) << m.name;
    }
    // The equal count catches entries that the list lacks; the lookups that follow catch listed
    // names that the table lacks.
    EXPECT_EQ(table.size(), std::size(names));
    for (const char* n : names) {
        EXPECT_NE(find_method("update" + std::string(n)), nullptr) << n;
    }
    // Three ways to miss: a name without its prefix, a name that is not in the table, and one in
    // the wrong case, as the lookup is case-sensitive.
    EXPECT_EQ(find_method("GetClaveAgente"), nullptr);
    EXPECT_EQ(find_method("updateRevisarLineasArt"), nullptr);
    EXPECT_EQ(find_method("updategetclaveagente"), nullptr);
}

TEST(MethodTable, InputsAreValueAndVarParameters) {
    EXPECT_EQ(method("updateGetClaveAgente").input_count(), 1u);
    EXPECT_EQ(method("updateGetCCiudades").input_count(), 3u);
    EXPECT_EQ(method("updateGetExistencias").input_count(), 4u);
    EXPECT_EQ(method("updateVerificarDep").input_count(), 4u);
}

TEST(Binding, ValuesInDeclaredOrderMissingOnesEmpty) {
    const MethodSpec& m = method("updateGetDesctosClientes");
    const auto b =
        bind_parameters(m, "Metodo.updateGetDesctosClientes", {str("7"), str("B"), str("15")});
    // Three values were sent, yet all five parameters must have a slot. ASSERT ends the test on a
    // wrong size, before the indexing below could run past the end.
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0].text, "7");
    EXPECT_EQ(b[1].text, "B");
    // The value was sent as the string "15" and is converted while binding, according to the
    // declared type.
    EXPECT_EQ(b[2].integer, 15);
    EXPECT_EQ(b[3].integer, 0);  // ClienteId not sent
    EXPECT_EQ(b[4].text, "");
}

TEST(Binding, TooManyValues) {
    // FAIL() is reached only if nothing is thrown. An exception of another type is not caught
    // here, and the test framework reports it as a failure.
    try {
        bind_parameters(method("updateGetClaveAgente"), "Metodo.updateGetClaveAgente",
                        {str("a"), str("b")});
        FAIL();
    } catch (const RequestError& e) {
        // The whole text is compared, so its wording is fixed: the full name as passed in, the 1
        // declared input and the 2 values sent.
        EXPECT_STREQ(e.what(),
                     "Server method Metodo.updateGetClaveAgente has only 1 parameters. Too many "
                     "arguments actual arguments: 2.");
    }
}

TEST(Binding, IntegerConversions) {
    // The pairs mark the borders of the conversion: "7x" shows that leading digits are not enough,
    // a Null value counts as 0, booleans give 1 or 0 as text or as JSON, and an Object has no
    // integer form.
    const struct {
        JsonValue value;
        std::optional<int> expected;  // nullopt: fails to convert
    } cases[] = {
        {str("0"), 0},
        {str("-15"), -15},
        {str("true"), 1},
        {str("false"), 0},
        {str("x"), {}},
        {str("7x"), {}},
        {JsonValue{JsonValue::Kind::Number, "42", {}, {}}, 42},
        {JsonValue{}, 0},
        {JsonValue{JsonValue::Kind::Bool, "true", {}, {}}, 1},
        {JsonValue{JsonValue::Kind::Object, "", {}, {}}, {}},
    };
    for (const auto& c : cases) {
        // An empty expected means that the conversion must throw, which keeps both outcomes in one
        // table.
        if (c.expected) {
            EXPECT_EQ(to_integer(c.value), *c.expected) << c.value.text;
        } else {
            EXPECT_THROW(to_integer(c.value), RequestError) << c.value.text;
        }
    }
}

// Comparing the text form shows that the scale survives: "1234.50" keeps its final zero, which a
// trip through a double would drop. An exponent is worked out as well, 1.5e2 being 150.
TEST(Binding, NumberConversionsAreExact) {
    EXPECT_EQ(to_number(str("1234.50")).to_string(), "1234.50");
    EXPECT_EQ(to_number(str("-0.05")).to_string(), "-0.05");
    EXPECT_EQ(to_number(str("true")).to_string(), "1");
    EXPECT_EQ(to_number(JsonValue{JsonValue::Kind::Number, "1.5e2", {}, {}}).to_int(), 150);
    EXPECT_THROW(to_number(str("1,5x")), RequestError);
    EXPECT_THROW(to_number(str("abc")), RequestError);
}

TEST(Binding, TextConversions) {
    EXPECT_EQ(to_text(str("50XXPORCENTAJEXX")), "50XXPORCENTAJEXX");
    // A number turns into text by its literal, so "12.0" is not shortened to "12".
    EXPECT_EQ(to_text(JsonValue{JsonValue::Kind::Number, "12.0", {}, {}}), "12.0");
    EXPECT_EQ(to_text(JsonValue{}), "");
    // {"_parameters": "ABC"} arrives as one object, which is no text.
    EXPECT_THROW(to_text(JsonValue{JsonValue::Kind::Object, "", {}, {}}), RequestError);
}

// A path segment has no quotes to show its type, so the type comes from its content: 12 is a
// Number here, while "12" in a JSON body is a String. An empty segment is an empty String, not
// Null.
TEST(Binding, PathSegments) {
    EXPECT_EQ(segment_value("true").kind, JsonValue::Kind::Bool);
    EXPECT_EQ(segment_value("null").kind, JsonValue::Kind::Null);
    EXPECT_EQ(segment_value("12").kind, JsonValue::Kind::Number);
    EXPECT_EQ(segment_value("ABC").kind, JsonValue::Kind::String);
    EXPECT_EQ(segment_value("").kind, JsonValue::Kind::String);
}

TEST(FailureReplies, DocumentRepliesEscapeTheMessage) {
    // A copy, so that the form and body replaced below do not alter the entry other tests look up.
    MethodSpec spec = method("updateVerificarDep");
    spec.transaction = TransactionForm::None;
    // The message holds characters with a meaning in XML. Put into the reply unescaped, the "<a>"
    // and the "&" would spoil the document parsed below.
    spec.body = [](Call&) { throw std::runtime_error("falla <a> & \"b\""); };
    ServerContext context(std::filesystem::temp_directory_path());
    const CallResult r = run_call(context, spec, bind_parameters(spec, "Metodo.x", {}));
    // The failure does not show in the HTTP status: the reply is a normal 200, and only the "N"
    // and the error text inside the document tell of it.
    EXPECT_EQ(r.status, 200);
    velmor::documents::XmlDocument doc(r.body);
    const auto reply = velmor::documents::GetRespuestaGenerica(doc);
    EXPECT_EQ(reply.Get_Mensaje1(), "N");
    EXPECT_EQ(reply.Get_Error(), "falla <a> & \"b\"\n");  // the parser reads CR as LF
}

// The changed-record list, the visit-day probe and the small catalogue documents over loopback.
#include <tuple>

#include <gtest/gtest.h>

#include "server/methods_records.h"
#include "server/tests/records_support.h"

using namespace velmor;
using namespace velmor::server::testing;

namespace {

// The expected XML bodies put the root straight behind this declaration, with no line break, so an
// indented reply would fail the comparison.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Builds the complete body expected from GetListaIDs, so order, repeats and spacing all count. An
// empty list gives the declaration and an IDS root with separate opening and closing tags.
std::string ids_body(const std::vector<int>& ids) {
    std::string body = std::string(kDeclaration) + "<IDS>";
    for (const int id : ids) {
        body += "<RegistroID>" + std::to_string(id) + "</RegistroID>";
    }
    return body + "</IDS>";
}

TEST(TextChecks, CadenaValidaAndMensajeError) {
    struct Case {
        std::string cadena;
        std::string resultado;
        bool correcta;
    };
    // An empty result does not by itself mean a bad text: the empty input is correct, while two
    // 0x1f characters are not, and both give an empty string. Only the flag tells them apart.
    const std::vector<Case> cases = {
        {"", "", true},
        {"Galleta", "Galleta", true},
        {"\x1f\x1f", "", false},
        {"Ga\x1flle\x1fta", "Galleta", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so the check fails if the call leaves the
        // flag untouched.
        bool correcta = !c.correcta;
        EXPECT_EQ(server::records::CadenaValida(c.cadena, correcta), c.resultado);
        EXPECT_EQ(correcta, c.correcta) << c.cadena;
    }
    EXPECT_EQ(server::records::MensajeError("Cliente", "Nombre"),
              "El Cliente tiene en Nombre caracteres inválidos");
}

class ChangeListTest : public ServerTest {
  protected:
    static void SetUpTestSuite() {
        ServerTest::SetUpTestSuite();
        // Customer 3002 goes in before 3001 so that insertion order differs from key order. Only
        // the log row of key 5 gets an explicit time, ten days back, which places it outside a
        // seven-day window and inside a thirty-day one.
        server().execute({
            "INSERT INTO VENDEDORES (VENDEDOR_ID, NOMBRE) VALUES (1, 'Uno')",
            "INSERT INTO VENDEDORES (VENDEDOR_ID, NOMBRE) VALUES (2, 'Dos')",
            "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, VENDEDOR_ID, TODOS_VENDEDORES) "
            "VALUES (1, 'AG1', 1, 'N')",
            "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, VENDEDOR_ID, TODOS_VENDEDORES) "
            "VALUES (2, 'AGS', 2, 'S')",
            "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, VENDEDOR_ID) VALUES (3002, 'B', 2)",
            "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, VENDEDOR_ID) VALUES (3001, 'A', 1)",
            // The log as the procedure finds it: repeated and unordered keys, an old change.
            "INSERT INTO KXRUTA_CAMBIOS (TABLA, ID) VALUES ('FORMAS_COBRO', 30)",
            "INSERT INTO KXRUTA_CAMBIOS (TABLA, ID) VALUES ('FORMAS_COBRO', 10)",
            "INSERT INTO KXRUTA_CAMBIOS (TABLA, ID) VALUES ('FORMAS_COBRO', 30)",
            "INSERT INTO KXRUTA_CAMBIOS (TABLA, ID) VALUES ('FORMAS_COBRO', 20)",
            "INSERT INTO KXRUTA_CAMBIOS (TABLA, ID, FECHA_HORA) "
            "VALUES ('FORMAS_COBRO', 5, CURRENT_TIMESTAMP - 10)",
        });
    }
};

TEST_F(ChangeListTest, KeysComeOnceEachAscending) {
    struct Case {
        std::vector<std::string> params;  // Tabla, ClaveAgente, Dias, IdUltSin
        std::vector<int> ids;
    };
    // The log holds the FORMAS_COBRO keys 30, 10, 30, 20 and 5. Seven days drop the old key 5,
    // thirty days take it in, and a last key of 10 keeps only the keys above it, so 10 itself goes
    // and 20 and 30 remain. A table without changes and a table name that the log does not know
    // both give an empty list, not an error.
    const std::vector<Case> cases = {
        {{"FORMAS_COBRO", "AG1", "7", "0"}, {10, 20, 30}},
        {{"FORMAS_COBRO", "AG1", "30", "0"}, {5, 10, 20, 30}},
        {{"FORMAS_COBRO", "AG1", "30", "10"}, {20, 30}},
        // Customers follow the agent's scope; triggers logged their inserts.
        {{"CLIENTES", "AG1", "1", "0"}, {3001}},
        {{"CLIENTES", "AGS", "1", "0"}, {3001, 3002}},
        {{"ARTICULOS", "AG1", "30", "0"}, {}},
        {{"OTRA_TABLA", "AG1", "30", "0"}, {}},
    };
    for (const Case& c : cases) {
        const Reply r = server().call("GetListaIDs", c.params);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, ids_body(c.ids)) << c.params[0] << " " << c.params[2];
    }
}

TEST_F(ChangeListTest, ChangesOfTheCatalogueAreLogged) {
    // The order matters: the DELETE comes after the catalogue inserts, so whatever is listed for
    // CIUDADES and ARTICULOS can come only from the two statements behind it, the rename of state
    // 2 and the price of article 41.
    server().execute({
        "INSERT INTO PAISES (PAIS_ID, NOMBRE) VALUES (1, 'Mexico')",
        "INSERT INTO ESTADOS (ESTADO_ID, NOMBRE, PAIS_ID) VALUES (2, 'Sinaloa', 1)",
        "INSERT INTO CIUDADES (CIUDAD_ID, NOMBRE, ESTADO_ID) VALUES (7, 'Culiacan', 2)",
        "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (40, 'Uno')",
        "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (41, 'Dos')",
        "INSERT INTO PRECIOS_EMPRESA (PRECIO_EMPRESA_ID, NOMBRE) VALUES (3, 'Lista')",
        "DELETE FROM KXRUTA_CAMBIOS WHERE TABLA IN ('CIUDADES', 'ARTICULOS')",
        "UPDATE ESTADOS SET NOMBRE = 'SINALOA' WHERE ESTADO_ID = 2",
        "INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, "
        "PRECIO) VALUES (4, 41, 3, 10)",
    });
    // City 7 itself was not written after the log was cleared. It is listed because it belongs to
    // state 2, which was renamed.
    EXPECT_EQ(server().call("GetListaIDs", {"CIUDADES", "AG1", "1", "0"}).body, ids_body({7}));
    // Article 40 was inserted together with 41 but got no price, so its absence shows that the
    // price lists its own article and not the whole catalogue.
    EXPECT_EQ(server().call("GetListaIDs", {"ARTICULOS", "AG1", "1", "0"}).body, ids_body({41}));
}

// A renamed catalogue entry changes every document that carries its name.
TEST_F(ChangeListTest, RenamesListTheDocumentsThatCarryTheName) {
    // Clearing the log after the inserts leaves only the three updates to count. Article 61
    // without a tax and address 73 without a shipping way are there to stay out of the lists.
    server().execute({
        "INSERT INTO VIAS_EMBARQUE (VIA_EMBARQUE_ID, NOMBRE) VALUES (1, 'Reparto')",
        "INSERT INTO IMPUESTOS (IMPUESTO_ID, NOMBRE, PCTJE_IMPUESTO) VALUES (1, 'IVA', 16)",
        "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (60, 'Con IVA')",
        "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (61, 'Sin IVA')",
        "INSERT INTO IMPUESTOS_ARTICULOS VALUES (1, 60, 1)",
        "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, VENDEDOR_ID) VALUES (3021, 'Via', 2)",
        "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, VIA_EMBARQUE_ID, "
        "ES_DIR_PPAL) VALUES (71, 3021, 'Principal', 1, 'S')",
        "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, VIA_EMBARQUE_ID, "
        "ES_DIR_PPAL) VALUES (72, 3021, 'Bodega', 1, 'N')",
        "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, ES_DIR_PPAL) "
        "VALUES (73, 3021, 'Otra', 'N')",
        "DELETE FROM KXRUTA_CAMBIOS",
        "UPDATE IMPUESTOS SET PCTJE_IMPUESTO = 8 WHERE IMPUESTO_ID = 1",
        "UPDATE VIAS_EMBARQUE SET NOMBRE = 'Ruta' WHERE VIA_EMBARQUE_ID = 1",
        "UPDATE VENDEDORES SET NOMBRE = 'UNO' WHERE VENDEDOR_ID = 1",
    });
    // Tax 1 reaches article 60 through IMPUESTOS_ARTICULOS, and a last key of 60 then leaves
    // nothing. Shipping way 1 is used by addresses 71 and 72, but 71 is the main address
    // (ES_DIR_PPAL 'S') and counts as a change of its customer 3021, so DIRS_CLIENTES lists 72
    // alone. The CLIENTES case needs AGS, because 3001 belongs to seller 1 and 3021 to seller 2.
    const std::vector<std::pair<std::vector<std::string>, std::vector<int>>> cases = {
        {{"ARTICULOS", "AG1", "1", "0"}, {60}},
        {{"ARTICULOS", "AG1", "1", "60"}, {}},
        {{"DIRS_CLIENTES", "AGS", "1", "0"}, {72}},
        {{"CLIENTES", "AGS", "1", "0"}, {3001, 3021}},  // 3001's seller, 3021's shipping
    };
    for (const auto& [params, ids] : cases) {
        EXPECT_EQ(server().call("GetListaIDs", params).body, ids_body(ids)) << params[0];
    }
    // A setting every article follows lists them all.
    server().execute(
        {"INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) "
         "VALUES (1, 'HabilitarSincroExis', 'N')"});
    // Articles 40 and 41 were inserted by ChangesOfTheCatalogueAreLogged and are still in the
    // shared company. Of these four only 60 had a change since the log was cleared, so the other
    // three are listed because of the new configuration row.
    EXPECT_EQ(server().call("GetListaIDs", {"ARTICULOS", "AG1", "1", "0"}).body,
              ids_body({40, 41, 60, 61}));
    // The row is removed before the log is cleared below, so nothing that its removal may log can
    // mix with the article filter's change.
    server().execute({"DELETE FROM KXRUTA_CONFIG"});

    // An article that joins the article filter comes into scope.
    server().execute({"DELETE FROM KXRUTA_CAMBIOS",
                      "INSERT INTO KXRUTA_ARTICULOS_SINCRO (ARTICULO_ID) VALUES (61)"});
    // Articles 40, 41 and 60 stay out, since the log was emptied just before 61 joined the filter.
    EXPECT_EQ(server().call("GetListaIDs", {"ARTICULOS", "AG1", "1", "0"}).body, ids_body({61}));
    // The filter goes away again because the next test expects articles 50 to 52, which were never
    // put in it.
    server().execute({"DELETE FROM KXRUTA_ARTICULOS_SINCRO"});
}

// Documents that change with the date alone, long after their last write.
TEST_F(ChangeListTest, ChangesByDateAloneAreListed) {
    // The dates are relative to CURRENT_DATE, so the test does not age. The last statement moves
    // the log entries of both tables sixty days back, beyond the one-day and thirty-day windows
    // used below, and with them the entries left by earlier tests. Whatever is listed afterwards
    // is there because of a policy or due date.
    server().execute({
        "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (50, 'Promo hoy')",
        "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (51, 'Promo vencida ayer')",
        "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (52, 'Maximo desde hoy')",
        "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (53, 'Promo de hace un mes')",
        "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (54, 'Promo desde manana')",
        "INSERT INTO POLITICAS_DSCTO_PROMO VALUES (1, 50, 10, 'N', CURRENT_DATE, NULL)",
        "INSERT INTO POLITICAS_DSCTO_PROMO VALUES (2, 51, 10, 'N', CURRENT_DATE - 9, "
        "CURRENT_DATE - 1)",
        "INSERT INTO POLITICAS_DSCTO_MAX VALUES (3, 52, 5, CURRENT_DATE, NULL)",
        "INSERT INTO POLITICAS_DSCTO_PROMO VALUES (4, 53, 10, 'N', CURRENT_DATE - 30, NULL)",
        "INSERT INTO POLITICAS_DSCTO_PROMO VALUES (5, 54, 10, 'N', CURRENT_DATE + 1, NULL)",
        "INSERT INTO CONCEPTOS_CC (CONCEPTO_CC_ID, NOMBRE, NATURALEZA) VALUES (1, 'Venta', 'C')",
        "INSERT INTO CONCEPTOS_CC (CONCEPTO_CC_ID, NOMBRE, NATURALEZA) VALUES (2, 'Cobro', 'R')",
        // 3011 owes a charge due 20 days ago; 3012 paid its own; 3013's policy lapsed.
        "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, VENDEDOR_ID) VALUES (3011, 'Debe', 1)",
        "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, VENDEDOR_ID) VALUES (3012, 'Pago', 1)",
        "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, VENDEDOR_ID) VALUES (3013, 'Politica', 1)",
        "INSERT INTO POLITICAS_DSCTO_CLI VALUES (1, 3013, 'B', NULL, 5, 'N', CURRENT_DATE - 9, "
        "CURRENT_DATE - 1)",
        "INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CONCEPTO_CC_ID, FOLIO, NATURALEZA_CONCEPTO, FECHA, "
        "CLIENTE_ID) VALUES (11, 1, 'F1', 'C', CURRENT_DATE - 50, 3011)",
        "INSERT INTO IMPORTES_DOCTOS_CC (IMPTE_DOCTO_CC_ID, DOCTO_CC_ID, TIPO_IMPTE, "
        "DOCTO_CC_ACR_ID, IMPORTE, IMPUESTO) VALUES (11, 11, 'C', 11, 100, 0)",
        "INSERT INTO VENCIMIENTOS_CARGOS_CC VALUES (11, CURRENT_DATE - 20, 100)",
        "INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CONCEPTO_CC_ID, FOLIO, NATURALEZA_CONCEPTO, FECHA, "
        "CLIENTE_ID) VALUES (12, 1, 'F2', 'C', CURRENT_DATE - 50, 3012)",
        "INSERT INTO IMPORTES_DOCTOS_CC (IMPTE_DOCTO_CC_ID, DOCTO_CC_ID, TIPO_IMPTE, "
        "DOCTO_CC_ACR_ID, IMPORTE, IMPUESTO) VALUES (12, 12, 'C', 12, 100, 0)",
        "INSERT INTO VENCIMIENTOS_CARGOS_CC VALUES (12, CURRENT_DATE - 20, 100)",
        "INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CONCEPTO_CC_ID, FOLIO, NATURALEZA_CONCEPTO, FECHA, "
        "CLIENTE_ID) VALUES (13, 2, 'Z1', 'R', CURRENT_DATE - 40, 3012)",
        "INSERT INTO IMPORTES_DOCTOS_CC (IMPTE_DOCTO_CC_ID, DOCTO_CC_ID, FECHA, TIPO_IMPTE, "
        "DOCTO_CC_ACR_ID, IMPORTE, IMPUESTO) VALUES (13, 13, CURRENT_DATE - 40, 'R', 12, 100, 0)",
        // The writes themselves are long past.
        "UPDATE KXRUTA_CAMBIOS SET FECHA_HORA = CURRENT_TIMESTAMP - 60 "
        "WHERE TABLA IN ('ARTICULOS', 'CLIENTES')",
    });
    // Articles 50 and 52 have a policy that starts today, and 51 one whose last day was yesterday.
    // The promotion of 53 began exactly thirty days ago and is not listed even with thirty days
    // asked for; that of 54 starts tomorrow. Customer 3011 is listed although the charge fell due
    // twenty days ago, because it is still open. Customer 3012 had the same charge, but the
    // payment in document 13 credits all 100 to document 12. The policy of 3013 ended yesterday.
    const std::vector<std::pair<std::vector<std::string>, std::vector<int>>> cases = {
        {{"ARTICULOS", "AG1", "1", "0"}, {50, 51, 52}},
        {{"ARTICULOS", "AG1", "30", "50"}, {51, 52}},
        {{"CLIENTES", "AG1", "1", "0"}, {3011, 3013}},
        {{"CLIENTES", "AG1", "1", "3011"}, {3013}},
    };
    for (const auto& [params, ids] : cases) {
        EXPECT_EQ(server().call("GetListaIDs", params).body, ids_body(ids))
            << params[0] << " " << params[2] << " " << params[3];
    }
}

TEST_F(ChangeListTest, UnknownAgentKeyGetsAnErrorText) {
    // The refusal travels as plain text with status 200, so a caller can tell it from a list only
    // by looking at the body.
    const Reply r = server().call("GetListaIDs", {"FORMAS_COBRO", "XX", "30", "0"});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "La clave de agente no está registrada: XX");
}

TEST_F(ChangeListTest, ProcedureFailureGivesItsMessageAndConnectionFailureEscapes) {
    // Forty characters are more than the procedure accepts as a table name. The failure happens
    // inside the database, after the connection is made, and so becomes a 200 reply with the
    // message as its body.
    const Reply r = server().call("GetListaIDs", {std::string(40, 'T'), "AG1", "1", "0"});
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("truncation"), std::string::npos) << r.body;
    // The error text has to stand alone: a caller must not find the start of a list in the same
    // body.
    EXPECT_EQ(r.body.find("<IDS"), std::string::npos);

    // The settings are replaced without restarting the server, and the next call already works
    // with them. Table and agent are the valid ones of the other tests, so the status 500 comes
    // from the company file that does not exist.
    ConexionIni ini = server().default_ini();
    ini.empresa = "NO_EXISTE.FDB";
    server().write_ini(ini);
    EXPECT_EQ(server().call("GetListaIDs", {"CIUDADES", "AG1", "1", "0"}).status, 500);
}

// A company whose customer folder has no user field DIA_DE_VISITA.
class VisitDayProbeTest : public ServerTest {
  protected:
    static void SetUpTestSuite() {
        ServerTest::SetUpTestSuite();
        // The constraint goes first, because Firebird does not drop a column that a constraint
        // still uses.
        server().execute({"ALTER TABLE LIBRES_CLIENTES DROP CONSTRAINT CK_LIBRES_CLIENTES_DIA"});
        server().execute({"ALTER TABLE LIBRES_CLIENTES DROP DIA_DE_VISITA"});
        // Customer 1 exists, so the text that GetCatClientes gives for this key cannot be the
        // result of an unknown customer.
        server().execute({"INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (1, 'A')"});
    }
};

TEST_F(VisitDayProbeTest, EveryCatalogueGetsTheRegistrationText) {
    // The lines are separated by lone carriage returns, with a blank before the first one and none
    // at the end. The text is compared byte for byte.
    const std::string text =
        "Registre el campo particular en la carpeta de Clientes \rNombre: DIA_DE_VISITA\r"
        "Tipo: Numérico\rEnteros: 1\rDecimales: 0\rValor máximo: 7";
    // Neither table is the customers' own, and agent XX is not registered. Getting this text
    // instead of the one about the agent key shows that the field is checked before the agent.
    for (const char* tabla : {"CIUDADES", "ARTICULOS"}) {
        const Reply r = server().call("GetListaIDs", {tabla, "XX", "1", "0"});
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, text) << tabla;
    }
    const Reply c = server().call("GetCatClientes", {"1"});
    EXPECT_EQ(c.status, 200);
    EXPECT_EQ(c.body, text);
}

class OtherCatalogueTest : public ServerTest {
  protected:
    static void SetUpTestSuite() {
        ServerTest::SetUpTestSuite();
        // Three of the names carry character 0x1f in the middle, written with ASCII_CHAR(31)
        // because it cannot be seen in a literal. City 4 has a null state and serves the test of
        // replies without items.
        server().execute({
            "INSERT INTO PAISES (PAIS_ID, NOMBRE) VALUES (1, 'Mexico')",
            "INSERT INTO ESTADOS (ESTADO_ID, NOMBRE, PAIS_ID) VALUES (2, 'Sinaloa', 1)",
            "INSERT INTO CIUDADES (CIUDAD_ID, NOMBRE, ESTADO_ID) "
            "VALUES (3, 'Culi' || ASCII_CHAR(31) || 'acan', 2)",
            "INSERT INTO CIUDADES (CIUDAD_ID, NOMBRE, ESTADO_ID) VALUES (4, 'Sola', NULL)",
            "INSERT INTO FORMAS_COBRO_CC (FORMA_COBRO_CC_ID, NOMBRE, MANEJO_REFER, "
            "REFER_OBLIGATORIA) VALUES (40, 'Efec' || ASCII_CHAR(31) || 'tivo', 'S', 'N')",
            "INSERT INTO KXRUTA_MOTIVOS_INEFECTIVAS VALUES (50, 'Cerrado', 'P')",
            "INSERT INTO CUENTAS_BANCARIAS (CUENTA_BAN_ID, NOMBRE) VALUES (60, 'Banco')",
            "INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE, NOMBRE_ABREV, ES_PREDET) "
            "VALUES (70, 'Ruta' || ASCII_CHAR(31) || ' 1', 'R1', 'S')",
        });
    }
};

TEST_F(OtherCatalogueTest, OneRecordEach) {
    struct Case {
        const char* method;
        const char* id;
        std::vector<std::pair<const char*, const char*>> elements;  // all, in order
    };
    // Columns that the inserts leave out still give an element: the numeric keys moneda_id and
    // CIUDAD_ID come as 0, texts come empty, and ES_PPAL comes as N. Upper and lower case in the
    // element names differ between methods and count, since XML names are case-sensitive.
    const std::vector<Case> cases = {
        // A city name keeps no character XML forbids.
        {"GetCatCiudades",
         "3",
         {{"ciudad", "Culiacan"},
          {"estado", "Sinaloa"},
          {"pais", "Mexico"},
          {"ciudad_Id", "3"},
          {"estado_Id", "2"},
          {"pais_Id", "1"}}},
        {"GetCatFormaCobro",
         "40",
         {{"forma_cobro_id", "40"},
          {"nombre", "Efectivo"},
          {"moneda_id", "0"},
          {"manejo_refer", "S"},
          {"refer_obligatoria", "N"}}},
        {"GetCatVisitaInefectiva",
         "50",
         {{"motivo_inefectiva_id", "50"}, {"motivo", "Cerrado"}, {"tipo", "P"}}},
        {"GetCuentasBan", "60", {{"cuenta_ban_id", "60"}, {"nombre", "Banco"}}},
        {"GetAlmacen",
         "70",
         {{"ALMACEN_ID", "70"},
          {"NOMBRE", "Ruta 1"},
          {"NOMBRE_ABREV", "R1"},
          {"ES_PPAL", "N"},
          {"ES_PREDET", "S"},
          {"CALLE", ""},
          {"NOMBRE_CALLE", ""},
          {"NUM_EXTERIOR", ""},
          {"NUM_INTERIOR", ""},
          {"COLONIA", ""},
          {"POBLACION", ""},
          {"REFERENCIA", ""},
          {"CIUDAD_ID", "0"},
          {"CODIGO_POSTAL", ""},
          {"TELEFONO1", ""},
          {"TELEFONO2", ""},
          {"CIUDAD", ""},
          {"ESTADO", ""},
          {"PAIS", ""}}},
    };
    for (const Case& c : cases) {
        // The nodes used below are only handles into this document, so it has to live as long as
        // they do.
        documents::XmlDocument doc = document_of(server(), c.method, {c.id});
        const pugi::xml_node item = first_item(doc);
        std::vector<std::string> names;
        for (const auto& [name, value] : c.elements) {
            names.emplace_back(name);
            EXPECT_EQ(child(item, name), value) << c.method << " " << name;
        }
        // child() gives an empty string for a missing element as well as for an empty one, so a
        // lost CALLE would pass the value check. Comparing the list of names catches missing,
        // extra and reordered elements.
        EXPECT_EQ(child_names(item), names) << c.method;
        EXPECT_FALSE(item.next_sibling()) << c.method;
    }
}

// Characters XML forbids never reach a document, whether the value is cleaned or not.
TEST_F(OtherCatalogueTest, ForbiddenCharactersNeverReachTheDocument) {
    server().execute({
        "INSERT INTO CIUDADES (CIUDAD_ID, NOMBRE, ESTADO_ID) "
        "VALUES (5, 'Navo' || ASCII_CHAR(11) || 'lato', 2)",
        "INSERT INTO CUENTAS_BANCARIAS (CUENTA_BAN_ID, NOMBRE) "
        "VALUES (61, 'Ban' || ASCII_CHAR(1) || 'co' || ASCII_CHAR(31))",
    });
    const std::vector<std::tuple<const char*, const char*, const char*, const char*>> cases = {
        {"GetCatCiudades", "5", "ciudad", "Navolato"},
        {"GetCuentasBan", "61", "nombre", "Banco"},
    };
    for (const auto& [method, id, element, value] : cases) {
        const Reply r = server().call(method, {id});
        EXPECT_EQ(r.status, 200) << method;
        // The raw bytes are examined before parsing. XML 1.0 allows only tab, line feed and
        // carriage return below 0x20. The cast is needed where char is signed: there the bytes of
        // an accented UTF-8 letter are negative and would count as less than 0x20.
        for (const char c : r.body) {
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' &&
                         c != '\r')
                << method;
        }
        // The expected names are joined without a gap, so the forbidden characters are dropped and
        // not replaced by a blank or another mark.
        documents::XmlDocument doc(r.body);
        EXPECT_EQ(child(first_item(doc), element), value) << method;
    }
}

TEST_F(OtherCatalogueTest, UnknownIdsAndCitiesWithoutStateAnswerTheRootAlone) {
    // City 4 exists, but without a state it gets the same answer as the unknown key 999: the root
    // and no item.
    const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
        {{"GetCatCiudades", "4"}, "Ciudades"},
        {{"GetCatCiudades", "999"}, "Ciudades"},
        {{"GetCatFormaCobro", "999"}, "FormasCobro"},
        {{"GetCatVisitaInefectiva", "999"}, "MotivosVisitasInefectivas"},
        {{"GetCuentasBan", "999"}, "CuentasBancarias"},
        {{"GetAlmacen", "999"}, "ALMACENES"},
    };
    for (const auto& [call, root] : cases) {
        const Reply r = server().call(call[0], {call[1]});
        EXPECT_EQ(r.status, 200);
        // The comparison is made on the text, so a self-closed root would fail here although XML
        // gives it the same meaning.
        EXPECT_EQ(r.body, std::string(kDeclaration) + "<" + root + "></" + root + ">") << call[0];
    }
}

}  // namespace

// Every text the uploads write, as long as the client's database lets it be, is stored whole.
#include <map>

#include <gtest/gtest.h>

#include "messages/documents/text_forms.h"
#include "platform/text/codepage.h"
#include "platform/text/dates.h"
#include "server/tests/uploads_fixture.h"
#include "testing/local_database.h"

using namespace velmor;
using namespace velmor::server::testing;
using documents::encode_two_step;

namespace {

// The lengths of the text columns of the client's tables: the starting schema and every
// upgrade step.
std::map<std::string, int> local_lengths() {
    // The statement, the transaction and the database are destroyed in the reverse of this order,
    // so the database outlives what reads it.
    TempDatabase local = temp_local_database({.tag = "lengths"});
    db::Transaction tr(local.attachment());
    // Reads the Firebird system tables. Names are trimmed because the system tables may pad them
    // with blanks. CHARACTER_LENGTH counts characters and is preferred over FIELD_LENGTH, which
    // counts bytes; the latter steps in where the former is NULL. STARTING WITH takes the
    // underscore of the prefix literally, where LIKE would treat it as a wildcard.
    db::Statement q(tr,
                    "SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME), "
                    "COALESCE(F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_LENGTH) "
                    "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
                    "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                    "WHERE F.RDB$FIELD_TYPE IN (14, 37) AND RF.RDB$RELATION_NAME STARTING WITH "
                    "'KXRUTA_'");
    q.open();
    std::map<std::string, int> lengths;
    while (q.fetch()) {
        // The key has the form "KXRUTA_CLIENTES.NOMBRE", which is how v() and the tables of
        // expectations name a column. A NULL in either column throws here instead of leaving a
        // wrong length.
        lengths[q.get_text(0).value()] = q.get_int32(1).value();
    }
    return lengths;
}

// A text stored by an upload: the ERP's value, read by the upload's key.
struct Stored {
    const char* local;  // the client's column the document takes it from
    std::string sql;    // one "?": the key
};

// Sends one document of each kind with its texts at full length and reads the rows back. The suite
// keeps the column lengths and the values made from them in static maps, so the text put in a
// document and the text expected in the database come from the same v() call.
class UploadLengthsTest : public UploadsTest {
  protected:
    // Hides the base's static method, which gtest would otherwise call, so the base has to be
    // called by name. It goes first because the id() lookups below read the company database.
    static void SetUpTestSuite() {
        UploadsTest::SetUpTestSuite();
        // Must be filled before the first v() call, which fails the test for a column it does not
        // find here.
        lengths = local_lengths();
        // The order upload can take the seller from the customer, so the chosen customer must have
        // one. Ordering by the id makes the choice the same on each run.
        cliente =
            id("SELECT FIRST 1 CLIENTE_ID FROM CLIENTES WHERE VENDEDOR_ID IS NOT NULL "
               "ORDER BY CLIENTE_ID");
        // An article that is not a kit, so the order's single line can go with an empty
        // SubDetalles.
        articulo = id(
            "SELECT FIRST 1 ARTICULO_ID FROM ARTICULOS WHERE ES_JUEGO = 'N' ORDER BY ARTICULO_ID");
        forma = id("SELECT FIRST 1 FORMA_COBRO_CC_ID FROM FORMAS_COBRO_CC ORDER BY 1");
        cuenta = id("SELECT FIRST 1 CUENTA_BAN_ID FROM CUENTAS_BANCARIAS ORDER BY 1");
    }

    // The value of a client's column at its full length: a tag of its own, then "ñ" (two bytes
    // in the document's UTF-8, one in the databases).
    static const std::string& v(const std::string& local) {
        // The first call for a column inserts an empty string and fills it below; later calls give
        // back the same text. Map nodes do not move on insertion, so the references returned
        // earlier stay valid while one long concatenation asks for further columns.
        auto [at, added] = values.try_emplace(local);
        if (added) {
            // A name missing from the client's tables fails the test but lets it go on with an
            // empty text. The empty entry stays in the map, so the failure is reported once per
            // name.
            const auto length = lengths.find(local);
            if (length == lengths.end()) {
                ADD_FAILURE() << local << " is not a text column of the client's database";
                return at->second;
            }
            // The tag is the size of the map just after the insertion, so each column gets a
            // different number and a text stored in another column's place does not match. For the
            // 12th column with a length of 10, the text is "12" and eight "ñ": 10 characters, 18
            // bytes in UTF-8, 10 in Windows-1252. The tag itself is not cut, so a column needs
            // room for its digits.
            std::string text = std::to_string(values.size());
            for (auto n = static_cast<int>(text.size()); n < length->second; ++n) {
                text += "ñ";
            }
            at->second = text;
        }
        return at->second;
    }
    // Runs the queries with the same key. scalar() gives nullopt for a missing row or a NULL,
    // which differs from any text, so both count as a failure. The checks do not stop at the first
    // mismatch, so one run names the failing columns together.
    static void expect_stored(const std::vector<Stored>& texts, const std::string& key) {
        for (const Stored& s : texts) {
            EXPECT_EQ(scalar(s.sql, {key}), v(s.local)) << s.local;
        }
    }
    // Counts code points, since size() of the UTF-8 text would count each "ñ" twice.
    static std::size_t characters(const std::string& utf8) {
        return text::utf8_to_utf32(utf8).size();
    }

    static inline std::map<std::string, int> lengths;
    static inline std::map<std::string, std::string> values;
    static inline std::int32_t cliente = 0, articulo = 0, forma = 0, cuenta = 0;
    // Taken once for the program, so the documents of the test carry the same date even when it
    // runs past midnight.
    static inline const std::string today = text::format_ddmmyyyy(text::now_local().date);
};

// One test rather than several, because later documents lean on earlier rows: the consignee and
// the visit name the new customer, and the deposit names the collection's folio. The replies are
// therefore checked with ASSERT, which stops the test before a later step looks for rows that were
// not written.
TEST_F(UploadLengthsTest, EveryUploadedTextAtItsLocalLengthIsStoredWhole) {
    // New customer: the customer, its principal address and its key.
    const std::string nombre = v("KXRUTA_CLIENTES.NOMBRE");
    // Doubles as the lookup key of the customer checks: if it were stored cut, none of those
    // queries would find a row.
    const std::string clave = v("KXRUTA_CLIENTES.CLAVE_CLIENTE");
    // The name goes through encode_two_step and the other texts go in as they are. The checks
    // compare with the plain name, so they pass only when the server has undone the encoding.
    const std::string customer =
        "<ClientesIns><ClienteIns><cliente_id>-1</cliente_id><nombre>" + encode_two_step(nombre) +
        "</nombre><contacto1>" + v("KXRUTA_CLIENTES.CONTACTO1") + "</contacto1><nombre_calle>" +
        v("KXRUTA_CLIENTES.NOMBRE_CALLE") + "</nombre_calle><no_ext>" +
        v("KXRUTA_CLIENTES.NUM_EXTERIOR") + "</no_ext><no_int>" +
        v("KXRUTA_CLIENTES.NUM_INTERIOR") + "</no_int><colonia>" + v("KXRUTA_CLIENTES.COLONIA") +
        "</colonia><referencia>" + v("KXRUTA_CLIENTES.REFERENCIA") + "</referencia><ciudad>" +
        v("KXRUTA_CLIENTES.CIUD_EST_PAIS") + "</ciudad><telefono1>" +
        v("KXRUTA_CLIENTES.TELEFONO1") + "</telefono1><codigo_postal>" +
        v("KXRUTA_CLIENTES.CODIGO_POSTAL") + "</codigo_postal><rfc>" +
        v("KXRUTA_CLIENTES.RFC_CURP") + "</rfc><clave_cliente>" + clave +
        "</clave_cliente><ciudad_Id>0</ciudad_Id><estado_Id>0</estado_Id><pais_Id>0</pais_Id>"
        "</ClienteIns></ClientesIns>";
    const Reply created = post("InsertaClientes", {upload_param(customer), agent});
    // A success reply begins with a positive number. atoi gives 0 for a text without leading
    // digits, so an error message fails here and is printed.
    ASSERT_GT(std::atoi(created.body.c_str()), 0) << created.body;
    constexpr auto kOfKey =
        " FROM CLIENTES C JOIN CLAVES_CLIENTES K ON K.CLIENTE_ID = C.CLIENTE_ID "
        "WHERE K.CLAVE_CLIENTE = ?";
    // A customer can have several addresses; the ES_DIR_PPAL condition picks the principal one,
    // which holds the street, phone, postal code and tax id sent with the customer.
    constexpr auto kPrincipal =
        " FROM DIRS_CLIENTES D JOIN CLAVES_CLIENTES K ON K.CLIENTE_ID = D.CLIENTE_ID "
        "WHERE K.CLAVE_CLIENTE = ? AND D.ES_DIR_PPAL = 'S'";
    // One operand has to be a std::string, as two character pointers cannot be added.
    const auto of_key = [&](const char* column) { return column + std::string(kOfKey); };
    const auto principal = [&](const char* column) { return column + std::string(kPrincipal); };
    expect_stored(
        {
            {"KXRUTA_CLIENTES.NOMBRE", of_key("SELECT C.NOMBRE")},
            {"KXRUTA_CLIENTES.CONTACTO1", of_key("SELECT C.CONTACTO1")},
            {"KXRUTA_CLIENTES.CLAVE_CLIENTE", of_key("SELECT K.CLAVE_CLIENTE")},
            {"KXRUTA_CLIENTES.NOMBRE_CALLE", principal("SELECT D.NOMBRE_CALLE")},
            {"KXRUTA_CLIENTES.NUM_EXTERIOR", principal("SELECT D.NUM_EXTERIOR")},
            {"KXRUTA_CLIENTES.NUM_INTERIOR", principal("SELECT D.NUM_INTERIOR")},
            {"KXRUTA_CLIENTES.COLONIA", principal("SELECT D.COLONIA")},
            {"KXRUTA_CLIENTES.REFERENCIA", principal("SELECT D.REFERENCIA")},
            {"KXRUTA_CLIENTES.TELEFONO1", principal("SELECT D.TELEFONO1")},
            {"KXRUTA_CLIENTES.CODIGO_POSTAL", principal("SELECT D.CODIGO_POSTAL")},
            {"KXRUTA_CLIENTES.RFC_CURP", principal("SELECT D.RFC_CURP")},
        },
        clave);
    // CALLE is composed by the server from four of the sent texts, joined by single spaces. The
    // interior number comes before the exterior one, although the document gives them the other
    // way round.
    EXPECT_EQ(scalar(principal("SELECT D.CALLE"), {clave}),
              v("KXRUTA_CLIENTES.NOMBRE_CALLE") + " " + v("KXRUTA_CLIENTES.NUM_INTERIOR") + " " +
                  v("KXRUTA_CLIENTES.NUM_EXTERIOR") + " " + v("KXRUTA_CLIENTES.COLONIA"));

    // New consignee of that customer, found by its name.
    const std::string consignee =
        "<DirsClientesIns><DirsClienteIns><DirCli_id>-1</DirCli_id><Cliente_id>-1</Cliente_id>"
        "<Cliente>" +
        encode_two_step(nombre) + "</Cliente><ClaveCliente>" + clave + "</ClaveCliente><nombre>" +
        encode_two_step(v("KXRUTA_DIRS_CLIENTES.NOMBRE_CONSIG")) + "</nombre><contacto1>" +
        v("KXRUTA_DIRS_CLIENTES.CONTACTO") + "</contacto1><nombre_calle>" +
        v("KXRUTA_DIRS_CLIENTES.NOMBRE_CALLE") + "</nombre_calle><no_ext>" +
        v("KXRUTA_DIRS_CLIENTES.NUM_EXTERIOR") + "</no_ext><no_int>" +
        v("KXRUTA_DIRS_CLIENTES.NUM_INTERIOR") + "</no_int><colonia>" +
        v("KXRUTA_DIRS_CLIENTES.COLONIA") + "</colonia><referencia>" +
        v("KXRUTA_DIRS_CLIENTES.REFERENCIA") + "</referencia><ciudad>" +
        v("KXRUTA_DIRS_CLIENTES.CIUD_EST_PAIS") + "</ciudad><telefono1>" +
        v("KXRUTA_DIRS_CLIENTES.TELEFONO1") + "</telefono1><codigo_postal>" +
        v("KXRUTA_DIRS_CLIENTES.CODIGO_POSTAL") + "</codigo_postal><rfc>" +
        v("KXRUTA_DIRS_CLIENTES.RFC_CURP") +
        "</rfc><ciudad_Id>0</ciudad_Id><estado_Id>0</estado_Id><pais_Id>0</pais_Id>"
        "<UsarEnvios>S</UsarEnvios><UsarFacturar>N</UsarFacturar></DirsClienteIns>"
        "</DirsClientesIns>";
    // The address is matched to its customer through the name and key sent with it, as both ids in
    // the document are -1.
    const Reply address = post("InsertaDirsClientes", {upload_param(consignee), agent});
    ASSERT_GT(std::atoi(address.body.c_str()), 0) << address.body;
    // The consignee's own full-length name is the key, and its tag is not shared with another
    // column, so these queries do not read the customer's principal address.
    expect_stored(
        {
            {"KXRUTA_DIRS_CLIENTES.NOMBRE_CONSIG",
             "SELECT NOMBRE_CONSIG FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = ?"},
            {"KXRUTA_DIRS_CLIENTES.NOMBRE_CALLE",
             "SELECT NOMBRE_CALLE FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = ?"},
            {"KXRUTA_DIRS_CLIENTES.NUM_EXTERIOR",
             "SELECT NUM_EXTERIOR FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = ?"},
            {"KXRUTA_DIRS_CLIENTES.NUM_INTERIOR",
             "SELECT NUM_INTERIOR FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = ?"},
            {"KXRUTA_DIRS_CLIENTES.COLONIA",
             "SELECT COLONIA FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = ?"},
            {"KXRUTA_DIRS_CLIENTES.REFERENCIA",
             "SELECT REFERENCIA FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = ?"},
            {"KXRUTA_DIRS_CLIENTES.TELEFONO1",
             "SELECT TELEFONO1 FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = ?"},
            {"KXRUTA_DIRS_CLIENTES.CODIGO_POSTAL",
             "SELECT CODIGO_POSTAL FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = ?"},
            {"KXRUTA_DIRS_CLIENTES.RFC_CURP",
             "SELECT RFC_CURP FROM DIRS_CLIENTES WHERE NOMBRE_CONSIG = ?"},
        },
        v("KXRUTA_DIRS_CLIENTES.NOMBRE_CONSIG"));

    // Order with one line.
    const std::string folio = v("KXRUTA_PEDIDOS.FOLIO");
    // Unlike the consignee, the order names the existing customer and article picked in the
    // suite's set-up, by id.
    const std::string order =
        "<Pedidos><Pedido><Enc><PedidoId>1</PedidoId><Fecha>" + today + "</Fecha><Folio>" + folio +
        "</Folio><ClienteId>" + std::to_string(cliente) + "</ClienteId><OrdenCompra>" +
        v("KXRUTA_PEDIDOS.ORDEN_COMPRA") +
        "</OrdenCompra><FechaEntrega></FechaEntrega><MonedaId>1</MonedaId><Descripcion>" +
        v("KXRUTA_PEDIDOS.DESCRIPCION") +
        "</Descripcion><ImporteNeto>10</ImporteNeto><TotalImpuestos>0</TotalImpuestos>"
        "<Estatus>P</Estatus><VisitaId>0</VisitaId><SustituirImpuesto>N</SustituirImpuesto>"
        "<AlmacenId>0</AlmacenId><DirConsigId>0</DirConsigId></Enc><Detalles>"
        "<Det posicion=\"1\"><PedidoDetId>1</PedidoDetId><PedidoId>1</PedidoId><ClaveArticulo>" +
        v("KXRUTA_PEDIDOS_DET.CLAVE_ARTICULO") + "</ClaveArticulo><ArticuloId>" +
        std::to_string(articulo) +
        "</ArticuloId><PrecioUnitario>10</PrecioUnitario><PctjeDsctoPromo>0</PctjeDsctoPromo>"
        "<PctjeDsctoVol>0</PctjeDsctoVol><PctjeDsctoCli>0</PctjeDsctoCli><PctjeDscto>0"
        "</PctjeDscto><Notas>" +
        v("KXRUTA_PEDIDOS_DET.NOTAS") +
        "</Notas><Unidades>1</Unidades><SubDetalles></SubDetalles></Det></Detalles></Pedido>"
        "</Pedidos>";
    ASSERT_EQ(post("InsertaPedidos", {upload_param(order), agent}).body, "1");
    // The order has a single line, so the first row of the join is the line whose note is checked.
    expect_stored(
        {
            {"KXRUTA_PEDIDOS.FOLIO", "SELECT FOLIO FROM DOCTOS_VE WHERE FOLIO = ?"},
            {"KXRUTA_PEDIDOS.ORDEN_COMPRA", "SELECT ORDEN_COMPRA FROM DOCTOS_VE WHERE FOLIO = ?"},
            {"KXRUTA_PEDIDOS.DESCRIPCION", "SELECT DESCRIPCION FROM DOCTOS_VE WHERE FOLIO = ?"},
            {"KXRUTA_PEDIDOS_DET.NOTAS",
             "SELECT D.NOTAS FROM DOCTOS_VE_DET D JOIN DOCTOS_VE V ON "
             "V.DOCTO_VE_ID = D.DOCTO_VE_ID WHERE V.FOLIO = ?"},
        },
        folio);

    // Collection: its route folio and reference; its description carries the cheque, bank,
    // reference, invoice and folio whole, then the remark up to the column's length.
    const std::string cobro = v("KXRUTA_COBROS.FOLIO");
    const std::string collection =
        "<Cobros><Cobro><cobro_id>1</cobro_id><fecha>" + today + "</fecha><aplicacion>" + today +
        "</aplicacion><folio>" + cobro + "</folio><cliente_id>" + std::to_string(cliente) +
        "</cliente_id><importe>25</importe><forma_cobro_id>" + std::to_string(forma) +
        "</forma_cobro_id><descripcion>" + v("KXRUTA_COBROS.DESCRIPCION") +
        "</descripcion><anticipo>0</anticipo><estatus>N</estatus><visita_id>0</visita_id>"
        "<folio_factura>" +
        v("KXRUTA_COBROS.FOLIO_FACTURA") + "</folio_factura><referencia>" +
        v("KXRUTA_COBROS.REFERENCIA") + "</referencia><banco>" + v("KXRUTA_COBROS.BANCO") +
        "</banco><no_cheque>" + v("KXRUTA_COBROS.NO_CHEQUE") + "</no_cheque></Cobro></Cobros>";
    const Reply collected = post("InsertaCobros", {upload_param(collection), agent});
    ASSERT_TRUE(collected.body.starts_with("<Cobros>")) << collected.body;
    // The ERP's document has a folio of its own. KXRUTA_CC ties the route folio to it through
    // FOLIO_DTX together with the concept, so both columns are needed in the join.
    constexpr auto kOfCollection =
        " FROM KXRUTA_CC K JOIN DOCTOS_CC D ON D.FOLIO = K.FOLIO_DTX AND "
        "D.CONCEPTO_CC_ID = K.CONCEPTO_CC_ID";
    expect_stored(
        {{"KXRUTA_COBROS.FOLIO", "SELECT FOLIO FROM KXRUTA_CC WHERE FOLIO = ?"},
         {"KXRUTA_COBROS.REFERENCIA",
          std::string("SELECT F.REFERENCIA") + kOfCollection +
              " JOIN FORMAS_COBRO_DOCTOS F ON F.DOCTO_ID = D.DOCTO_CC_ID WHERE K.FOLIO = ?"}},
        cobro);
    // A missing row becomes an empty text, which fails the checks below with a readable message
    // instead of throwing.
    const std::string descripcion =
        scalar(std::string("SELECT D.DESCRIPCION") + kOfCollection + " WHERE K.FOLIO = ?", {cobro})
            .value_or("");
    // Only the start of the remark is compared, since its end is cut. substr counts bytes: more
    // than ten columns have been used by now, so the tag has two digits, and 20 bytes are those
    // digits and nine whole "ñ".
    EXPECT_TRUE(descripcion.starts_with(
        v("KXRUTA_COBROS.NO_CHEQUE") + "," + v("KXRUTA_COBROS.BANCO") + "\r" +
        v("KXRUTA_COBROS.REFERENCIA") + "\rFactura: " + v("KXRUTA_COBROS.FOLIO_FACTURA") + "\r" +
        cobro + "\r" + v("KXRUTA_COBROS.DESCRIPCION").substr(0, 20)))
        << descripcion;
    // The count is in characters. Exactly 200 shows that the remark fills the room left by the
    // texts before it and is cut there, not earlier by a count of bytes.
    EXPECT_EQ(characters(descripcion), 200u);

    // Deposit of that collection, found by its route folio.
    const std::string deposit =
        "<Depositos><Deposito><deposito_cc_id>1</deposito_cc_id><fecha>" + today +
        "</fecha><forma_cobro_id>" + std::to_string(forma) + "</forma_cobro_id><cuenta_ban_id>" +
        std::to_string(cuenta) + "</cuenta_ban_id><referencia>" +
        v("KXRUTA_DEPOSITOS_CC.REFER_MOVTO_BANCARIO") + "</referencia><descripcion>" +
        v("KXRUTA_DEPOSITOS_CC.DESCRIPCION") +
        "</descripcion><importe>25.00</importe><DepositosDet><DepositoDet><deposito_cc_det_id>1"
        "</deposito_cc_det_id><folio>" +
        cobro +
        "</folio><cobro_id>1</cobro_id></DepositoDet></DepositosDet></Deposito>"
        "</Depositos>";
    const Reply deposited = post("InsertaDepositos", {upload_param(deposit), agent});
    ASSERT_NE(deposited.body.find("<Depositos>"), std::string::npos) << deposited.body;
    // Goes from the deposit through its detail to the ERP's collection and from there to the route
    // folio. A row is found only if the upload linked the deposit to the collection sent before,
    // so the queries check the link along with the texts.
    constexpr auto kOfDeposit =
        " FROM DEPOSITOS_CC P JOIN DEPOSITOS_CC_DET X ON X.DEPOSITO_CC_ID = P.DEPOSITO_CC_ID "
        "JOIN DOCTOS_CC D ON D.DOCTO_CC_ID = X.DOCTO_CC_ID JOIN KXRUTA_CC K ON "
        "K.FOLIO_DTX = D.FOLIO AND K.CONCEPTO_CC_ID = D.CONCEPTO_CC_ID WHERE K.FOLIO = ?";
    expect_stored(
        {{"KXRUTA_DEPOSITOS_CC.REFER_MOVTO_BANCARIO",
          std::string("SELECT P.REFER_MOVTO_BANCARIO") + kOfDeposit},
         {"KXRUTA_DEPOSITOS_CC.DESCRIPCION", std::string("SELECT P.DESCRIPCION") + kOfDeposit}},
        cobro);

    // Visit of the new customer, found by its name, with both reasons and the remarks.
    const std::string visit =
        "<Visitas><Visita><Fecha>" + today + "</Fecha><Agente></Agente><Cliente>" + nombre +
        "</Cliente><TotalCobros>0</TotalCobros><TotalPedidos>0</TotalPedidos>"
        "<MotivoVisitaInefectivaCob>" +
        v("KXRUTA_MOTIVOS_INEFECTIVAS.MOTIVO") +
        "</MotivoVisitaInefectivaCob><MotivoVisitaInefectivaPed>" +
        v("KXRUTA_MOTIVOS_INEFECTIVAS.MOTIVO") +
        "</MotivoVisitaInefectivaPed><HoraInicio>09:00:00</HoraInicio><HoraFin>09:20:00"
        "</HoraFin><Observaciones>" +
        v("KXRUTA_VISITAS.OBSERVACIONES") +
        "</Observaciones><Latitud></Latitud><Longitud></Longitud><Altura></Altura></Visita>"
        "</Visitas>";
    ASSERT_EQ(post("Visitas", {upload_param(visit), agent}).body, "1");
    // The visit is reached through the customer's name, which this document carries plain, without
    // encode_two_step. A row here means the server matched the full-length name to the customer
    // created at the start.
    constexpr auto kOfVisit =
        " FROM KXRUTA_VISITAS V JOIN CLIENTES C ON C.CLIENTE_ID = V.CLIENTE_ID "
        "WHERE C.NOMBRE = ?";
    // One client column feeds both reasons, so it is listed twice, once for each ERP column.
    expect_stored(
        {{"KXRUTA_MOTIVOS_INEFECTIVAS.MOTIVO",
          std::string("SELECT V.MOTIVO_VISITA_INEFECTIVA_COB") + kOfVisit},
         {"KXRUTA_MOTIVOS_INEFECTIVAS.MOTIVO",
          std::string("SELECT V.MOTIVO_VISITA_INEFECTIVA_PED") + kOfVisit},
         {"KXRUTA_VISITAS.OBSERVACIONES", std::string("SELECT V.OBSERVACIONES") + kOfVisit}},
        nombre);
}

}  // namespace

/*
 * Checks a Firebird company database against what the server's SQL relies on: generators, unique
 * keys, text storage, key lookup procedures, and statements that must prepare. The database tests
 * share one database through a static attachment, and each opens its own transactions on it. Tests
 * that insert rows roll them back, so they can reuse small fixed ids whatever the order they run
 * in. Generator values do outlast a rollback, so those tests compare values with each other and
 * expect no fixed numbers. One test stands apart and looks at the embedded script lists without a
 * database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "sql/erp_schema.h"
#include "testing/company_database.h"

namespace fs = std::filesystem;
using velmor::db::Attachment;
using velmor::db::Statement;
using velmor::db::Transaction;

namespace {

// Fixture whose database belongs to the whole suite and not to a single test. A row committed by
// one test would be seen by the later ones and could collide with their fixed ids, so inserts must
// end in a rollback.
class CompanySchema : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite. db_ points into the object that company_
    // owns, so it is valid for just as long as company_ holds that database.
    static void SetUpTestSuite() {
        company_ = std::make_unique<velmor::testkit::TempDatabase>(
            velmor::testkit::temp_company_database({.tag = "schema", .file_name = "empresa.fdb"}));
        db_ = &company_->attachment();
    }
    static void TearDownTestSuite() {
        // The borrowed pointer is cleared before its owner is destroyed, so it never refers to a
        // dead attachment.
        db_ = nullptr;
        company_.reset();
    }
    static Attachment& db() { return *db_; }

    // Runs a procedure that returns a single row. The output column is read straight after
    // execute(), with no cursor and no fetch. A NULL result makes value() throw, so the test fails
    // instead of going on with a made-up id.
    static std::int64_t execute_id(Transaction& tr, const char* sql, const char* column) {
        Statement st(tr, sql);
        st.execute();
        return st.get_int64(column).value();
    }

    static inline std::unique_ptr<velmor::testkit::TempDatabase> company_;
    // Borrowed from company_; null before the suite is set up and after it is torn down, when db()
    // must not be called.
    static inline Attachment* db_ = nullptr;
};

// Uses TEST and not the fixture, because the scripts are compiled into the program and can be
// checked without a database.
TEST(CompanyScripts, EmbeddedInNameOrder) {
    for (auto scripts : {velmor::erp::erp_scripts(), velmor::erp::kxruta_scripts()}) {
        // Has to be an ASSERT: the front() call after the loop needs a list with at least one
        // script.
        ASSERT_FALSE(scripts.empty());
        // Names compare character by character, so numeric prefixes need leading zeros: "002_"
        // sorts before "010_", but "10_" would sort before "2_". Two equal names would still count
        // as sorted.
        EXPECT_TRUE(std::is_sorted(scripts.begin(), scripts.end(),
                                   [](const auto& a, const auto& b) { return a.name < b.name; }));
        for (const auto& s : scripts) {
            EXPECT_FALSE(s.text.empty()) << s.name;
        }
    }
    // Pins the start of the sequence, which the order check alone can't do: a list starting at
    // "002_" would be sorted too.
    EXPECT_EQ(velmor::erp::kxruta_scripts().front().name.substr(0, 4), "001_");
}

TEST_F(CompanySchema, GeneratorsGiveDistinctIncreasingValues) {
    // Each pair holds the call and the name of its output column, since the three procedures name
    // their results differently.
    for (const auto& [sql, column] :
         {std::pair{"EXECUTE PROCEDURE GEN_DOCTO_ID", "DOCTO_ID"},
          std::pair{"EXECUTE PROCEDURE GEN_FOLIO_TEMP", "FOLIO_TEMP"},
          std::pair{"EXECUTE PROCEDURE GEN_CATALOGO_ID", "CATALOGO_ID"}}) {
        // A new transaction for each generator; its five values are drawn in a row inside it.
        Transaction tr(db());
        std::vector<std::int64_t> ids;
        for (int i = 0; i < 5; ++i) {
            ids.push_back(execute_id(tr, sql, column));
        }
        tr.commit();
        // The two checks together demand strictly increasing values. The sequence 5, 6, 6, 7
        // passes is_sorted, and only adjacent_find then reports the repeated 6.
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << sql;
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << sql;
        // The values are in ascending order, so a positive first one means that all five are
        // positive.
        EXPECT_GT(ids.front(), 0) << sql;
    }
}

// Firebird generators work outside transaction control, so a number drawn by a rolled back
// transaction is not handed out again. Ids may therefore have gaps, but a discarded document can't
// share its id with a later one.
TEST_F(CompanySchema, GeneratedIdsSurviveRollback) {
    std::int64_t first = 0;
    {
        // The inner scope ends the first transaction completely before the second one starts.
        Transaction tr(db());
        first = execute_id(tr, "EXECUTE PROCEDURE GEN_DOCTO_ID", "DOCTO_ID");
        tr.rollback();
    }
    Transaction tr(db());
    // If the first call drew 41 and the rollback gave it back, this call would return 41 again and
    // the strict comparison would fail.
    EXPECT_GT(execute_id(tr, "EXECUTE PROCEDURE GEN_DOCTO_ID", "DOCTO_ID"), first);
}

// Proves each unique key by inserting two rows that agree in a single column.
TEST_F(CompanySchema, UniqueKeysHold) {
    struct Case {
        const char* first;
        const char* second;
    };
    // Within a pair the id and the remaining column differ, and just CLAVE or NOMBRE repeats. The
    // second insert can then fail only on the key under test, not on the primary key.
    const Case cases[] = {
        {"INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE) VALUES (1, 'U1', 'S1')",
         "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE) VALUES (2, 'U1', 'S2')"},
        {"INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) VALUES (1, 'DiasGracia', '3')",
         "INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) VALUES (2, 'DiasGracia', '4')"},
        {"INSERT INTO REGISTRY (ELEMENTO_ID, NOMBRE, VALOR) VALUES (1, 'INTEG_BA_CC', 'S')",
         "INSERT INTO REGISTRY (ELEMENTO_ID, NOMBRE, VALOR) VALUES (2, 'INTEG_BA_CC', 'N')"},
    };
    for (const Case& c : cases) {
        // A transaction per case keeps the pairs apart, so each of them can use ids 1 and 2.
        Transaction tr(db());
        // Stands outside any expectation because it must succeed: if it threw, the test would end
        // here and not mistake that error for the duplicate.
        tr.execute(c.first);
        EXPECT_THROW(tr.execute(c.second), velmor::db::Error) << c.second;
        // The failed insert leaves the transaction open with the first row still in it; the
        // rollback takes that row out.
        tr.rollback();
    }
    // Two agents on one device serial are allowed; the handshake takes the first.
    Transaction tr(db());
    // CLAVE 'U1' and id 1 are free again here only because the loop rolled its rows back.
    tr.execute("INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE) VALUES (1, 'U1', 'S')");
    // Id and CLAVE are new and only NUMERO_SERIE repeats, so an error here would mean that someone
    // made the serial unique.
    EXPECT_NO_THROW(tr.execute(
        "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE) VALUES (2, 'U2', 'S')"));
    tr.rollback();
}

// Sends UTF-8 text through a column and reads it back, checking both the text and the number of
// bytes the server stores. The values cover bytes 1 to 255; byte 0 is left out.
TEST_F(CompanySchema, TextRoundTripsEveryWindows1252Byte) {
    std::string low;
    std::string high;
    // Splits the range into 127 ASCII bytes (1 to 127) and 128 upper bytes (128 to 255), so a
    // failure shows which half is affected. The upper half includes values such as 0x81, to which
    // Windows-1252 assigns no character.
    for (int b = 1; b < 256; ++b) {
        (b < 128 ? low : high).push_back(static_cast<char>(b));
    }
    Transaction tr(db());
    // The database interface takes UTF-8, so the raw bytes are converted first. In the upper half
    // one byte becomes two or three: 0x80, the euro sign, takes three in UTF-8.
    for (const std::string& value : {std::string("Peña Ñandú"), velmor::text::cp1252_to_utf8(low),
                                     velmor::text::cp1252_to_utf8(high)}) {
        Statement ins(tr,
                      "INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) "
                      "VALUES (9, 'Texto', :VALOR)");
        ins.set("VALOR", value);
        ins.execute();
        // OCTET_LENGTH reports the stored size and not the size sent by the client. UPPER makes
        // the server apply its case rules to each character, and an error there would fail the
        // test.
        Statement sel(tr,
                      "SELECT VALOR, OCTET_LENGTH(VALOR) BYTES, UPPER(VALOR) MAYUS "
                      "FROM KXRUTA_CONFIG WHERE NOMBRE = 'Texto'");
        sel.open();
        // Reading columns needs a current row, so the test stops here if the select finds none.
        ASSERT_TRUE(sel.fetch());
        EXPECT_EQ(sel.get_text("VALOR"), value);
        // Storage must take one byte per character. "Peña Ñandú" has 10 characters and 13 bytes in
        // UTF-8, because ñ, Ñ and ú take two each, and the expected count is 10.
        EXPECT_EQ(sel.get_int64("BYTES"),
                  static_cast<std::int64_t>(velmor::text::utf8_to_cp1252(value).size()));
        // The cursor is closed before the row it read is deleted.
        sel.close();
        // Each pass inserts the same id and NOMBRE, and NOMBRE is unique, so the row has to go
        // before the next value can be stored.
        tr.execute("DELETE FROM KXRUTA_CONFIG WHERE NOMBRE = 'Texto'");
    }
    tr.rollback();
}

// Checks that the lookup procedures return a customer's or an article's principal key, and no row
// at all when there is none.
TEST_F(CompanySchema, PrincipalKeyLookups) {
    Transaction tr(db());
    // Customer 10 gets no key and customer 11 gets one with role 2. The owners are inserted before
    // the key rows that refer to them.
    tr.execute("INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (10, 'Sin clave')");
    tr.execute("INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (11, 'Con clave')");
    tr.execute(
        "INSERT INTO CLAVES_CLIENTES (CLAVE_CLIENTE_ID, CLAVE_CLIENTE, CLIENTE_ID, "
        "ROL_CLAVE_CLI_ID) VALUES (12, 'C-11', 11, 2)");
    // Article 20 has only a key of role 18, while article 21 has one of role 18 and one of role
    // 17. The expected results show that the procedure must return role 17 alone.
    tr.execute("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (20, 'Alterna sola')");
    tr.execute("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (21, 'Dos claves')");
    tr.execute(
        "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
        "ROL_CLAVE_ART_ID) VALUES (22, 'ALT-20', 20, 18)");
    tr.execute(
        "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
        "ROL_CLAVE_ART_ID) VALUES (23, 'ALT-21', 21, 18)");
    // The role 17 key goes in last and has the highest id, so a lookup that simply took the first
    // key of article 21 would return 'ALT-21' and be caught.
    tr.execute(
        "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
        "ROL_CLAVE_ART_ID) VALUES (24, 'P-21', 21, 17)");
    struct Case {
        const char* sql;
        int id;
        std::optional<std::string> key;
    };
    // An empty key stands for "no row", not for a row holding NULL. Id 99 was never inserted, so
    // an unknown customer must give the same answer as customer 10, who exists without a key.
    const Case cases[] = {
        {"SELECT CLAVE_CLIENTE FROM GET_CLAVE_CLI(:ID)", 10, std::nullopt},
        {"SELECT CLAVE_CLIENTE FROM GET_CLAVE_CLI(:ID)", 11, "C-11"},
        {"SELECT CLAVE_CLIENTE FROM GET_CLAVE_CLI(:ID)", 99, std::nullopt},
        {"SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(:ID)", 20, std::nullopt},
        {"SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(:ID)", 21, "P-21"},
    };
    for (const Case& c : cases) {
        Statement st(tr, c.sql);
        st.set("ID", c.id);
        st.open();
        const bool row = st.fetch();
        EXPECT_EQ(row, c.key.has_value()) << c.sql << " " << c.id;
        if (row) {
            // Read by position, because the two procedures name their output column differently.
            EXPECT_EQ(st.get_text(0u), c.key);
            // A second row would mean that the procedure also returns alternate keys, as it could
            // for article 21, which has two.
            EXPECT_FALSE(st.fetch());
        }
    }
    tr.rollback();
}

}  // namespace

namespace {

// Statements of the server and the print queue that name ERP and system columns; each must
// prepare against the schema.
TEST_F(CompanySchema, ServerStatementsPrepare) {
    // Preparing makes Firebird resolve the table and column names and match the column list of an
    // INSERT to its values, so a renamed column shows up here without any data. For DEPOSITOS_CC,
    // 14 columns face 11 placeholders and 3 literals. Statements that select * check less: just
    // the table and the columns they name elsewhere. Both parameter styles, :NAME and ?, occur in
    // the list.
    const char* statements[] = {
        "SELECT CLAVE, SERIE_PEDIDOS, SERIE_COBROS, AUT_COBROS, SINCRONIZAR_ALMACENES "
        "FROM KXRUTA_AGENTES WHERE NUMERO_SERIE = :NUMERO_SERIE",
        "SELECT MAX(FOLIO) FROM DOCTOS_VE WHERE TIPO_DOCTO = 'P' AND FOLIO LIKE :SERIE_PEDIDO",
        "SELECT ELEMENTO_ID, VALOR FROM REGISTRY WHERE NOMBRE = 'INTEG_BA_CC'",
        "SELECT DIA_DE_VISITA FROM LIBRES_CLIENTES WHERE CLIENTE_ID = 0 ",
        "SELECT FIRST 5 P.NOMBRE, P.PRECIO_EMPRESA_ID FROM PRECIOS_EMPRESA P ORDER BY P.POSICION ",
        "SELECT A.ARTICULO_ID, A.NOMBRE, A.UNIDAD_VENTA, A.UNIDAD_COMPRA, "
        "A.CONTENIDO_UNIDAD_COMPRA, A.NOTAS_COMPRAS, A.NOTAS_VENTAS, L.NOMBRE LINEA, "
        "G.NOMBRE GRUPO, A.ES_JUEGO, A.ES_ALMACENABLE, A.ESTATUS, A.APLICAR_FACTOR_VENTA, "
        "A.FACTOR_VENTA FROM ARTICULOS A LEFT JOIN LINEAS_ARTICULOS L ON "
        "A.LINEA_ARTICULO_ID = L.LINEA_ARTICULO_ID LEFT JOIN GRUPOS_LINEAS G ON "
        "L.GRUPO_LINEA_ID = G.GRUPO_LINEA_ID WHERE A.ARTICULO_ID = :ARTICULO_ID",
        "SELECT A.CLAVE_ARTICULO FROM CLAVES_ARTICULOS A WHERE A.ARTICULO_ID = :ARTICULO_ID "
        "AND A.ROL_CLAVE_ART_ID = 17",
        "SELECT B.NOMBRE ALMACEN, C.CLAVE FROM ALMACENES B LEFT JOIN CLAVES_CAT_SEC C ON "
        "C.ELEM_ID = B.ALMACEN_ID AND C.NOMBRE_TABLA = 'ALMACENES' ORDER BY C.CLAVE",
        "SELECT UNIDADES_COMPROM FROM COMPROM_ARTICULOS WHERE ARTICULO_ID = ? AND ALMACEN_ID = ?",
        "SELECT A.ARTICULO_ID, A.COMPONENTE_ID, A.UNIDADES, A.ES_REEMPLAZABLE, "
        "A.PERMITIR_MODIF_UNID FROM JUEGOS_DET A WHERE A.ARTICULO_ID = :ARTICULO_ID",
        "SELECT C.CLIENTE_ID, C.NOMBRE, C.CONTACTO1, C.ESTATUS, C.CAUSA_SUSP, C.NOTAS, "
        "C.LIMITE_CREDITO, P.NOMBRE CONDICION_PAGO, T.NOMBRE TIPO_CLIENTE, Z.NOMBRE "
        "ZONA_CLIENTE, B.NOMBRE COBRADOR, V.NOMBRE VENDEDOR, L.DIA_DE_VISITA FROM CLIENTES C "
        "LEFT JOIN CONDICIONES_PAGO P ON P.COND_PAGO_ID = C.COND_PAGO_ID LEFT JOIN "
        "TIPOS_CLIENTES T ON T.TIPO_CLIENTE_ID = C.TIPO_CLIENTE_ID LEFT JOIN ZONAS_CLIENTES Z "
        "ON Z.ZONA_CLIENTE_ID = C.ZONA_CLIENTE_ID LEFT JOIN COBRADORES B ON B.COBRADOR_ID = "
        "C.COBRADOR_ID LEFT JOIN VENDEDORES V ON V.VENDEDOR_ID = C.VENDEDOR_ID LEFT JOIN "
        "LIBRES_CLIENTES L ON L.CLIENTE_ID = C.CLIENTE_ID WHERE C.CLIENTE_ID = :CLIENTE_ID",
        "SELECT D.DIR_CLI_ID, D.CLIENTE_ID, D.NOMBRE_CONSIG, D.CALLE, D.CODIGO_POSTAL, "
        "D.RFC_CURP, V.NOMBRE VIA_EMBARQUE, F.NOMBRE || ',' || E.NOMBRE || ',' || P.NOMBRE "
        "CIUDAD, D.TELEFONO1, D.EMAIL FROM DIRS_CLIENTES D LEFT JOIN VIAS_EMBARQUE V ON "
        "V.VIA_EMBARQUE_ID = D.VIA_EMBARQUE_ID LEFT JOIN CIUDADES F ON F.CIUDAD_ID = "
        "D.CIUDAD_ID LEFT JOIN ESTADOS E ON E.ESTADO_ID = F.ESTADO_ID LEFT JOIN PAISES P ON "
        "P.PAIS_ID = E.PAIS_ID WHERE D.ES_DIR_PPAL <> 'S' AND D.DIR_CLI_ID = :DIR_CLI_ID",
        "SELECT * FROM FORMAS_COBRO_CC WHERE FORMA_COBRO_CC_ID = ?",
        "SELECT CUENTA_BAN_ID, NOMBRE FROM CUENTAS_BANCARIAS WHERE CUENTA_BAN_ID = ?",
        "SELECT * FROM ALMACENES WHERE ALMACEN_ID = ?",
        "SELECT * FROM KXRUTA_MOTIVOS_INEFECTIVAS WHERE MOTIVO_INEFECTIVA_ID = ?",
        "INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, SUBTIPO_DOCTO, FOLIO, FECHA, "
        "CLAVE_CLIENTE, CLIENTE_ID, DIR_CLI_ID, DIR_CONSIG_ID, ALMACEN_ID, MONEDA_ID, "
        "TIPO_CAMBIO, TIPO_DSCTO, DSCTO_PCTJE, DSCTO_IMPORTE, ESTATUS, APLICADO, "
        "FECHA_VIGENCIA_ENTREGA, ORDEN_COMPRA, FECHA_ORDEN_COMPRA, DESCRIPCION, IMPORTE_NETO, "
        "FLETES, OTROS_CARGOS, TOTAL_IMPUESTOS, TOTAL_RETENCIONES, PESO_EMBARQUE, "
        "FORMA_EMITIDA, CONTABILIZADO, ACREDITAR_CXC, SISTEMA_ORIGEN, COND_PAGO_ID, "
        "PCTJE_DSCTO_PPAG, VENDEDOR_ID, PCTJE_COMIS, VIA_EMBARQUE_ID, IMPORTE_COBRO, "
        "USUARIO_CREADOR, ES_CFD, ENVIADO, CFD_ENVIO_ESPECIAL, CFDI_CERTIFICADO, "
        "FECHA_HORA_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF, CARGAR_SUN, "
        "IMPUESTO_SUSTITUIDO_ID, IMPUESTO_SUSTITUTO_ID, SUCURSAL_ID) VALUES (?, 'P', 'N', ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, 'P', 0, 0, 'P', 'N', ?, ?, ?, ?, ?, 0, 0, ?, 0, 0, 'N', 'N', 'N', "
        "'VE', ?, 0, ?, 0, ?, 0, ?, 'N', 'N', 'N', 'N', ?, ?, ?, 'N', ?, ?, ?)",
        "INSERT INTO LIBRES_PED_VE (DOCTO_VE_ID, FH_SINCRONIZACION) VALUES (?, ?)",
        "INSERT INTO DOCTOS_VE_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, CLAVE_ARTICULO, ARTICULO_ID, "
        "UNIDADES, PRECIO_UNITARIO, PCTJE_DSCTO, PCTJE_DSCTO_CLI, PCTJE_DSCTO_VOL, "
        "PCTJE_DSCTO_PROMO, PRECIO_TOTAL_NETO, PCTJE_COMIS, ROL, NOTAS, POSICION) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?)",
        "INSERT INTO SUB_MOVTOS_VE (DOCTO_VE_DET_ID, SUB_MOVTO_VE_ID) VALUES (?, ?)",
        "INSERT INTO KXRUTA_PEDIDOS_PROCESAR (DOCTO_VE_ID) VALUES (?)",
        "SELECT A.*, V.FOLIO FROM KXRUTA_PEDIDOS_PROCESAR A INNER JOIN DOCTOS_VE V ON "
        "(A.DOCTO_VE_ID = V.DOCTO_VE_ID)",
        "SELECT FECHA, HORA FROM FECHA_SERVIDOR",
        "INSERT INTO KXRUTA_VISITAS (VISITA_ID, FECHA, AGENTE_ID, CLIENTE_ID, TOTAL_COBROS, "
        "TOTAL_PEDIDOS, MOTIVO_VISITA_INEFECTIVA_COB, MOTIVO_VISITA_INEFECTIVA_PED, "
        "HORA_INICIO, HORA_FIN, OBSERVACIONES) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        "INSERT INTO KXRUTA_CC (KXRUTA_CC_ID, FOLIO, FECHA_HORA_CREACION, FOLIO_DTX, "
        "CONCEPTO_CC_ID, IMPORTE_TOTAL) VALUES (?, ?, ?, ?, ?, ?)",
        "INSERT INTO IMPORTES_DOCTOS_CC (IMPTE_DOCTO_CC_ID, DOCTO_CC_ID, CANCELADO, APLICADO, "
        "ESTATUS, TIPO_IMPTE, DOCTO_CC_ACR_ID, IMPORTE, IMPUESTO, IVA_RETENIDO, ISR_RETENIDO, "
        "DSCTO_PPAG, PCTJE_COMIS_COB) VALUES (?, ?, 'N', 'S', 'P', ?, ?, ?, ?, 0, 0, 0, 0)",
        "SELECT CONCEPTO_CC_ID, FOLIO_AUTOM, NOMBRE, APLICAR_IMPUESTO FROM CONCEPTOS_CC "
        "WHERE CONCEPTO_CC_ID = ?",
        "SELECT DOCTO_CC_ID FROM DOCTOS_CC WHERE FOLIO = ? AND CONCEPTO_CC_ID = (SELECT "
        "CONCEPTO_CC_ID FROM CONCEPTOS_CC WHERE ID_INTERNO = 'F') AND NATURALEZA_CONCEPTO = 'C' "
        "AND CLIENTE_ID = ?",
        "SELECT V.METODO_PAGO_SAT FROM DOCTOS_ENTRE_SIS S JOIN DOCTOS_VE V ON "
        "S.DOCTO_FTE_ID = V.DOCTO_VE_ID WHERE S.DOCTO_DEST_ID = ?",
        "INSERT INTO DOCTOS_CC (DOCTO_CC_ID, CONCEPTO_CC_ID, FOLIO, NATURALEZA_CONCEPTO, FECHA, "
        "CLAVE_CLIENTE, CLIENTE_ID, TIPO_CAMBIO, CANCELADO, APLICADO, DESCRIPCION, COBRADOR_ID, "
        "FORMA_EMITIDA, COND_PAGO_ID, SISTEMA_ORIGEN, ESTATUS, FECHA_APLICACION, ES_CFD, "
        "MODALIDAD_FACTURACION, USUARIO_CREADOR, FECHA_HORA_CREACION, LUGAR_EXPEDICION_ID, "
        "USO_CFDI, SUCURSAL_ID) VALUES (?, ?, ?, 'R', ?, ?, ?, ?, ?, ?, ?, ?, 'N', ?, 'CC', 'P', "
        "?, 'N', ?, ?, ?, ?, ?, ?)",
        "INSERT INTO FORMAS_COBRO_DOCTOS (FORMA_COBRO_DOC_ID, NOM_TABLA_DOCTOS, DOCTO_ID, "
        "FORMA_COBRO_ID, NUM_CTA_PAGO, CLAVE_SIS_FORMA_COB, REFERENCIA) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        "SELECT LUGAR_EXPEDICION_ID FROM LUGARES_EXPEDICION WHERE ES_PPAL = 'S'",
        "SELECT CONCEPTO_BA_ID FROM FORMAS_COBRO_CC WHERE FORMA_COBRO_CC_ID = ?",
        "INSERT INTO DEPOSITOS_CC (DEPOSITO_CC_ID, FECHA, FORMA_COBRO_CC_ID, CUENTA_BAN_ID, "
        "REFER_MOVTO_BANCARIO, DESCRIPCION, IMPORTE, TIPO_CAMBIO, APLICADO, ESTATUS, "
        "FORMA_EMITIDA, USUARIO_CREADOR, FECHA_HORA_CREACION, SUCURSAL_ID) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'N', 'P', 'N', ?, ?, ?)",
        "INSERT INTO DEPOSITOS_CC_DET (DEPOSITO_CC_DET_ID, DEPOSITO_CC_ID, DOCTO_CC_ID) "
        "VALUES (?, ?, ?)",
        "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE, CONTACTO1, ESTATUS, CAUSA_SUSP, FECHA_SUSP, "
        "COBRAR_IMPUESTOS, RETIENE_IMPUESTOS, GENERAR_INTERESES, EMITIR_EDOCTA, LIMITE_CREDITO, "
        "MONEDA_ID, COND_PAGO_ID, TIPO_CLIENTE_ID, ZONA_CLIENTE_ID, COBRADOR_ID, VENDEDOR_ID, "
        "NOTAS) VALUES (?, ?, ?, 'A', NULL, NULL, 'S', 'N', 'N', 'S', ?, ?, ?, ?, ?, ?, ?, '')",
        "INSERT INTO DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, NOMBRE_CONSIG, CALLE, NOMBRE_CALLE, "
        "NUM_EXTERIOR, NUM_INTERIOR, COLONIA, POBLACION, REFERENCIA, CIUDAD_ID, ESTADO_ID, "
        "CODIGO_POSTAL, PAIS_ID, FAX, EMAIL, RFC_CURP, CONTACTO, VIA_EMBARQUE_ID, ES_DIR_PPAL, "
        "USAR_PARA_ENVIOS, USAR_PARA_FACTURAR, GLN) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, "
        "?, ?, ?, ?, ?, ?, ?, ?, 'S', 'S', 'S', NULL)",
        "SELECT A.VENDEDOR_ID, A.AGENTE_SUPER_ID, B.VENDEDOR_ID VENDEDOR_ID1, A.TODOS_VENDEDORES "
        "FROM KXRUTA_AGENTES A LEFT JOIN KXRUTA_AGENTES B ON A.AGENTE_ID = B.AGENTE_ID "
        "WHERE A.CLAVE = :AGENTE",
        "SELECT COUNT(*) TREG FROM KXRUTA_LINEAS_SINCRO",
        "SELECT A.ARTICULO_ID FROM ARTICULOS A INNER JOIN KXRUTA_LINEAS_SINCRO L ON "
        "L.LINEA_ID = A.LINEA_ARTICULO_ID INNER JOIN KXRUTA_ARTICULOS_SINCRO S ON "
        "S.ARTICULO_ID = A.ARTICULO_ID WHERE A.ESTATUS = 'A'",
        "SELECT MONEDA_ID FROM MONEDAS WHERE ES_PREDET = 'S'",
        "SELECT FIRST 1 SUCURSAL_ID FROM SUCURSALES",
    };
    // Needed only to prepare in: no statement is executed and no parameter is bound, so there is
    // nothing to commit.
    Transaction tr(db());
    for (const char* sql : statements) {
        // The temporary statement is prepared by its constructor and gone at the end of the line.
        // A failure prints its SQL and the loop goes on, so one run reports every statement that
        // doesn't fit the schema.
        EXPECT_NO_THROW(Statement(tr, sql)) << sql;
    }
}

}  // namespace

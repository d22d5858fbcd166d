// GetClaveAgente against a company database, over loopback, with the client's bodies.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "messages/documents/respuestas.h"
#include "testing/server.h"

using namespace velmor;
using namespace velmor::testkit;
namespace fs = std::filesystem;

namespace {

// Asks the server for an agent by serial number and compares the complete reply with one built
// from the expected fields. The fixture fills one company database with agents and orders, each
// chosen for a case, and set_integ_ba_cc rewrites the registry row behind the deposits switch,
// which stays as set until a later call. Tests that spoil Conexion.ini write the default back and
// finish with a call that must succeed. The rest call the server's functions for connection
// settings and error texts directly, without a request.
struct Handshake {
    // In the order of the reply's elements. The cases fill these fields by position, so a
    // reordering would silently shift their values.
    std::string clave, serie_p, serie_c, consecutivo_p, base_datos, aut_cobros, depositos,
        sincronizar;
};

// Values go in as given, without escaping, so an expected value with markup has to be written
// already escaped. The comparison is exact, which also fixes the order of the elements and the
// absence of white space.
std::string reply_text(const Handshake& h) {
    return "<RespuestaClaAgente><ClaveAgente>" + h.clave + "</ClaveAgente><SerieP>" + h.serie_p +
           "</SerieP><SerieC>" + h.serie_c + "</SerieC><ConsecutivoP>" + h.consecutivo_p +
           "</ConsecutivoP><BaseDatos>" + h.base_datos + "</BaseDatos><AutCobros>" + h.aut_cobros +
           "</AutCobros><ActivarDepositos>" + h.depositos +
           "</ActivarDepositos><SincronizarAlmacenes>" + h.sincronizar +
           "</SincronizarAlmacenes></RespuestaClaAgente>";
}

// Agents and orders of the cases below, in one company database.
class HandshakeTest : public ServerTest {
  protected:
    static void SetUpTestSuite() {
        ServerTest::SetUpTestSuite();
        // The orders are built to compete: AB has 12 and 150, so the highest must win; the 'F'
        // document with 999 would win if types were ignored; ABC shares its first two letters with
        // AB; and one folio has no series at all.
        server().execute({
            "INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (1, 'Cliente')",
            "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE, SERIE_PEDIDOS, "
            "SERIE_COBROS, AUT_COBROS, SINCRONIZAR_ALMACENES) "
            "VALUES (1, 'AG1', 'SER-AB', 'AB', 'CB', 'S', 'S')",
            "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE, SERIE_PEDIDOS, "
            "SERIE_COBROS, AUT_COBROS, SINCRONIZAR_ALMACENES) "
            "VALUES (2, 'AG2', 'SER-ABC', 'ABC', NULL, 'N', NULL)",
            "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE, SERIE_PEDIDOS, "
            "SERIE_COBROS, AUT_COBROS) VALUES (3, 'AG3', 'SER-NONE', '@', 'C3', 'S')",
            "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE, SERIE_PEDIDOS) "
            "VALUES (4, 'A&<4>', 'SER-MARK', 'Z')",
            "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE, SERIE_PEDIDOS) "
            "VALUES (5, 'AG5', '50XXPORCENTAJEXX', 'Q')",
            "INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, FECHA, CLIENTE_ID) "
            "VALUES (101, 'P', 'AB0000012', CURRENT_DATE, 1)",
            "INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, FECHA, CLIENTE_ID) "
            "VALUES (102, 'P', 'AB0000150', CURRENT_DATE, 1)",
            "INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, FECHA, CLIENTE_ID) "
            "VALUES (103, 'F', 'AB0000999', CURRENT_DATE, 1)",
            "INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, FECHA, CLIENTE_ID) "
            "VALUES (104, 'P', 'ABC000077', CURRENT_DATE, 1)",
            "INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, FECHA, CLIENTE_ID) "
            "VALUES (105, 'P', '000000321', CURRENT_DATE, 1)",
        });
        // An 8-bit serial goes in through a parameter.
        db::Transaction tr(server().db());
        db::Statement s(
            tr,
            "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE, SERIE_PEDIDOS) "
            "VALUES (6, ?, ?, 'Ñ')");
        s.set(0, "AGÑ");
        s.set(1, "SER-ÑÜ");
        s.execute();
        // The server reads through its own transactions, which see the agent only once it is
        // committed.
        tr.commit();
    }
    // The name the server must report as BaseDatos.
    static std::string database() { return server().database().string(); }
    // Tells three states apart: no row, a row whose VALOR is null (the inner optional is empty)
    // and a row with a value.
    static void set_integ_ba_cc(std::optional<std::pair<int, std::optional<std::string>>> row) {
        db::Transaction tr(server().db());
        // Deleting first leaves one row of this name at most, whatever an earlier test left. Both
        // steps share a transaction, so the server never sees the state between them.
        tr.execute("DELETE FROM REGISTRY WHERE NOMBRE = 'INTEG_BA_CC'");
        if (row) {
            db::Statement s(tr,
                            "INSERT INTO REGISTRY (ELEMENTO_ID, NOMBRE, VALOR) "
                            "VALUES (?, 'INTEG_BA_CC', ?)");
            s.set(0, row->first);
            s.set(1, row->second);
            s.execute();
        }
        tr.commit();
    }
};

}  // namespace

TEST_F(HandshakeTest, AgentsAndSeries) {
    // Sets the switch itself instead of relying on test order. It belongs to the company and not
    // to the agent, so even the unknown serial gets "S" for deposits.
    set_integ_ba_cc(std::pair{77, std::optional<std::string>("S")});
    const std::string db = database();
    // The number is the highest matching folio without its series: AB0000150 gives 0000150. The
    // "0" in the pattern AB0% keeps out ABC000077, which AB% would match and which sorts above
    // AB0000150 because "C" comes after "0". A missing value is answered as empty text for a
    // series, but as "N" for the warehouse flag.
    const struct {
        const char* serial;
        Handshake expected;
    } cases[] = {
        // Series AB: pattern AB0%, highest order AB0000150 (the invoice does not count).
        {"SER-AB", {"AG1", "AB", "CB", "0000150", db, "S", "S", "S"}},
        // Three characters: pattern ABC% without the "0".
        {"SER-ABC", {"AG2", "ABC", "", "000077", db, "N", "S", "N"}},
        // "@": no series, pattern 0%, the whole folio.
        {"SER-NONE", {"AG3", "", "C3", "000000321", db, "S", "S", "N"}},
        // Unknown serial: empty agent fields, the pattern of an empty series.
        {"NO-EXISTE", {"", "", "", "000000321", db, "", "S", "N"}},
        // No order under the series yet.
        {"SER-MARK", {"A&amp;&lt;4&gt;", "Z", "", "", db, "N", "S", "N"}},
        // The client's "%" replacement reaches the server unchanged.
        {"50%", {"AG5", "Q", "", "", db, "N", "S", "N"}},
        {"SER-ÑÜ", {"AGÑ", "Ñ", "", "", db, "N", "S", "N"}},
    };
    for (const auto& c : cases) {
        const Reply r = server().call("GetClaveAgente", {c.serial});
        EXPECT_EQ(r.status, 200) << c.serial;
        EXPECT_EQ(r.body, reply_text(c.expected)) << c.serial;
    }
}

TEST_F(HandshakeTest, ReplyWithMarkupStillParses) {
    const Reply r = server().call("GetClaveAgente", {"SER-MARK"});
    documents::XmlDocument doc(r.body);
    // Reads the reply with the message classes, so the escaped name has to come back as it was
    // stored.
    EXPECT_EQ(documents::GetRespuestaClaAgente(doc).Get_ClaveAgente(), "A&<4>");
}

TEST_F(HandshakeTest, EightBitBytesOnBothSides) {
    const Reply r = server().call("GetClaveAgente", {"SER-ÑÜ"});
    // Looks at the raw bytes, where the letter has to be the single Latin-1 byte D1; body holds
    // the text already decoded.
    EXPECT_NE(r.bytes.find("<ClaveAgente>AG\xd1</ClaveAgente>"), std::string::npos);
}

TEST_F(HandshakeTest, DepositsSwitch) {
    // The switch needs a positive ELEMENTO_ID and a VALOR that is not null; without either the
    // answer is "N". A VALOR that passes is answered as it stands, so "X" stays "X".
    const struct {
        std::optional<std::pair<int, std::optional<std::string>>> row;
        const char* expected;
    } cases[] = {
        {std::nullopt, "N"},
        {std::pair{0, std::optional<std::string>("S")}, "N"},
        {std::pair{-3, std::optional<std::string>("S")}, "N"},
        {std::pair{9, std::optional<std::string>()}, "N"},
        {std::pair{9, std::optional<std::string>("S")}, "S"},
        {std::pair{9, std::optional<std::string>("X")}, "X"},
    };
    for (const auto& c : cases) {
        // Replaces the row before each call, so no case depends on the one before it.
        set_integ_ba_cc(c.row);
        documents::XmlDocument doc(server().call("GetClaveAgente", {"SER-AB"}).body);
        EXPECT_EQ(documents::GetRespuestaClaAgente(doc).Get_ActivarDepositos(), c.expected);
    }
}

TEST_F(HandshakeTest, ConnectionFailures) {
    const std::string ini_path = (server().folder() / "Conexion.ini").string();
    fs::remove(server().folder() / "Conexion.ini");
    // A failed connection is not an HTTP error: the status is 200 and the reason is the body.
    Reply r = server().call("GetClaveAgente", {"SER-AB"});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body,
              "Error general: Conectando a la base de datos: Verifique que exista el archivo "
              "Conexion.ini en la siguiente ruta: " +
                  ini_path + "\\");

    // DATOS without its trailing separator: the file is not found.
    ConexionIni ini = server().default_ini();
    // Folder and file name are joined without adding a separator, so "/datos" and "E.FDB" would
    // become "/datosE.FDB".
    ini.datos = server().folder().string();
    server().write_ini(ini);
    r = server().call("GetClaveAgente", {"SER-AB"});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body,
              "Error general: Conectando a la base de datos: La carpeta de datos Dantrexa no es "
              "válida BD.");

    // An edit of Conexion.ini takes effect on the next call.
    server().write_ini(server().default_ini());
    r = server().call("GetClaveAgente", {"SER-AB"});
    // The start of the reply is enough here: it shows that the agent was found again.
    EXPECT_TRUE(r.body.starts_with("<RespuestaClaAgente><ClaveAgente>AG1<"));
}

TEST_F(HandshakeTest, QueryFailureIsAnsweredAndTheServerGoesOn) {
    // Another database without the system's tables.
    const TempDir other("other");
    // Creates an empty but valid database and lets go of it at once. The connection then succeeds
    // and the failure comes from the query.
    db::Attachment::create((other.path() / "VACIA.FDB").string()).detach();
    ConexionIni ini = server().default_ini();
    // The trailing slash is needed for the file to be found; without it this would test a failed
    // connection instead.
    ini.datos = other.path().string() + "/";
    ini.empresa = "VACIA.FDB";
    server().write_ini(ini);
    const Reply r = server().call("GetClaveAgente", {"SER-AB"});
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.starts_with("Error general: ")) << r.body;
    // The table's name in the answer shows that the database's own message is passed on.
    EXPECT_NE(r.body.find("KXRUTA_AGENTES"), std::string::npos) << r.body;

    // The same server has to answer normally again once the settings point to the company
    // database.
    server().write_ini(server().default_ini());
    EXPECT_TRUE(server().call("GetClaveAgente", {"SER-AB"}).body.starts_with("<Respuesta"));
}

TEST(ConnectionText, DriverMessagesReworded) {
    // Each known driver message is replaced by a fixed text, and both forms of the I/O error lead
    // to the same one. The user name appears only in the login text, and an unrecognised message
    // is kept at the end of a general one. The "\r" is part of the expected text.
    const struct {
        const char* driver;
        std::string text;
    } cases[] = {
        {"Your user name and password are not defined. Ask your database administrator to set "
         "up a Firebird login.",
         "El usuario o la contraseña no son válidos BD.  Usuario: SYSDBA"},
        {"Unable to complete network request to host \"srv1\".",
         "No se puede hacer contacto con el servidor BD."},
        {"I/O error for file \"C:\\x.fdb\"", "La carpeta de datos Dantrexa no es válida BD."},
        {"I/O error during \"open\" operation for file \"/x.fdb\"\nError while trying to open "
         "file",
         "La carpeta de datos Dantrexa no es válida BD."},
        {"failed to load library fbclient",
         "No es posible cargar la librería fbclient.dll. \r"
         "Intente copiarla a la carpeta del programa e "
         "intente nuevamente. BD"},
        {"something else",
         "Ha ocurrido un error al intentarse conectar a la base de datos BD. \r"
         "Error: something else"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server::reword_connect_error(c.driver, "SYSDBA"), c.text) << c.driver;
    }
}

// The file is looked at on every call: a rewrite in place of the same size, moments after a
// read, is read at the next one; a file gone is missing again.
TEST(ConnectionSettings, ARewriteInPlaceIsReadAtOnce) {
    const TempDir folder("settings-edit");
    const fs::path file = folder.path() / "Conexion.ini";
    write_conexion_ini(folder.path(), {"L", "", "/datos/", "E1.FDB", "SYSDBA", "pw", "20"});
    std::string bytes;
    {
        // Read once; each edit below starts from these original bytes, so E1.FDB is there to be
        // found every time.
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(server::read_connection_settings(folder.path()).database, "/datos/E1.FDB");
    // All names have six characters, so the file's size cannot give the change away. The last one
    // returns to the first content, which has to be noticed too.
    for (const char* empresa : {"E2.FDB", "E3.FDB", "E1.FDB"}) {
        std::string edited = bytes;
        edited.replace(edited.find("E1.FDB"), 6, empresa);
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before the next line reads it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << edited;
        EXPECT_EQ(server::read_connection_settings(folder.path()).database,
                  std::string("/datos/") + empresa);
    }
    fs::remove(file);
    // Earlier successful reads must not stand in for the missing file.
    EXPECT_THROW(server::read_connection_settings(folder.path()), server::ConnectionError);
}

TEST(ConnectionSettings, DatabaseNameAndBlockSize) {
    const TempDir folder("settings");
    // Only a capital "R" puts the server's name before the path: "r", "L" and empty text leave it
    // out even when a server is given. The block size falls back to 500 when it is absent, empty
    // or not a number.
    const struct {
        ConexionIni ini;
        const char* database;
        int block;
    } cases[] = {
        {{"R", "srv1", "C:\\Datos\\", "EMPRESA.FDB", "SYSDBA", "pw", std::nullopt},
         "srv1:C:\\Datos\\EMPRESA.FDB",
         500},
        {{"L", "srv1", "/datos/", "E.FDB", "SYSDBA", "pw", "20"}, "/datos/E.FDB", 20},
        {{"r", "srv1", "/datos/", "E.FDB", "SYSDBA", "pw", "x"}, "/datos/E.FDB", 500},
        {{"", "", "/datos", "E.FDB", "SYSDBA", "pw", ""}, "/datosE.FDB", 500},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file, so its values have to be read afresh.
        write_conexion_ini(folder.path(), c.ini);
        const auto s = server::read_connection_settings(folder.path());
        EXPECT_EQ(s.database, c.database);
        EXPECT_EQ(s.block_size(), c.block);
        EXPECT_EQ(s.user, "SYSDBA");
        EXPECT_EQ(s.password, "pw");
    }
    // Each decoded byte of PASSWD is one character of the password.
    write_conexion_ini(folder.path(), {"L", "", "/d/", "E", "U", "contraseña", std::nullopt});
    // The expected letter is the one byte F1, not its two UTF-8 bytes. The literal is split
    // because the "a" after it is also a hex digit and would be read as part of the escape.
    EXPECT_EQ(server::read_connection_settings(folder.path()).password,
              "contrase\xf1"
              "a");
}

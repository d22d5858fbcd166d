/*
 * Builds the databases the login tests run against and reads back the address the installer
 * stored. crear_datos_erp lays out users, companies and rights so that each login case has its own
 * user. valor_kx then opens a company database by itself, apart from the installer's session, to
 * see what was really written.
 */
#pragma once
// An ERP data folder: "System/Config.fdb" with users and companies, and two company databases,
// "EMPRESA1" holding the other program's settings table and "EMPRESA2" without it.
#include <filesystem>
#include <string>

#include "platform/db/db.h"
#include "testing/temp_database.h"
#include "testing/temp_dir.h"

namespace velmor::installer::testing {

inline void crear_datos_erp(const std::filesystem::path& datos) {
    std::filesystem::create_directories(datos / "System");
    {
        // The inner blocks end each attachment before the next database is created, so nothing
        // built here keeps a file open for the test.
        db::Attachment config = db::Attachment::create((datos / "System" / "Config.fdb").string());
        testkit::execute_all(
            config,
            {"CREATE TABLE USUARIOS (USUARIO_ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(31), "
             "ACCESO_EMPRESAS CHAR(1))",
             "CREATE TABLE EMPRESAS (EMPRESA_ID INTEGER NOT NULL PRIMARY KEY, NOMBRE_CORTO "
             "VARCHAR(30))",
             "CREATE TABLE EMPRESAS_USUARIOS (USUARIO_ID INTEGER, EMPRESA_ID INTEGER)"});
        // The ids run against the alphabet, so a list ordered by id differs from one ordered by
        // name. ANA has 'T' and no links, LUIS has 'N' and links to 3 and 2 (OTRA and EMPRESA1),
        // and SOLO has 'N' and no links. OTRA never gets a database file, so it can be offered but
        // not opened.
        testkit::execute_all(config, {"INSERT INTO EMPRESAS VALUES (1, 'EMPRESA2')",
                                      "INSERT INTO EMPRESAS VALUES (2, 'EMPRESA1')",
                                      "INSERT INTO EMPRESAS VALUES (3, 'OTRA')",
                                      "INSERT INTO USUARIOS VALUES (10, 'ANA', 'T')",
                                      "INSERT INTO USUARIOS VALUES (11, 'LUIS', 'N')",
                                      "INSERT INTO USUARIOS VALUES (12, 'SOLO', 'N')",
                                      "INSERT INTO EMPRESAS_USUARIOS VALUES (11, 3)",
                                      "INSERT INTO EMPRESAS_USUARIOS VALUES (11, 2)"});
        // The ERP's users read through its role alone.
        testkit::execute_all(config, {"CREATE ROLE USUARIO_DANTREXA"});
        // PEDRO receives the role without a row in USUARIOS: he can read the tables, yet the ERP
        // does not know him.
        testkit::execute_all(config, {"GRANT SELECT ON USUARIOS TO ROLE USUARIO_DANTREXA",
                                      "GRANT SELECT ON EMPRESAS TO ROLE USUARIO_DANTREXA",
                                      "GRANT SELECT ON EMPRESAS_USUARIOS TO ROLE USUARIO_DANTREXA",
                                      "GRANT USUARIO_DANTREXA TO ANA, LUIS, SOLO, PEDRO"});
    }
    {
        db::Attachment e1 = db::Attachment::create((datos / "EMPRESA1.fdb").string());
        testkit::execute_all(
            e1, {"CREATE TABLE KX_CONFIG (NOMBRE VARCHAR(40) NOT NULL PRIMARY KEY, VALOR "
                 "VARCHAR(200))",
                 "CREATE ROLE USUARIO_DANTREXA"});
        testkit::execute_all(e1, {"GRANT SELECT, INSERT, UPDATE ON KX_CONFIG TO ROLE "
                                  "USUARIO_DANTREXA",
                                  "GRANT USUARIO_DANTREXA TO ANA, LUIS"});
    }
    db::Attachment::create((datos / "EMPRESA2.fdb").string());
}

// Tells a missing row, "(ninguno)", from a row whose value is NULL, which gives an empty text. The
// database must contain KX_CONFIG, so EMPRESA2 cannot be asked.
inline std::string valor_kx(const std::filesystem::path& empresa) {
    db::Attachment a = db::Attachment::attach(empresa.string());
    db::Transaction t(a);
    db::Statement st(t, "SELECT VALOR FROM KX_CONFIG WHERE NOMBRE = 'SERVIDOR_API'");
    st.open();
    return st.fetch() ? st.get_text(0).value_or("") : std::string("(ninguno)");
}

}  // namespace velmor::installer::testing

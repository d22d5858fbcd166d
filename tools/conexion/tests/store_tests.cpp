/*
 * Checks the connection settings from plain naming rules up to live connections. The first tests
 * call free functions with fixed texts; the Stores tests use the fixture's folder, drive
 * ConnectionTool and the store functions, and then read the results back through other readers:
 * the raw registry, the server, the client and the print queue. The Stores tests share one
 * registry key, so a tool's start or save decides what the later reads in that test see. The last
 * tests need a loopback Firebird server, skip themselves without one, and drop the databases and
 * user they create.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "client/cipher/cipher.h"
#include "client/connection.h"
#include "conexion_fixture.h"
#include "platform/ini/ini.h"
#include "platform/registry/registry.h"
#include "server/connection.h"
#include "testing/temp_database.h"
#include "tools/conexion/connection_test.h"
#include "tools/conexion/tool.h"
#include "tools/printqueue/queue_settings.h"

namespace velmor::conexion {
namespace {

using testing::kKey;
namespace fs = std::filesystem;

// Reads one value straight from the registry layer, not through CargaRegistro, so a test sees the
// text as it lies there, with PASSWD still enciphered. The key path must equal the descriptor's
// registry_key(). Data of a type other than string makes std::get throw, which fails the test.
std::string stored(std::string_view name) {
    registry::RegistryData data;
    registry::GetRegistryData(registry::RootKey::LocalMachine, "\\SOFTWARE\\Travenlux\\KXRUTA",
                              data, name);
    return std::get<std::string>(data);
}

TEST(ConexionNames, CompanyFileDatabaseNameAndServerText) {
    struct Case {
        std::string empresa, file;
    };
    // The suffix ".fdb" is added unless the name already ends in those letters, in upper or lower
    // case. "XFDB" stays as it is, so the dot is not required, while "A.fdb2" does not end that
    // way and becomes "A.fdb2.fdb". An empty name gives ".fdb".
    for (const Case& c :
         {Case{"EMPRESA", "EMPRESA.fdb"}, Case{"X.FDB", "X.FDB"}, Case{"x.fdb", "x.fdb"},
          Case{"XFDB", "XFDB"}, Case{"A.fdb2", "A.fdb2.fdb"}, Case{"", ".fdb"}})
        EXPECT_EQ(company_file_name(c.empresa), c.file) << c.empresa;

    struct Names {
        ConexionValues v;
        std::string database, server;
    };
    // In each case the second member is the result of database_name and the third that of
    // server_text. database_name puts the server in front even for "L", giving
    // "localhost:/srv/datos/E.fdb"; server_text does so for "R" and otherwise gives the bare path.
    // Datos brings its own closing slash.
    const Names cases[] = {
        {{.LR = "L", .Servidor = "localhost", .Datos = "/srv/datos/", .Empresa = "E.fdb"},
         "localhost:/srv/datos/E.fdb",
         "/srv/datos/E.fdb"},
        {{.LR = "R", .Servidor = "oficina", .Datos = "/srv/datos/", .Empresa = "E.fdb"},
         "oficina:/srv/datos/E.fdb",
         "oficina:/srv/datos/E.fdb"},
        {{.LR = "r", .Servidor = "oficina", .Datos = "/d/", .Empresa = "E.fdb"},
         "oficina:/d/E.fdb",
         "/d/E.fdb"},  // only "R" is remote
    };
    for (const Names& c : cases) {
        EXPECT_EQ(database_name(c.v), c.database);
        EXPECT_EQ(server_text(c.v), c.server);
    }
}

TEST(ConexionNames, ConnectionTestMessagesByDriverText) {
    // With LR "R" the server text is "srv:/d/E.fdb"; with "L" the expected messages would carry
    // "/d/E.fdb" alone.
    const ConexionValues v{.LR = "R", .Servidor = "srv", .Datos = "/d/", .Empresa = "E.fdb"};
    // The driver's sentence is cut off after "Ask" and is still recognised, so a match must not
    // depend on the whole text.
    EXPECT_EQ(connection_test_error("Your user name and password are not defined. Ask", v),
              "La contraseña no es válida.\rInformación de servidorsrv:/d/E.fdb.");
    EXPECT_EQ(connection_test_error("Unable to complete network request to host \"srv\".", v),
              "No se puede hacer contacto con el servidor.\rInformación de servidorsrv:/d/E.fdb.");
    // This message names the company file by itself and then the server text, in place of the
    // closing information line the other messages have.
    EXPECT_EQ(connection_test_error("I/O error for file \"/d/E.fdb\"", v),
              "No se puede accesar la base de datos \"E.fdb\" del servidor srv:/d/E.fdb.");
    // A driver text that matches no known case is passed on unchanged, with the server information
    // after it.
    EXPECT_EQ(connection_test_error("otro", v), "otro\rInformación de servidorsrv:/d/E.fdb.");
}

TEST(PasswordForms, ServerBase64AndClientCipherOnOneLine) {
    EXPECT_EQ(encode_password(FormaContrasena::Servidor, "masterkey", kKey), "bWFzdGVya2V5");
    // In cp1252 "año" is the three bytes 61 F1 6F, which base64 turns into "YfFv". Encoding its
    // four UTF-8 bytes would give "YcOxbw==" instead. The key has no effect on this form.
    EXPECT_EQ(encode_password(FormaContrasena::Servidor, "año", kKey), "YfFv");  // cp1252 bytes
    EXPECT_EQ(decode_password(FormaContrasena::Servidor, "YfFv", kKey), "año");
    // Forty characters make the enciphered text longer than 64, the length at which PEM-style
    // base64 starts a new line. A line break would end the value early in an INI file, hence the
    // search for CR and LF below.
    const std::string long_password(40, 'z');
    const std::string client = encode_password(FormaContrasena::Cliente, long_password, kKey);
    EXPECT_GT(client.size(), 64u);
    EXPECT_EQ(client.find_first_of("\r\n"), std::string::npos);
    // The cipher module reads the text by itself, so the client form is exactly its format with
    // nothing added around it.
    EXPECT_EQ(cipher::DesencriptaTexto(client, kKey), long_password);
    EXPECT_EQ(decode_password(FormaContrasena::Cliente, client, kKey), long_password);
    // Each form refuses text that is not its own: valid base64 is no cipher text, and spaces and
    // "!" are outside the base64 alphabet. StoreError is the type that CargaConfiguracion catches
    // to fall back to the defaults.
    EXPECT_THROW(decode_password(FormaContrasena::Cliente, "bWFzdGVya2V5", kKey), StoreError);
    EXPECT_THROW(decode_password(FormaContrasena::Servidor, "no es base64!", kKey), StoreError);
}

using Stores = testing::ToolFolder;

TEST_F(Stores, FileKeepsTheClientsKeysAndTheKeyStoreIsAlwaysEnciphered) {
    const fs::path file = folder / "Conexion.ini";
    // ClaveAgente is a key the tool does not write and must survive both saves; the old PASSWD
    // must be replaced.
    testkit::write_file(file, "[CONEXION]\r\nClaveAgente=A01\r\nPASSWD=viejo\r\n");
    const ConexionValues v{.LR = "R",
                           .Servidor = "oficina",
                           .Datos = "/srv/datos/",
                           .Empresa = "E.fdb",
                           .Usuario = "SYSDBA",
                           .Password = "secreto",
                           .IPservidor = "http://10.0.0.5:8080"};
    // Servidor goes first because the same file is saved twice. A save keeps keys it does not
    // write, so after a Cliente pass an IPservidor line could remain and upset the check that the
    // server form has none.
    for (FormaContrasena form : {FormaContrasena::Servidor, FormaContrasena::Cliente}) {
        GuardaIni(file, v, form, kKey);
        GuardaRegistro("\\SOFTWARE\\Travenlux\\KXRUTA", v, kKey);
        const ini::IniFile ini = ini::IniFile::load(file);
        EXPECT_EQ(ini.read("CONEXION", "ClaveAgente"), "A01");
        EXPECT_EQ(ini.get("CONEXION", "IPservidor").has_value(), form == FormaContrasena::Cliente);
        EXPECT_EQ(ini.read("CONEXION", "PASSWD"), encode_password(form, "secreto", kKey));
        // The masked mode must be exactly 0600: the owner reads and writes, group and others get
        // nothing.
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        ConexionValues back = CargaIni(file, form, kKey);
        // The server form leaves IPservidor out of the file, so it comes back as the default and
        // is filled in before the whole structs are compared.
        if (form == FormaContrasena::Servidor)
            back.IPservidor = v.IPservidor;
        EXPECT_EQ(back, v);

        // The print queue's form whatever the installation's; value names in any case.
        EXPECT_EQ(cipher::DesencriptaTexto(stored("PASSWD"), kKey), "secreto");
        EXPECT_EQ(stored("servidor"), "oficina");
        ConexionValues from_store = CargaRegistro("\\SOFTWARE\\Travenlux\\KXRUTA", kKey);
        from_store.IPservidor = v.IPservidor;  // the file's alone
        EXPECT_EQ(from_store, v);
    }
}

// With no file, CargaConfiguracion turns to the registry, fails there with StoreError and stores a
// default ConexionValues. The descriptor has to be in the folder first, or the start would end
// before reaching that step.
TEST_F(Stores, FirstStartWithNoFileAndNoKeyStoreStoresTheDefaultsAndAsksForAConnection) {
    write_tool_files();
    ConnectionTool tool(folder.path(), FormaContrasena::Cliente, std::string(kKey));
    const ConnectionTool::Start start = tool.CargaConfiguracion();
    EXPECT_FALSE(start.fatal);
    EXPECT_EQ(start.notices, (Notices{{NoticeKind::Information, "Configure una conexión."}}));
    EXPECT_EQ(tool.values(), ConexionValues{});
    // The defaults go to the file just when one exists already, so a first start does not create
    // it.
    EXPECT_FALSE(fs::exists(folder / "Conexion.ini"));
    EXPECT_EQ(stored("Datos"), "/var/lib/dantrexa/datos/");
    EXPECT_EQ(stored("LR"), "L");
    EXPECT_EQ(stored("Servidor"), "localhost");
    EXPECT_EQ(stored("TipoConexion"), "TCP");
    EXPECT_EQ(stored("Empresa"), "EMPRESA");

    // The next start reads the key store without a word.
    ConnectionTool again(folder.path(), FormaContrasena::Cliente, std::string(kKey));
    EXPECT_TRUE(again.CargaConfiguracion().notices.empty());
    // The defaults must come through the registry unchanged, or the second start would differ from
    // the first.
    EXPECT_EQ(again.values(), ConexionValues{});
    EXPECT_EQ(again.descriptor().caption(), "Conexión Velmor Ruta");
    EXPECT_EQ(again.descriptor().prefix(), "KXRUTA_");
    EXPECT_EQ(again.descriptor().registry_key(), "\\SOFTWARE\\Travenlux\\KXRUTA");
}

TEST_F(Stores, DescriptorMissingDamagedOrUnderAnotherKeyEndsTheProgram) {
    // Each call builds a new tool, so a start depends on what QvIni holds at that moment and not
    // on an earlier descriptor.
    const auto start = [&] {
        return ConnectionTool(folder.path(), FormaContrasena::Servidor, std::string(kKey))
            .CargaConfiguracion();
    };
    // Nothing has been written to the folder yet, so this start finds no QvIni.
    auto missing = start();
    EXPECT_TRUE(missing.fatal);
    EXPECT_EQ(missing.notices.at(0).text,
              "No se encontró el archivo (QvIni).\nEl programa se cerrará");

    const std::string damaged_text =
        "El archivo QvIni tiene un error. Reinstale el programa\npara solucionar el problema";
    const fs::path qvini = folder / "QvIni";
    Descriptor bad = descriptor;
    // This descriptor is enciphered under the right key and deciphers well; it is refused for the
    // value itself, which is not a plain table name.
    bad.version_table = "X; DROP";
    // Four kinds of damage share one message: another key, a refused value, text that is no
    // descriptor, and a good descriptor cut to its first 100 bytes.
    for (const std::string& text :
         {descriptor_text(descriptor, "otra clave"), descriptor_text(bad, kKey),
          std::string("basura\r\n\r\n"), descriptor_text(descriptor, kKey).substr(0, 100)}) {
        testkit::write_file(qvini, text);
        auto damaged = start();
        EXPECT_TRUE(damaged.fatal) << text;
        EXPECT_EQ(damaged.notices.at(0).text, damaged_text);
    }
    testkit::write_file(qvini, descriptor_text(descriptor, kKey));
    // Writing and reading under the same key gives back equal values, which also shows that the
    // refusals above came from the damage and not from the fixture's descriptor.
    EXPECT_EQ(read_descriptor(qvini, kKey).values(), descriptor.values());
    Descriptor long_value = descriptor;
    // A title of 33 characters is too long: the writer throws instead of cutting it.
    long_value.title = std::string(33, 'x');
    EXPECT_THROW(descriptor_text(long_value, kKey), std::invalid_argument);
}

// The file and key store written by the tool, read by the server and by the client.
TEST_F(Stores, WhatTheToolWritesTheServerAndTheClientRead) {
    testkit::TempDatabase company({.tag = "conexion-erp", .file_name = "EMPRESA.FDB"});
    write_tool_files();
    // Servidor is not set and keeps its default "localhost". Datos gets a slash because the
    // folder's path text ends without one and the file name is appended directly.
    const ConexionValues typed{.LR = "L",
                               .Datos = company.dir().path().string() + "/",
                               .Empresa = "EMPRESA.FDB",
                               .Usuario = "SYSDBA",
                               .Password = "secreto9",
                               .IPservidor = "http://127.0.0.1:8080"};

    ConnectionTool server_tool(folder.path(), FormaContrasena::Servidor, std::string(kKey));
    // This must come before saving: it loads the descriptor, which supplies the registry key that
    // GuardarYConectar writes to.
    server_tool.CargaConfiguracion();
    const ConnectionTool::Saved saved = server_tool.GuardarYConectar(typed);
    EXPECT_TRUE(saved.stored);
    // The saved message comes first and the outcome of the connection test after it; that outcome
    // is not checked here.
    ASSERT_GE(saved.notices.size(), 2u);
    EXPECT_EQ(saved.notices[0].text, "Los datos se han guardado correctamente.");
    const server::ConnectionSettings read = server::read_connection_settings(folder.path());
    EXPECT_EQ(read.database, company.file().string());  // local: SERVIDOR left out
    EXPECT_EQ(read.user, "SYSDBA");
    EXPECT_EQ(read.password, "secreto9");
    EXPECT_EQ(read.block_size(), 500);

    ConnectionTool client_tool(folder.path(), FormaContrasena::Cliente, std::string(kKey));
    // The file still holds the server form of the password at this point. Whatever this start
    // makes of it, the save that follows rewrites both stores from the typed values.
    client_tool.CargaConfiguracion();
    client_tool.GuardarYConectar(typed);
    client::Conexion conexion = client::CargaConexion(folder / "Conexion.ini", kKey);
    EXPECT_TRUE(conexion.database.is_attached());
    EXPECT_EQ(conexion.settings.IPservidor, "http://127.0.0.1:8080");
    EXPECT_EQ(conexion.settings.SERVIDOR, "localhost");
    EXPECT_EQ(cipher::DesencriptaTexto(stored("Passwd"), kKey), "secreto9");

    // The print queue of a server installation reads the key store under the deployment key.
    server_tool.GuardarYConectar(typed);
    // The key file ends in a newline that the key does not have; the password below deciphers
    // correctly just when the reader drops it.
    const fs::path key_file = testkit::write_file(folder / "cipher.key", std::string(kKey) + "\n");
    ::setenv("VELMOR_CIPHER_KEY_FILE", key_file.c_str(), 1);
    // This reader takes no key argument and finds the key through the environment variable, which
    // is therefore set around this one call and removed before it can affect other tests.
    const printqueue::ConnectionValues queue = printqueue::read_connection_values();
    ::unsetenv("VELMOR_CIPHER_KEY_FILE");
    EXPECT_EQ(queue.password, "secreto9");
    EXPECT_EQ(printqueue::database_name(queue), company.file().string());
    EXPECT_EQ(queue.usuario, "SYSDBA");
}

TEST_F(Stores, AFailedWriteIsShownAndNothingIsReportedSaved) {
    write_tool_files();
    ConnectionTool tool(folder.path(), FormaContrasena::Servidor, std::string(kKey));
    tool.CargaConfiguracion();
    // A directory under the file's name makes the write fail even for root, whom permission bits
    // would not stop. It is created after the start, which would otherwise take it for an existing
    // settings file.
    fs::create_directory(folder / "Conexion.ini");  // the file cannot be written
    const auto [stored, notices] = tool.GuardarYConectar({.Empresa = "EMPRESA"});
    EXPECT_FALSE(stored);
    // A single notice shows that the save ended at the failure, before the read-back and the
    // connection test.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, NoticeKind::Error);
    EXPECT_NE(notices[0].text, "Los datos se han guardado correctamente.");
}

TEST(ConnectionTest, AgainstTheLoopbackServer) {
    const auto server = testkit::firebird_server();
    if (!server)
        GTEST_SKIP() << "no loopback Firebird server";
    const std::string file = testkit::unique_database_name("conexion", "prueba");
    const db::AttachOptions sysdba =
        db::AttachOptions().set_user(server->user).set_password(server->password);
    // Created and detached at once, so that PruebaConexion opens the database through a connection
    // of its own.
    db::Attachment::create(server->remote(file), sysdba).detach();
    ConexionValues v{.LR = "R",
                     .Servidor = server->host,
                     .Datos = server->dir.string() + "/",
                     .Empresa = file,
                     .Usuario = server->user,
                     .Password = server->password};
    EXPECT_EQ(PruebaConexion(v), (Notice{NoticeKind::Information, "Conexión exitosa."}));
    const std::string info = "\rInformación de servidor" + server_text(v) + ".";
    v.Password = "no-es-esta";
    EXPECT_EQ(PruebaConexion(v).text, "La contraseña no es válida." + info);
    // The right password is put back before the company changes, so each attempt has one thing
    // wrong and its message can be traced to it.
    v.Password = server->password;
    v.Empresa = "NO_EXISTE.FDB";
    EXPECT_EQ(PruebaConexion(v).text,
              "No se puede accesar la base de datos \"NO_EXISTE.FDB\" "
              "del servidor " +
                  server_text(v) + ".");
    // Firebird reads "host/port", so this asks for port 1 on the loopback address, where no server
    // is expected to answer.
    v.Servidor = "127.0.0.1/1";
    EXPECT_EQ(PruebaConexion(v).text,
              "No se puede hacer contacto con el servidor.\rInformación "
              "de servidor" +
                  server_text(v) + ".");
    // Uses the original name, since v now holds a company and a server that do not exist.
    db::Attachment::attach(server->remote(file), sysdba).drop();
}

// A user whose name and password are not ASCII, made as an administrator makes users (the
// UTF-8 text of the password); the test runs in the "C" locale.
TEST(ConnectionTest, NonAsciiUserAndPasswordAgainstTheLoopbackServer) {
    const auto server = testkit::firebird_server();
    if (!server)
        GTEST_SKIP() << "no loopback Firebird server";
    const std::string file = testkit::unique_database_name("conexion", "usuario");
    // The UTF8 character set makes the server read the CREATE USER text below as UTF-8. The
    // attachment stays open because the user is dropped through it at the end.
    db::Attachment admin =
        db::Attachment::create(server->remote(file), db::AttachOptions()
                                                         .set_user(server->user)
                                                         .set_password(server->password)
                                                         .set_charset("UTF8"));
    // Firebird keeps users per server and not per database, so the process id keeps parallel runs
    // from sharing a name. The quotes in the statements preserve its accented letters.
    const std::string user = "NÚÑEZ_" + std::to_string(::getpid());
    // The euro sign is one byte in cp1252, three in UTF-8 and absent from Latin-1, so a wrong
    // conversion changes the password and the login fails.
    const std::string password = "Contraseña€";
    admin.execute_immediate("CREATE USER \"" + user + "\" PASSWORD '" + password + "'");
    ConexionValues v{.LR = "R",
                     .Servidor = server->host,
                     .Datos = server->dir.string() + "/",
                     .Empresa = file,
                     .Usuario = user,
                     .Password = password};
    EXPECT_EQ(PruebaConexion(v), (Notice{NoticeKind::Information, "Conexión exitosa."}));
    // Differs in one added last character, so the login fails just when the whole password is
    // compared.
    v.Password = "Contraseña€x";
    EXPECT_EQ(PruebaConexion(v).text,
              "La contraseña no es válida.\rInformación de servidor" + server_text(v) + ".");
    // The user goes first: dropping the database ends the attachment that runs this statement.
    admin.execute_immediate("DROP USER \"" + user + "\"");
    admin.drop();
}

}  // namespace
}  // namespace velmor::conexion

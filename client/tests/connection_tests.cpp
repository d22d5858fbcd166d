/*
 * Checks the start-up connection, from a settings file to an attached database. The fixture writes
 * Conexion.ini in a temporary directory, and CargaConexion reads it, deciphers the password with
 * the key and attaches. Failures are compared by message, which separates a connection that cannot
 * be made from a password that cannot be deciphered.
 */
#include "client/connection.h"

#include <gtest/gtest.h>

#include "client/cipher/cipher.h"
#include "client/client_error.h"
#include "client/local_database.h"
#include "testing/conexion_ini.h"
#include "testing/temp_dir.h"

namespace velmor::client {
namespace {

using testkit::TempDir;

constexpr std::string_view kKey = "QUARTZEL2097";

class StartupConnection : public ::testing::Test {
  protected:
    void write_settings(std::string_view passwd, std::string_view empresa) {
        // The folder ends in a slash, and the expected database name is this folder followed by
        // empresa.
        testkit::write_conexion_ini(dir.path(), {.servidor = "localhost",
                                                 .datos = dir.path().string() + "/",
                                                 .empresa = std::string(empresa),
                                                 .passwd = std::string(passwd),
                                                 .more = {{"ClaveAgente", "A01"}}});
    }

    // Turns each outcome into text, with "connected" for success. Only ClientError is caught, so
    // an exception of another type fails the test.
    std::string message_of(std::string_view key) {
        try {
            CargaConexion(file, key);
        } catch (const ClientError& e) {
            return e.what();
        }
        return "connected";
    }

    TempDir dir;
    // Built from dir, so it must stay declared after it.
    std::filesystem::path file = dir.path() / "Conexion.ini";
};

TEST_F(StartupConnection, AttachesTheDatabaseTheSettingsName) {
    // Detached at once, so the attachment tested is the one CargaConexion makes.
    create_local_database(dir.path() / "LOCAL.FDB").detach();
    // The stored form keeps its line break; the reader ignores it.
    std::string ciphered = cipher::EncriptaTexto("masterkey", kKey);
    while (!ciphered.empty() && (ciphered.back() == '\n' || ciphered.back() == '\r')) {
        ciphered.pop_back();
    }
    write_settings(ciphered, "LOCAL.FDB");
    Conexion conexion = CargaConexion(file, kKey);
    EXPECT_TRUE(conexion.database.is_attached());
    EXPECT_EQ(conexion.settings.ClaveAgente, "A01");
    EXPECT_EQ(conexion.settings.database_name(), (dir.path() / "LOCAL.FDB").string());
}

TEST_F(StartupConnection, Failures) {
    EXPECT_EQ(message_of(kKey), kConnectionFailed);  // no settings file

    std::string ciphered = cipher::EncriptaTexto("masterkey", kKey);
    // Cuts at the first line break. The password still deciphers, which leaves the absent database
    // as the cause of the failure.
    ciphered.erase(ciphered.find('\r'));
    write_settings(ciphered, "NO_EXISTE.FDB");
    EXPECT_EQ(message_of(kKey), kConnectionFailed);

    write_settings("%%%", "NO_EXISTE.FDB");  // the cipher's own text, not the connection's
    const std::string message = message_of(kKey);
    // The two checks together demand a failure with a different message, without fixing its
    // wording.
    EXPECT_NE(message, kConnectionFailed);
    EXPECT_NE(message, "connected");
}

}  // namespace
}  // namespace velmor::client

#pragma once
// A client's program folder for tests: a temporary folder with "Conexion.ini" naming a local
// database in it, and the key store of that folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "client/cipher/cipher.h"
#include "client/local_database.h"
#include "client/shell/context.h"
#include "client/shell/startup.h"
#include "testing/conexion_ini.h"
#include "testing/local_database.h"
#include "testing/temp_database.h"
#include "testing/temp_dir.h"

namespace velmor::client::testing {

inline constexpr std::string_view kKey = "QUARTZEL2097";

using Keys = std::vector<std::pair<std::string, std::string>>;

class ClientFolder {
  public:
    ClientFolder() : dir_("client") {
        // The key store of this folder, not the machine's.
        ::setenv("VELMOR_REGISTRY", (dir_ / "registry.ini").c_str(), 1);
    }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path database_file() const { return dir_ / "LOCAL.FDB"; }

    // A fresh local database: the starting schema, or upgraded to the last step.
    void create_database(bool upgraded = false) {
        if (upgraded)
            testkit::create_upgraded_local_database(database_file()).detach();
        else
            create_local_database(database_file()).detach();
    }

    // "Conexion.ini" naming the database file (or another one) with the password ciphered
    // under kKey, or the stored form given, and further keys.
    void write_settings(const Keys& keys = {}, const std::string& empresa = "LOCAL.FDB",
                        std::optional<std::string> passwd = std::nullopt) {
        testkit::ConexionIni ini = testkit::conexion_for(dir_ / empresa);
        if (!passwd) {
            // One line: the stored form without its line end.
            passwd = cipher::EncriptaTexto("masterkey", kKey);
            passwd->erase(passwd->find('\r'));
        }
        ini.passwd = passwd;
        ini.more = keys;
        testkit::write_conexion_ini(path(), ini);
    }

    static void execute(db::Attachment& database, std::string_view sql) {
        testkit::execute_all(database, {sql});
    }

    // What a column of the local schema holds (testkit::column_length).
    static int column_length(db::Attachment& database, std::string_view table,
                             std::string_view column) {
        db::Transaction t(database);
        return testkit::column_length(t, table, column);
    }

  private:
    testkit::TempDir dir_;
};

}  // namespace velmor::client::testing

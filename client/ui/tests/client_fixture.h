#pragma once
// A client's program folder for tests: a temporary folder with "Conexion.ini" naming a local
// database in it, and the context the start-up makes from them.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <string>

#include "client/cipher/cipher.h"
#include "client/local_database.h"
#include "client/ui/context.h"
#include "client/ui/startup.h"

namespace velmor::client::testing {

inline constexpr std::string_view kKey = "QUARTZEL2097";

class ClientFolder {
  public:
    ClientFolder() {
        EXPECT_TRUE(dir_.isValid());
        // The key store of this folder, not the machine's.
        ::setenv("VELMOR_REGISTRY", (path() / "registry.ini").c_str(), 1);
    }
    std::filesystem::path path() const { return dir_.path().toStdString(); }
    std::filesystem::path database_file() const { return path() / "LOCAL.FDB"; }

    // A fresh local database at version 0; upgraded to the last version when asked.
    void create_database(bool upgraded = false) {
        db::Attachment database = create_local_database(database_file());
        if (upgraded) {
            const UpgradeResult result = ActualizaMetadatos(database);
            EXPECT_TRUE(result.ok);
        }
    }

    // "Conexion.ini" with the given extra lines ("Key=Value\r\n" each).
    void write_settings(const std::string& extra = "", const std::string& empresa = "LOCAL.FDB",
                        std::string passwd = "") {
        if (passwd.empty()) {
            passwd = cipher::EncriptaTexto("masterkey", kKey);
            passwd.erase(passwd.find('\r'));
        }
        std::ofstream(path() / "Conexion.ini", std::ios::binary)
            << "[CONEXION]\r\nLR=L\r\nDATOS=" << path().string() << "/\r\nEMPRESA=" << empresa
            << "\r\nUSUARIO=SYSDBA\r\nPASSWD=" << passwd << "\r\n"
            << extra;
    }

    // Runs a SQL statement on the database (the context's attachment when attached).
    static void execute(db::Attachment& database, std::string_view sql) {
        db::Transaction tr(database);
        tr.execute(sql);
        tr.commit();
    }

  private:
    QTemporaryDir dir_;
};

}  // namespace velmor::client::testing

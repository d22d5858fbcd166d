// velmor_demo_client <folder> <server address>: prepares the program folder of a demo client
// (a local database "LOCAL.FDB" at the current schema and its "Conexion.ini", the password
// written through the settings cipher) and runs its first load from the server, printing the
// run's messages. The first-load question is answered yes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "client/cipher/cipher.h"
#include "client/local_database.h"
#include "client/settings.h"
#include "client/sync/catalogue_roads.h"
#include "client/sync/driver.h"
#include "platform/ini/ini.h"
#include "platform/text/dates.h"

namespace {

using namespace velmor;
namespace fs = std::filesystem;

// One object plays the three roles the driver asks for, so main passes it three times. Messages
// reach the terminal; progress and hook calls are dropped.
struct Console : sync::Prompt, sync::Progress, sync::ProgramHooks {
    void message(const std::string& text) override { print(text); }
    // Returning false here would end a first load with Outcome::Cancelled, before any catalogue or
    // document is exchanged.
    bool confirm(const std::string& text) override {
        print(text + " -> Aceptar");
        return true;
    }
    void range(int) override {}
    void position(int) override {}
    void status(const std::string&) override {}
    void ActualizaMenuAgente(const std::string&, const std::string&) override {}
    void SetAutCobros(const std::string&) override {}
    void SetActivarDepositos(const std::string&) override {}
    // The driver separates message lines with '\r', which on a terminal would go back and
    // overwrite the same line: "a\rb" is printed as two lines. The text is taken by value because
    // it is changed in place.
    static void print(std::string text) {
        for (char& c : text) {
            if (c == '\r') {
                c = '\n';
            }
        }
        std::printf("%s\n", text.c_str());
    }
};

}  // namespace

// Exit codes: 2 for a wrong argument count, 0 only for a completed run, 1 for an exception, a
// failed upgrade or any other outcome.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "uso: velmor_demo_client <carpeta> <http://servidor:puerto/>\n");
        return 2;
    }
    try {
        // Made absolute because the folder is also stored under DATOS, where a relative path would
        // depend on the directory of whoever reads it later.
        const fs::path folder = fs::absolute(argv[1]);
        fs::create_directories(folder);
        const fs::path file = folder / "LOCAL.FDB";
        db::Attachment database = fs::exists(file) ? db::Attachment::attach(file.string())
                                                   : client::create_local_database(file);
        // Runs on a kept database as well as a new one, so the driver meets the current schema in
        // both cases.
        const client::UpgradeResult upgraded = client::ActualizaMetadatos(database);
        if (!upgraded.ok) {
            std::fprintf(stderr, "velmor_demo_client: %s\n",
                         upgraded.failures.front().message.c_str());
            return 1;
        }
        const fs::path settings = folder / std::string(client::kSettingsFile);
        // Starts empty instead of loading an earlier file, so it holds just the keys set below.
        ini::IniFile ini;
        const std::string section(client::kSettingsSection);
        ini.set(section, "LR", "L");
        ini.set(section, "DATOS", folder.string() + "/");
        ini.set(section, "EMPRESA", "LOCAL.FDB");
        ini.set(section, "USUARIO", "SYSDBA");
        // The ciphered form of a short password is one line: stored without its line end.
        std::string passwd = cipher::EncriptaTexto("masterkey", cipher::deployment_key());
        // Cuts at the first line end: "abc\r\n" gives position 3 and leaves "abc". Without one,
        // size() is passed, which erases nothing; passing npos would throw std::out_of_range.
        passwd.erase(passwd.find_first_of("\r\n") == std::string::npos
                         ? passwd.size()
                         : passwd.find_first_of("\r\n"));
        ini.set(section, "PASSWD", passwd);
        ini.set(section, "IPservidor", argv[2]);
        ini.set(section, "NuevoCliente", "S");
        ini.set(section, "NuevoConsignatario", "S");
        ini.set(section, "SincronizarAlmacenes", "S");
        ini.save(settings, fs::perms::owner_read | fs::perms::owner_write);

        client::ProgramValues values;
        // Read back from the file just saved, so the save must come first. If loading gives no
        // value, value() throws and the catch below returns 1.
        values.settings = client::load_settings(settings).value();
        // Sent in both handshakes. If the server's answer carries no agent key for it, the run
        // ends with Outcome::UnknownDevice.
        values.NoSerie = "DEMO-0001";
        values.FechaOperacion = text::now_local();
        Console console;
        sync::CurlTransport wire;
        sync::SyncDriver driver(wire, database, values, settings, folder / "Sincronizaciones.ini",
                                console, console, console);
        sync::add_catalogue_roads(driver);
        const sync::RunResult result = driver.SincronizarTodo(sync::Period::CargaInicial, "T");
        return result.outcome == sync::Outcome::Completed ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmor_demo_client: %s\n", e.what());
        return 1;
    }
}

/*
 * Prepares a demo client's folder and runs its first load. prepare_demo_client opens or creates
 * the local database, upgrades it, writes the settings, then derives the device serial and
 * registers it in the company, so that the server can recognise the device. The DemoClient it
 * returns carries the database, settings path and serial that run_first_load hands to a
 * SyncDriver, so preparation has to come first. Failures in preparation leave as exceptions, while
 * those inside the synchronisation come back as an outcome.
 */
#include "client/sync/demo_setup.h"

#include <stdexcept>

#include "client/cipher/cipher.h"
#include "client/device.h"
#include "client/local_database.h"
#include "client/settings.h"
#include "client/shell/startup.h"
#include "client/sync/catalogue_roads.h"
#include "client/sync/driver.h"
#include "platform/ini/ini.h"
#include "platform/registry/registry.h"
#include "platform/report/printers.h"
#include "platform/text/dates.h"
#include "sql/demo_data.h"

namespace velmor::sync::demo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLocalFile = "LOCAL.FDB";
constexpr std::string_view kPassword = "masterkey";
constexpr std::string_view kSelectSerial =
    "SELECT NUMERO_SERIE FROM KXRUTA_AGENTES WHERE CLAVE = :CLAVE";
constexpr std::string_view kUpdateSerial =
    "UPDATE KXRUTA_AGENTES SET NUMERO_SERIE = :NUMERO_SERIE WHERE CLAVE = :CLAVE";

// The connection and the demo's switches (the credit limit holds, as some demo customers are
// over it); the keys the client wrote itself (the agent's, after
// its handshake) are kept.
void write_settings(const fs::path& file, const fs::path& folder, const std::string& server) {
    // Loading the earlier file first is what keeps the keys not set below; the ones set here are
    // overwritten on each call.
    ini::IniFile ini = fs::exists(file) ? ini::IniFile::load(file) : ini::IniFile();
    const std::string section(client::kSettingsSection);
    ini.set(section, "LR", "L");
    ini.set(section, "DATOS", folder.string() + "/");
    ini.set(section, "EMPRESA", std::string(kLocalFile));
    ini.set(section, "USUARIO", "SYSDBA");
    // The ciphered form of a short password is one line: stored without its line end.
    std::string passwd = cipher::EncriptaTexto(kPassword, cipher::deployment_key());
    // find_first_of gives npos, the largest size value, when there is no line end; min then picks
    // size() and nothing is erased. With "abc\r\n" it picks 3 and leaves "abc".
    passwd.erase(std::min(passwd.find_first_of("\r\n"), passwd.size()));
    ini.set(section, "PASSWD", passwd);
    ini.set(section, "IPservidor", server);
    ini.set(section, "NuevoCliente", "S");
    ini.set(section, "NuevoConsignatario", "S");
    ini.set(section, "SincronizarAlmacenes", "S");
    ini.set(section, "UsarLimiteCredito", "S");
    ini.save(file, fs::perms::owner_read | fs::perms::owner_write);
}

// Replaces templates already in the folder, so a repeated preparation picks up changed ones. A
// missing source file makes copy_file throw, with the templates before it already copied.
void copy_templates(const fs::path& from, const fs::path& folder) {
    const fs::path to = folder / "Reportes";
    fs::create_directories(to);
    for (std::string_view name : kTicketTemplates) {
        const std::string file = std::string(name) + ".vrep";
        fs::copy_file(from / file, to / file, fs::copy_options::overwrite_existing);
    }
}

// Only the prompt does something here; the progress and hook roles come from the No... bases. The
// stream belongs to the caller: it is not closed here and must stay open while the run prints.
struct Console : Prompt, NoProgress, NoHooks {
    explicit Console(std::FILE* out) : out_(out) {}
    void message(const std::string& text) override { print(text); }
    bool confirm(const std::string& text) override {
        print(text + " -> Aceptar");
        return true;
    }
    // Turns the driver's '\r' separators into line ends, so "\r\r" in a message shows as a blank
    // line.
    void print(std::string text) const {
        for (char& c : text) {
            if (c == '\r')
                c = '\n';
        }
        std::fprintf(out_, "%s\n", text.c_str());
    }

  private:
    std::FILE* out_;
};

}  // namespace

// The identifier comes from the local database, so the serial depends on that database as well as
// on the machine. prepare_demo_client calls this after the upgrade, when the schema is current.
std::string device_serial(db::Attachment& local) {
    return client::kept_serial(client::read_hardware_numbers(), client::CargaIdentificador(local),
                               cipher::deployment_key());
}

void register_demo_serial(db::Attachment& company, std::string_view serial) {
    db::Transaction transaction(company);
    db::Statement select(transaction, kSelectSerial);
    select.set("CLAVE", erp::kDemoAgentKey);
    select.open();
    if (!select.fetch())
        throw std::runtime_error("la empresa no tiene el agente de demostración " +
                                 std::string(erp::kDemoAgentKey));
    // A null serial is read as "", so it differs from any non-empty serial and leads to the
    // update.
    const bool registered = select.get_text(0).value_or("") == serial;
    select.close();
    if (!registered) {
        // Uses the transaction that read the row, so check and change are committed together.
        db::Statement update(transaction, kUpdateSerial);
        update.set("NUMERO_SERIE", serial).set("CLAVE", erp::kDemoAgentKey);
        update.execute();
    }
    transaction.commit();
}

// The order matters: the schema is upgraded before the identifier is read, and the serial must
// exist before it can be registered. Because an existing database is attached, not recreated, the
// call can be repeated on the same folder.
DemoClient prepare_demo_client(const DemoClientOptions& options) {
    const fs::path folder = fs::absolute(options.folder);
    fs::create_directories(folder);
    const fs::path file = folder / kLocalFile;
    // serial stays empty in this initialiser; it can be computed only once the database is open
    // and upgraded.
    DemoClient client{fs::exists(file) ? db::Attachment::attach(file.string())
                                       : client::create_local_database(file),
                      folder / client::kSettingsFile,
                      {}};
    const client::UpgradeResult upgraded = client::ActualizaMetadatos(client.database);
    if (!upgraded.ok)
        throw std::runtime_error(upgraded.failures.front().message);
    write_settings(client.settings, folder, options.server);
    client.serial = device_serial(client.database);
    {
        // The company is attached just long enough to register the serial and is detached before
        // this function returns, ahead of any first load.
        db::Attachment company = db::Attachment::attach(options.company.string());
        register_demo_serial(company, client.serial);
        company.detach();
    }
    if (!options.printer.empty()) {
        registry::SetRegistryData(registry::RootKey::LocalMachine,
                                  std::string(report::kClientPrinterKey) + "\\", options.printer,
                                  registry::kTypeString, report::kPrinterValue);
    }
    if (!options.templates.empty())
        copy_templates(options.templates, folder);
    return client;
}

// Returns false for any outcome other than Completed. Settings are read again from the file, so
// changes made to it since preparation count. If they cannot be loaded, value() throws out of this
// function instead of returning false.
bool run_first_load(DemoClient& client, std::FILE* out) {
    client::ProgramValues values;
    values.settings = client::load_settings(client.settings).value();
    values.NoSerie = client.serial;
    values.FechaOperacion = text::now_local();
    Console console(out);
    CurlTransport wire;
    SyncDriver driver(wire, client.database, values, client.settings,
                      client.settings.parent_path() / "Sincronizaciones.ini", console, console,
                      console);
    // The driver starts without steps, so they are added before the run; otherwise no catalogue
    // would be downloaded.
    add_catalogue_roads(driver);
    return driver.SincronizarTodo(Period::CargaInicial, "T").outcome == Outcome::Completed;
}

}  // namespace velmor::sync::demo

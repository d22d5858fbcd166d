/*
 * Brings the client up in two steps that fill one shared ClientContext. CreaPrincipal loads the
 * settings and opens the database; MuestraPrincipal needs that database, upgrades its schema and
 * then reads the identifier, the date and the serial. Failures caught on the way become notices,
 * and the fatal flag separates those that end the program from those start-up survives.
 */
#include "client/shell/startup.h"

#include <system_error>

#include "client/client_error.h"
#include "client/connection.h"
#include "client/database_server.h"
#include "client/device.h"
#include "client/shell/tables.h"

namespace velmor::client {
namespace {

StepResult fatal(ui::MessageKind kind, std::string text) {
    return StepResult{true, {Notice{kind, std::move(text)}}};
}

}  // namespace

StepResult CreaPrincipal(ClientContext& context, const std::filesystem::path& folder,
                         std::string_view key) {
    // Earlier values are dropped first, so a failed load leaves defaults and not old settings.
    context.values = ProgramValues{};
    context.folder = folder;
    context.key = std::string(key);
    try {
        Conexion conexion = CargaConexion(folder / kSettingsFile, key);
        context.values.settings = std::move(conexion.settings);
        context.database = std::move(conexion.database);
    } catch (const ClientError& e) {
        return fatal(ui::MessageKind::Error, e.what());
    }
    const ClientSettings& settings = context.values.settings;
    if (settings.single_instance()) {
        try {
            // An empty result means another copy is running. The lock is kept in the context so
            // that it outlives this function.
            context.instance = ui::SingleInstance::acquire(folder / kInstanceLock);
            if (!context.instance)
                return fatal(ui::MessageKind::Plain, std::string(kAlreadyRunning));
        } catch (const std::system_error&) {
            // A folder where no lock file can be kept guards nothing; the copy runs.
        }
    }
    context.look =
        ui::WindowLook{settings.shows_customer_logo(), settings.NomEmpresa, folder / "Logo.jpg"};
    return {};
}

StepResult MuestraPrincipal(ClientContext& context, std::string& identifier) {
    ProgramValues& values = context.values;
    values.Autorizado = std::string("N");
    const UpgradeResult upgrade = ActualizaMetadatos(context.database, context.steps);
    if (!upgrade.ok) {
        StepResult result{true, {}};
        for (const UpgradeFailure& failure : upgrade.failures)
            result.notices.push_back({ui::MessageKind::Information, failure.message});
        result.notices.push_back({ui::MessageKind::Information, std::string(kUpgradeFailed)});
        return result;
    }
    StepResult result;
    // Cleared so that a failed read leaves an empty text, which the serial below is then computed
    // from.
    identifier.clear();
    try {
        identifier = CargaIdentificador(context.database);
    } catch (const ClientError& e) {
        result.notices.push_back({ui::MessageKind::Information, e.what()});
    }
    try {
        values.FechaOperacion = server_now(context.database);
    } catch (const db::Error& e) {
        result.notices.push_back({ui::MessageKind::Error, e.what()});
        // The local clock stands in for the server's, so start-up goes on with a date.
        values.FechaOperacion = text::now_local();
    }
    values.NoSerie = kept_serial(read_hardware_numbers(), identifier, context.key);
    return result;
}

std::string kept_serial(const HardwareNumbers& numbers, std::string_view identifier,
                        std::string_view key) {
    constexpr std::string_view kStripped = " \r\n";
    const std::string serial = ObtieneNoSerie(numbers, identifier, key);
    const std::size_t first = serial.find_first_not_of(kStripped);
    // A serial of blanks and line ends only becomes empty; without this check substr would get
    // npos and throw.
    if (first == std::string::npos)
        return {};
    // For " AB\r\n" first is 1 and the last kept position is 2, so 2 characters remain.
    return serial.substr(first, serial.find_last_not_of(kStripped) - first + 1);
}

text::DateTime server_now(db::Attachment& database) {
    db::Transaction transaction(database, db::TransactionOptions().set_read_only());
    const text::DateTime now = server_timestamp(transaction);
    transaction.rollback();
    return now;
}

void show_notices(const std::vector<Notice>& notices) {
    for (const Notice& notice : notices)
        ui::show(notice);
}

}  // namespace velmor::client

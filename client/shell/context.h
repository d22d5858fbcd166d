#pragma once
// What every window of the client reads: the program-wide values, the one attachment to the
// local database and the look of the windows. Made by the start-up, owned by the program.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "client/local_database.h"
#include "client/settings.h"
#include "client/shell/barcode_reader_interface.h"
#include "platform/db/db.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/window_base.h"

class QWidget;

namespace velmor::client {

struct ClientContext {
    ProgramValues values;
    std::filesystem::path folder;  // the program's folder: "Conexion.ini", "Logo.jpg", "Reportes"

    db::Attachment database;
    ui::WindowLook look;
    std::string key;  // the deployment's key text of the settings cipher
    std::optional<ui::SingleInstance> instance;

    // The schema steps of the start-up (tests inject failing ones).
    std::span<const UpgradeStep> steps = upgrade_steps();
    // Host whose Firebird server proves the supervisor's password for a local database.
    std::string verifier_host = "localhost";

    // The barcode reader of the customers window; none: its "Leer código" button stays hidden.
    std::shared_ptr<BarcodeReader> barcode_reader;

    // Windows of other areas that the customers window opens for its current customer (outside
    // any visit); without one its button stays hidden.
    using CustomerOpener = std::function<void(QWidget& parent, std::int64_t customer)>;
    CustomerOpener AbreNuevaVisita;  // the visit hub, a new visit of the customer
    CustomerOpener customer_orders;
    CustomerOpener customer_collections;

    // Set by the main window: refreshes the agent's menu (agent key, whether deposits are on).
    std::function<void(const std::string&, bool)> ActualizaMenuAgente;

    const ClientSettings& settings() const { return values.settings; }
};

}  // namespace velmor::client

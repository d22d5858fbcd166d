// VelmorRuta, the agents' client. "--dir <folder>" (or VELMOR_CLIENT_DIR) names the program's
// folder: "Conexion.ini", "Logo.jpg", the barcode window's frame "Code.jpg", the lock of the single
// running copy.
#include <QApplication>

#include <stdexcept>

#include "client/app/menu_windows.h"
#include "client/barcode/camera_source.h"
#include "client/barcode/ui/window_barcode_reader.h"
#include "client/cipher/cipher.h"
#include "client/shell/startup.h"
#include "client/shell/ui/main_window.h"
#include "client/visit/ui/visit_program.h"
#include "platform/files/files.h"
#include "platform/ui/messages.h"
#include "platform/ui/program.h"

// Exit codes: 2 when the program's folder can't be settled from the arguments, 1 when the key or
// the context can't be made, otherwise the code the event loop ends with.
int main(int argc, char** argv) {
    using namespace velmor;
    try {
        // Runs before QApplication exists, so no message box can be shown yet and the error goes
        // to stderr.
        files::init_program_dir(argc, argv, "VELMOR_CLIENT_DIR");
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "VelmorRuta: %s\n", e.what());
        return 2;
    }
    QApplication app(argc, argv);
    ui::start_desktop_program(QString::fromUtf8(client::kProgramName),
                              QString::fromUtf8(client::kProgramTitle));

    // Declared before the windows, which take it by reference, so it is destroyed after them.
    client::ClientContext context;
    std::string key;
    try {
        key = cipher::deployment_key();
    } catch (const cipher::CipherError& e) {
        ui::error_box(e.what());
        return 1;
    }
    const client::StepResult created = client::CreaPrincipal(context, files::program_dir(), key);
    // Shown before the fatal check, so a start that fails still tells the agent why.
    client::show_notices(created.notices);
    if (created.fatal)
        return 1;

    context.barcode_reader = std::make_shared<barcode::WindowBarcodeReader>(
        std::make_unique<barcode::CameraFrameSource>());

    client::visit::VisitWindows visit_windows(context);
    visit_windows.install();
    client::install_visit_openers(context, visit_windows);

    client::install_customer_openers(context);
    client::MainWindow principal(context, client::menu_windows());
    // Queued, so an end signalled before app.exec() is running waits for the loop; a direct exit()
    // at that point would have no effect.
    QObject::connect(
        &principal, &client::MainWindow::program_ended, &app,
        [](int code) { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    principal.show();
    return app.exec();
}

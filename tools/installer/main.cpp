// VelmorInstala: puts the route-sales server in place as a systemd service.
#include <QApplication>

#include <cstdio>

#include "platform/files/files.h"
#include "platform/service/service.h"
#include "platform/ui/messages.h"
#include "platform/ui/program.h"
#include "tools/installer/install_wizard.h"
#include "tools/installer/ui/wizard_window.h"

// Runs the start-up checks, shows their notices and, if they allow it, opens the wizard window
// over its rules and the service installer.
int main(int argc, char** argv) {
    using namespace velmor;
    // Done before QApplication exists, so a failure goes to stderr with exit code 2.
    try {
        files::init_program_dir(argc, argv, "VELMOR_INSTALA_DIR");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    QApplication app(argc, argv);
    ui::install_spanish_translations();
    const auto carpeta = files::program_dir();
    installer::Notices notices;
    const auto config = installer::Arrancar(carpeta, notices);
    // Shown before config is tested, so a refused start still tells the user why.
    for (const ui::Notice& n : notices) {
        ui::show(n);
    }
    if (!config) {
        return 1;
    }
    installer::ServiceInstaller instalacion(service::ServiceManager{}, carpeta, config->gNomAPI,
                                            config->Service);
    // The wizard keeps a reference to instalacion, which is declared first and so destroyed later.
    installer::InstallWizard reglas(*config, instalacion, carpeta);
    installer::WizardWindow ventana(reglas);
    ventana.exec();
    return 0;
}

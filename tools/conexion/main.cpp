// Conexion, the connection settings tool. "--dir <folder>" (or VELMOR_CONEXION_DIR) names the
// folder of "QvIni", "Conexion.ini", "Metadatos.txt" and "qvMetadatos.fdb";
// "--forma-contrasena servidor|cliente" the password form of the installation (servidor when
// absent: beside the route-sales server; cliente beside the client and the print queue).
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "client/cipher/cipher.h"
#include "platform/files/files.h"
#include "platform/ui/messages.h"
#include "platform/ui/program.h"
#include "tools/conexion/ui/connection_window.h"

namespace {

// Takes "--forma-contrasena <form>" out of argv.
std::optional<velmor::conexion::FormaContrasena> take_form(int& argc, char** argv) {
    auto form = std::optional(velmor::conexion::FormaContrasena::Servidor);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--forma-contrasena") != 0)
            continue;
        if (i + 1 >= argc)
            return std::nullopt;
        form = velmor::conexion::parse_forma(argv[i + 1]);
        for (int j = i; j + 2 <= argc; ++j)
            argv[j] = argv[j + 2];
        argc -= 2;
        break;
    }
    return form;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmor;
    std::optional<conexion::FormaContrasena> form;
    try {
        files::init_program_dir(argc, argv, "VELMOR_CONEXION_DIR");
        form = take_form(argc, argv);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "Conexion: %s\n", e.what());
        return 2;
    }
    if (!form) {
        std::fputs("Conexion: --forma-contrasena servidor|cliente\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Conexion"));
    ui::install_spanish_translations();

    std::string key;
    try {
        key = cipher::deployment_key();
    } catch (const cipher::CipherError& e) {
        ui::error_box(e.what());
        return 1;
    }
    conexion::ConnectionTool tool(files::program_dir(), *form, std::move(key));
    const conexion::ConnectionTool::Start start = tool.CargaConfiguracion();
    conexion::show_notices(start.notices);
    if (start.fatal)
        return 1;
    conexion::ConnectionWindow window(tool);
    window.show();
    return app.exec();
}

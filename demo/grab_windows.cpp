// velmor_grab_windows <client folder> <output folder>: opens the client's main window and its
// synchronisation window on a prepared program folder (run it with QT_QPA_PLATFORM=offscreen)
// and saves a picture of each: "ventana_principal.png" and "sincronizacion.png".
#include <QApplication>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <filesystem>

#include "client/app/menu_windows.h"
#include "client/cipher/cipher.h"
#include "client/connection.h"
#include "client/shell/startup.h"
#include "client/shell/ui/main_window.h"
#include "client/sync/ui/sync_window.h"
#include "platform/files/files.h"

namespace {

using namespace velmor;

// Returns whether the picture was written; the file's extension picks its format. The window stays
// shown afterwards, so the caller ends it by destroying it.
bool save(QWidget& window, const std::filesystem::path& file) {
    window.resize(1024, 700);
    window.show();
    // No event loop runs in this program, so the layout and paint events are handled here; one
    // pass can post events that a later pass then handles.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
    const bool ok = window.grab().save(QString::fromStdString(file.string()));
    std::printf("%s %s\n", ok ? "saved" : "could not save", file.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "uso: velmor_grab_windows <carpeta del cliente> <carpeta de salida>\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    const std::filesystem::path out = std::filesystem::absolute(argv[2]);
    std::filesystem::create_directories(out);
    // The program folder goes in as a command line "--dir <folder>". args only points into
    // dir_option and dir_value, so both must outlive its use.
    char dir_option[] = "--dir";
    std::string dir_value = folder.string();
    std::vector<char*> args{argv[0], dir_option, dir_value.data()};
    int count = static_cast<int>(args.size());
    files::init_program_dir(count, args.data(), "VELMOR_CLIENT_DIR");
    QApplication app(argc, argv);

    client::ClientContext context;
    const std::string key = cipher::deployment_key();
    // Only a fatal result stops the program, with its first notice as the message or "?" when it
    // has none.
    const client::StepResult created = client::CreaPrincipal(context, folder, key);
    if (created.fatal) {
        std::fprintf(stderr, "velmor_grab_windows: %s\n",
                     created.notices.empty() ? "?" : created.notices.front().text.c_str());
        return 1;
    }
    bool ok = true;
    {
        // The inner scope destroys the main window before the synchronisation window is built.
        client::MainWindow principal(context, client::menu_windows());
        // save stands left of && so that it runs even when ok is already false.
        ok = save(principal, out / "ventana_principal.png") && ok;
    }
    sync::NoHooks hooks;
    // The callback reads "Conexion.ini" again on each call and holds folder and key by reference;
    // both outlive sincro.
    sync::SyncWindow sincro(context.look, context.values, hooks, [&] {
        return client::CargaConexion(folder / "Conexion.ini", key).database;
    });
    sincro.rbCargaInicial->setChecked(true);
    ok = save(sincro, out / "sincronizacion.png") && ok;
    return ok ? 0 : 1;
}

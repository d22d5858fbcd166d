// VelmorRutaImpPedidos, the order print queue. "--dir <folder>" (or VELMOR_IMPPEDIDOS_DIR) names
// the program's folder, which holds "Reportes"; the connection values and the printer come from
// the key store (VELMOR_REGISTRY).
#include <pthread.h>
#include <QApplication>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "platform/files/files.h"
#include "platform/ui/messages.h"
#include "platform/ui/program.h"
#include "tools/printqueue/single_copy.h"
#include "tools/printqueue/ui/queue_window.h"

int main(int argc, char** argv) {
    using namespace velmor;
    try {
        files::init_program_dir(argc, argv, "VELMOR_IMPPEDIDOS_DIR");
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "VelmorRutaImpPedidos: %s\n", e.what());
        return 2;
    }
    // SIGTERM and SIGINT end the program like its exit: blocked before any thread starts, so the
    // database engine's own handlers never see them, and waited for on a thread of their own.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VelmorRutaImpPedidos"));
    ui::install_spanish_translations();
    std::thread([stop_signals] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }).detach();

    const printqueue::SingleCopy copy = printqueue::take_single_copy(files::program_dir());
    if (copy.another_runs) {
        std::fprintf(stderr, "VelmorRutaImpPedidos: %s\n", printqueue::kAlreadyRunning.data());
        ui::plain_message(printqueue::kAlreadyRunning);
        return 1;
    }
    printqueue::QueueWindow window(files::program_dir());
    window.show();
    return app.exec();
}

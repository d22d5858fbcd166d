// velmor_demo_client <folder> <server address> --empresa <company file> [--impresora <printer>]
// [--serie <file>]: prepares the program folder of a demo client (demo_setup.h: local database,
// "Conexion.ini", this machine's serial registered for the demo agent in the company, the
// client's printer, the ticket templates), writes the serial to the file of --serie, and runs
// its first load from the server, printing the run's messages. The first-load question is
// answered yes.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <string_view>

#include "client/sync/demo_setup.h"

namespace {

int usage() {
    std::fputs(
        "uso: velmor_demo_client <carpeta> <http://servidor:puerto/> --empresa <EMPRESA.FDB> "
        "[--impresora <impresora>] [--serie <archivo>]\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmor;
    if (argc < 3)
        return usage();
    sync::demo::DemoClientOptions options{.folder = argv[1], .server = argv[2]};
    options.templates = VELMOR_CLIENT_TEMPLATES;
    std::string serial_file;
    for (int i = 3; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (option == "--empresa")
            options.company = argv[i + 1];
        else if (option == "--impresora")
            options.printer = argv[i + 1];
        else if (option == "--serie")
            serial_file = argv[i + 1];
        else
            return usage();
    }
    if (options.company.empty())
        return usage();
    try {
        sync::demo::DemoClient client = sync::demo::prepare_demo_client(options);
        std::printf(
            "Número de serie de este equipo, registrado para el agente de demostración: "
            "%s\n",
            client.serial.c_str());
        if (!serial_file.empty()) {
            std::ofstream out(serial_file, std::ios::trunc);
            out << client.serial << '\n';
            if (!out.flush())
                throw std::runtime_error("no se pudo escribir " + serial_file);
        }
        return sync::demo::run_first_load(client, stdout) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmor_demo_client: %s\n", e.what());
        return 1;
    }
}

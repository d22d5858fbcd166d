// velmor_printqueue_settings: writes the key-store values the print queue reads, as the
// connection settings tool writes them (the password through the settings cipher), and the
// office printer. For the demo and packagers. The password is the first line of standard input.
//   velmor_printqueue_settings --datos D --empresa E [--lr L|R] [--servidor S] --usuario U
//                              [--impresora P]
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

#include "client/cipher/cipher.h"
#include "platform/registry/registry.h"
#include "platform/report/printers.h"
#include "tools/printqueue/queue_settings.h"

namespace {

int usage() {
    std::fputs(
        "uso: velmor_printqueue_settings --datos D --empresa E [--lr L|R] [--servidor S] "
        "--usuario U [--impresora P]   (contraseña en la entrada estándar)\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmor;
    std::map<std::string, std::string> options{{"--lr", "L"}, {"--servidor", "localhost"}};
    for (int i = 1; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (i + 1 >= argc ||
            (option != "--datos" && option != "--empresa" && option != "--lr" &&
             option != "--servidor" && option != "--usuario" && option != "--impresora")) {
            return usage();
        }
        options[std::string(option)] = argv[i + 1];
    }
    if (!options.count("--datos") || !options.count("--empresa") || !options.count("--usuario"))
        return usage();
    std::string password;
    std::getline(std::cin, password);
    try {
        const auto put = [](std::string_view name, const std::string& value) {
            registry::SetRegistryData(registry::RootKey::LocalMachine, printqueue::kConnectionKey,
                                      value, registry::kTypeString, name);
        };
        put("Datos", options["--datos"]);
        put("Empresa", options["--empresa"]);
        put("LR", options["--lr"]);
        put("Servidor", options["--servidor"]);
        put("Usuario", options["--usuario"]);
        put("Passwd", cipher::EncriptaTexto(password, cipher::deployment_key()));
        if (options.count("--impresora"))
            report::store_printer(report::kOfficePrinterKey, options["--impresora"]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmor_printqueue_settings: %s\n", e.what());
        return 1;
    }
    return 0;
}

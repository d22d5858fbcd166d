// velmor_conexion_package <values> <folder>: writes "QvIni" (the values of the file <values>,
// enciphered under the deployment key), "Metadatos.txt" and "qvMetadatos.fdb" into <folder>.
#include <cstdio>
#include <exception>

#include "client/cipher/cipher.h"
#include "platform/files/files.h"
#include "tools/conexion/package.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("uso: velmor_conexion_package <valores> <carpeta>\n", stderr);
        return 2;
    }
    try {
        const auto values = velmor::files::read_file(argv[1]);
        if (!values) {
            std::fprintf(stderr, "velmor_conexion_package: no existe %s\n", argv[1]);
            return 1;
        }
        velmor::conexion::write_tool_files(argv[2],
                                           velmor::conexion::parse_descriptor_values(*values),
                                           velmor::cipher::deployment_key());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmor_conexion_package: %s\n", e.what());
        return 1;
    }
}

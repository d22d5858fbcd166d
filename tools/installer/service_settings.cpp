/*
 * Turns "Servicio.ini" into the settings the installer starts with. The table of known programs is
 * applied over what the file says, and the service name is judged only after that. A problem
 * becomes a message plus terminar instead of an exception, and the work goes on after it, so one
 * result can hold two messages.
 */
#include "tools/installer/service_settings.h"

#include "platform/ini/ini.h"
#include "platform/text/ascii.h"

namespace velmor::installer {

const std::vector<ProgramaConocido>& programas_conocidos() {
    static const std::vector<ProgramaConocido> tabla;
    return tabla;
}

Arranque leer_servicio(const std::filesystem::path& carpeta,
                       const std::vector<ProgramaConocido>& tabla) {
    Arranque a;
    const std::filesystem::path archivo = carpeta / "Servicio.ini";
    const ini::IniFile ini = ini::IniFile::load(archivo);
    if (!ini.exists()) {
        a.mensajes.push_back("Verifique que exista el archivo Servicio.ini en la siguiente ruta: " +
                             archivo.string());
        a.terminar = true;
    }
    a.config.gNomAPI = ini.read("SERVICIO", "APLICACION");
    a.config.Service = ini.read("SERVICIO", "SERV");
    // There is no break: when two rows match the program, the later one sets paso_base_datos, and
    // the service too unless its own is empty.
    for (const auto& p : tabla) {
        if (text::ascii_iequal(p.programa, a.config.gNomAPI)) {
            if (!p.servicio.empty()) {
                a.config.Service = p.servicio;
            }
            a.config.paso_base_datos = p.paso_base_datos;
        }
    }
    if (a.config.Service.empty()) {
        a.mensajes.push_back(
            "La aplicación indicada en el archivo Servicio.ini no es correcta, verifique su "
            "información.");
        a.terminar = true;
    }
    return a;
}

}  // namespace velmor::installer

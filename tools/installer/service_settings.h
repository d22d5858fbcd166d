#pragma once
// "Servicio.ini" beside the installer: the program to install and its service, and the table of
// known server programs that may change the service name and offer the database step.
#include <filesystem>
#include <string>
#include <vector>

namespace velmor::installer {

struct ProgramaConocido {
    std::string programa;  // file name of the server program
    std::string servicio;  // replaces SERV when not empty
    bool paso_base_datos = false;
};

// The installer's own table; the route-sales server is not in it.
const std::vector<ProgramaConocido>& programas_conocidos();

struct ConfigServicio {
    std::string gNomAPI;  // APLICACION
    std::string Service;  // SERV, or the known program's service
    bool paso_base_datos = false;
};

// What the start-up found: the settings, the messages to show in order, and whether the program
// must end after them.
struct Arranque {
    ConfigServicio config;
    std::vector<std::string> mensajes;
    bool terminar = false;
};

Arranque leer_servicio(const std::filesystem::path& carpeta,
                       const std::vector<ProgramaConocido>& tabla = programas_conocidos());

}  // namespace velmor::installer

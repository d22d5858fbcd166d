#pragma once
// The rules of the connection editor: new connection ("I") or an existing one ("A").
#include <string>
#include <vector>

namespace velmor::installer {

class EditorConexion {
  public:
    std::string Modo = "I";
    std::string NombreConexion;

    // Controls' values.
    int cbTipoConexion = 0;  // 0 "Local", 1 "Remota"
    std::string EditNombre;
    std::string EditServidor;
    int cbProtocolo = 0;  // 0 "TCP/IP", 1 "NetBeui", 2 "SPX"
    std::string EditCarpetaDatos;
    bool nombre_editable = true;
    bool servidor_habilitado = false;
    bool eliminar_habilitado = false;

    // Fills the controls; registry::RegistryError when an existing connection cannot be read.
    void Mostrar();
    void ElegirTipo(int tipo);
    // Writes the connection; true when the editor closes.
    bool Aceptar();
    // Deletes the connection after asking; true when the editor closes.
    bool Eliminar();
};

}  // namespace velmor::installer

#pragma once
// The rules of the connection editor: a new connection or an existing one.
#include <string>
#include <vector>

namespace velmor::installer {

// The editor's Modo, "I" (insert) or "A" (open) as designed.
enum class ModoEditor { Nueva, Existente };

class ConnectionEditor {
  public:
    ModoEditor modo() const { return modo_; }
    bool nueva() const { return modo_ == ModoEditor::Nueva; }
    const std::string& nombre_conexion() const { return nombre_conexion_; }

    // Controls' values.
    int cbTipoConexion = 0;  // 0 "Local", 1 "Remota"
    std::string EditNombre;
    std::string EditServidor;
    int cbProtocolo = 0;  // 0 "TCP/IP", 1 "NetBeui", 2 "SPX"
    std::string EditCarpetaDatos;
    bool nombre_editable = true;
    bool servidor_habilitado = false;
    bool eliminar_habilitado = false;

    // Fills the controls for a new connection, or for the one named; registry::RegistryError
    // when an existing connection cannot be read.
    void Mostrar(ModoEditor modo, std::string nombre = {});
    void ElegirTipo(int tipo);
    // Writes the connection; true when the editor closes.
    bool Aceptar();
    // Deletes the connection after asking; true when the editor closes.
    bool Eliminar();

  private:
    ModoEditor modo_ = ModoEditor::Nueva;
    std::string nombre_conexion_;
};

}  // namespace velmor::installer

#pragma once
// The rules of the connection editor: a new connection or an existing one.
#include <string>
#include <vector>

#include "tools/installer/answers.h"

namespace velmor::installer {

// The editor's Modo, "I" (insert) or "A" (open) as designed.
enum class ModoEditor { Nueva, Existente };

// What "Aceptar" answers: whether the editor closes, and the boxes to show in order.
struct [[nodiscard]] EditorStep {
    bool cierra = false;
    std::vector<ui::Notice> notices;
};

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
    // Writes the connection.
    EditorStep Aceptar();
    // Deletes the connection once ask says Yes; true when the editor closes.
    bool Eliminar(const Answer& ask);

  private:
    ModoEditor modo_ = ModoEditor::Nueva;
    std::string nombre_conexion_;
};

}  // namespace velmor::installer

/*
 * Keeps the state and rules of the connection editor apart from any widget; its public fields
 * stand for the controls. Mostrar comes first, because it sets the mode and the stored name that
 * Aceptar and Eliminar act on. Aceptar returns its messages for the caller to show, while Eliminar
 * asks its question through a callback.
 */
#include "tools/installer/connection_editor.h"

#include "tools/installer/connections.h"

namespace velmor::installer {

void ConnectionEditor::Mostrar(ModoEditor modo, std::string nombre) {
    modo_ = modo;
    nombre_conexion_ = nueva() ? std::string() : std::move(nombre);
    if (nueva()) {
        cbTipoConexion = 0;
        EditNombre = "Local";
        EditServidor.clear();
        cbProtocolo = 0;
        EditCarpetaDatos = std::string(kCarpetaDatosInicial);
        nombre_editable = true;
        servidor_habilitado = false;
        eliminar_habilitado = false;  // nothing stored to delete yet
        return;
    }
    const Conexion c = LeerConexion(nombre_conexion_);
    EditNombre = nombre_conexion_;
    nombre_editable = false;
    cbTipoConexion = c.remota() ? 1 : 0;
    EditServidor = c.remota() ? c.servidor : std::string();
    servidor_habilitado = c.remota();
    // A stored protocol outside 0 to 2, such as 7, is shown as 0, and Aceptar then stores that 0
    // unless another is chosen.
    cbProtocolo = c.protocolo >= 0 && c.protocolo <= 2 ? c.protocolo : 0;
    EditCarpetaDatos = c.directorio_datos;
    eliminar_habilitado = true;
}

void ConnectionEditor::ElegirTipo(int tipo) {
    cbTipoConexion = tipo;
    servidor_habilitado = tipo == 1;
}

EditorStep ConnectionEditor::Aceptar() {
    // An existing connection keeps its stored name whatever EditNombre holds, so accepting never
    // renames it.
    const std::string nombre = nueva() ? EditNombre : nombre_conexion_;
    if (const auto error = revisar_nombre(nombre)) {
        return {false, {{ui::MessageKind::Information, *error}}};
    }
    try {
        // GrabarConexion overwrites without asking, so only a new connection is checked for a name
        // already in use.
        if (nueva() && ExisteConexion(nombre)) {
            return {false,
                    {{ui::MessageKind::Information,
                      "Ya existe una conexión con el nombre " + nombre +
                          ".\rÁbrala para cambiarla o escriba otro nombre."}}};
        }
        Conexion c;
        c.nombre = nombre;
        // The combo and the store number the type in opposite ways: combo 0 (local) is stored as
        // 1, combo 1 (remote) as 0.
        c.tipo_acceso = cbTipoConexion == 0 ? 1 : 0;
        c.protocolo = cbProtocolo;
        c.directorio_datos = EditCarpetaDatos;
        c.servidor = EditServidor;
        GrabarConexion(c);
    } catch (const std::exception& e) {
        return {false, {{ui::MessageKind::Error, e.what()}}};
    }
    return {true, {}};
}

bool ConnectionEditor::Eliminar(const Answer& ask) {
    if (nueva()) {
        return false;
    }
    if (!ask(
            {ui::MessageKind::Question, "¿Desea eliminar la conexión " + nombre_conexion_ + "?"})) {
        return false;
    }
    BorrarConexion(nombre_conexion_);
    return true;
}

}  // namespace velmor::installer

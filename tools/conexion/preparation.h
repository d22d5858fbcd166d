#pragma once
// Preparation of the company database with the system's objects: the versioned scripts of
// "qvMetadatos.fdb" beside the tool, the starting script "Metadatos.txt" (run once, when the
// version table is created), the drops of the listed objects and the grants to the ERP's role.
// Each action attaches both databases as SYSDBA, works and detaches.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tools/conexion/descriptor.h"
#include "tools/conexion/notice.h"
#include "tools/conexion/settings_store.h"

namespace velmor::conexion {

inline constexpr std::string_view kMetadataFile = "qvMetadatos.fdb";
inline constexpr std::string_view kStartScriptFile = "Metadatos.txt";
inline constexpr std::string_view kErpRole = "USUARIO_DANTREXA";

inline constexpr std::string_view kConfirmDrop =
    "Se borrará toda la configuración ya registrada del Sistema.  ¿Desea continuar?";
inline constexpr std::string_view kConfirmGrants =
    "Se aplicarán los permisos a los usuarios dantrexa.  ¿Desea continuar?";
inline constexpr std::string_view kUpgraded =
    "La base de datos se actualizó correctamente.\nVersión : ";
inline constexpr std::string_view kUpToDate = "La base de datos está actualizada. Versión BD: ";
inline constexpr std::string_view kUpgradeFailed =
    "No se pudo actualizar la base de datos. Asegurese que no se encuentre nadie conectado a la "
    "base de datos. Version: ";
inline constexpr std::string_view kStartScriptMissing =
    "No se encuentra el archivo Metadatos.txt\nNo es posible ejecutar el comando.";
inline constexpr std::string_view kStartScriptFailed =
    "No se pudo ejecutar el archivo Metadatos.txt. Asegurese que no se encuentre nadie conectado "
    "a la base de datos.";
inline constexpr std::string_view kDropped = "Se ha borrado el Metadatos correctamente.";
inline constexpr std::string_view kDropsFailed = "No se pudieron borrar los siguientes objetos:";
inline constexpr std::string_view kGranted = "El proceso a finalizado correctamente. ";
inline constexpr std::string_view kMetadataMissing =
    "No se encontró el Metadatos (qvMetadatos.fdb).\nLa reinstalación del programa solucionará el "
    "problema.";
inline constexpr std::string_view kNetworkFolder =
    "No ejecute esta función desde una ubicación de RED (UNC). Ejecutela localmente. ";

// True when the folder lies on a network file system (NFS, SMB/CIFS): the Linux form of a
// network share.
bool is_network_folder(const std::filesystem::path& folder);

struct Preparation {
    Descriptor descriptor;
    ConexionValues values;         // the company database: LR, Servidor, Datos, Empresa
    std::filesystem::path folder;  // the tool's folder: qvMetadatos.fdb, Metadatos.txt
    std::string sysdba_password;   // typed in the password window
    std::function<bool(const std::filesystem::path&)> network_folder = is_network_folder;
    // Told before each version script and after the last: scripts done, scripts to run.
    std::function<void(int done, int total)> progress = nullptr;
};

// "Convertir Versiones": when the company database has no version table yet, "Metadatos.txt"
// and the table's creation, committed together; then every script above the company's version,
// one committed transaction each with its version row; then the grants without a message.
Notices ConvertirVersiones(const Preparation& preparation);
// "Eliminar Metadatos": drops the listed objects in their order, each in its own transaction;
// the objects that are there and could not be dropped are listed.
Notices EliminarMetadatos(const Preparation& preparation);
// "Aplicar permisos": grants on every table and procedure of the prefix, all or none.
Notices AplicarPermisos(const Preparation& preparation);

}  // namespace velmor::conexion

#pragma once
// The connection test of "Guardar y Conectar": attach with exactly the user and the password,
// start a transaction, detach; the driver's failures reworded.
#include <string>
#include <string_view>

#include "tools/conexion/notice.h"
#include "tools/conexion/settings_store.h"

namespace velmor::conexion {

inline constexpr std::string_view kConnectionOk = "Conexión exitosa.";

// The message of a failed attach by the driver's text.
std::string connection_test_error(std::string_view driver_message, const ConexionValues& values);

// The notice of the test: kConnectionOk (information) or the reworded failure (error).
Notice PruebaConexion(const ConexionValues& values);

}  // namespace velmor::conexion

#pragma once
// Device serial from the machine's hardware numbers, and the device identifier kept in the
// local database (KXRUTA_CONFIG row 'IDENTIFICADOR').
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/db/db.h"

namespace velmor::client {

// Hardware numbers, each trimmed; a number that cannot be read is empty.
struct HardwareNumbers {
    std::string processor_id;  // CPUID leaf 1: EDX then EAX, 16 hex digits
    std::string bios_serial;   // DMI system serial number
    std::string board_serial;  // DMI baseboard serial number
};

// The processor's id, empty on a processor without CPUID.
std::string read_processor_id();
// The numbers of this machine. The DMI serials are readable by root only; without the right
// to read them, or in a machine that has none, they are empty.
HardwareNumbers read_hardware_numbers(const std::filesystem::path& dmi_dir = "/sys/class/dmi/id");

// The text that is ciphered into the serial: 10 + 10 + 10 characters of the three numbers, or
// 10 + 10 + 8 and 2 of the trimmed identifier when the identifier (as shown) is not empty.
std::string serial_text(const HardwareNumbers& numbers, std::string_view identifier);

// The device serial: the first 30 characters of the ciphered serial text.
std::string ObtieneNoSerie(const HardwareNumbers& numbers, std::string_view identifier,
                           std::string_view key);

// The identifier; empty when there is no row. ClientError "Error al consultar identificador."
// followed by the database's text on failure.
std::string CargaIdentificador(db::Attachment& database);

// Stores the identifier as typed, updating the row or inserting it with a new local id.
// ClientError "Error al guardar identificador." followed by the database's text on failure;
// nothing is stored then.
void GuardaIdentificador(db::Attachment& database, std::string_view identifier);

}  // namespace velmor::client

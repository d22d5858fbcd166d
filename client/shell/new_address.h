#pragma once
// What the new customer and the new consignee share: the address fields both capture and the
// outcome of "Guardar". Their rows' statements are in client/shell/tables.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/shell/cities.h"

namespace velmor::client {

inline constexpr std::string_view kStreetRequired =
    "Se requiere el nombre de la calle. Verifique sus datos antes de continuar.";

// The address part of the captured fields; an empty text is stored as NULL. No city chosen:
// nullopt.
struct AddressFields {
    std::string RFC_CURP;
    std::optional<City> city;
    std::string COLONIA;
    std::string CODIGO_POSTAL;
    std::string NOMBRE_CALLE;
    std::string TELEFONO1;
    std::string NUM_EXTERIOR;
    std::string NUM_INTERIOR;
    std::string REFERENCIA;
};

struct NewCustomerFields : AddressFields {
    std::string NOMBRE;
    std::string CONTACTO1;
    std::string CLAVE_CLIENTE;
};

struct NewConsigneeFields : AddressFields {
    std::string NOMBRE_CONSIG;
    std::string CONTACTO;
    bool USAR_PARA_FACTURAR = false;
    bool USAR_PARA_ENVIOS = false;
};

// The field a refused save puts the focus on.
enum class FormField { None, Nombre, NombreCalle, ClaveCliente };

struct SaveOutcome {
    bool saved = false;                  // committed: the window closes
    std::optional<std::string> message;  // information box of a refused save
    FormField focus = FormField::None;
};

// A save refused with a message and the field to correct.
SaveOutcome refused(std::string_view message, FormField focus);

// Whether a field counts as empty (blanks only).
bool is_blank(std::string_view text);

// The ids a row stores of its city, state and country.
struct CityIds {
    std::optional<std::int64_t> ciudad = 0;
    std::optional<std::int64_t> estado = 0;
    std::optional<std::int64_t> pais = 0;
};

// NOMBRE_CALLE " " NUM_INTERIOR " " NUM_EXTERIOR " " COLONIA, the blanks written even between
// empty parts.
std::string calle_text(const NewConsigneeFields& fields);

}  // namespace velmor::client

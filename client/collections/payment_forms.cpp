/*
 * Upper-cases a form's name, searches it for three words, and turns the hits into the inputs or
 * columns to show.
 */
#include "client/collections/payment_forms.h"

#include "platform/text/ascii.h"

namespace velmor::client::collections {

namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

NombreForma nombre_forma(std::string_view nombre) {
    const std::string name = text::ascii_upper(nombre);
    return {contains(name, "CHEQUE"), contains(name, "TRANSFERENCIA"), contains(name, "DEPOSITO")};
}

CamposForma campos_forma(const FormaCobro* forma) {
    if (!forma)
        return {};
    const NombreForma n = nombre_forma(forma->nombre);
    // With "CHEQUE TRANSFERENCIA" cheque is false here but true in columnas_deposito; banco is
    // true in both, since one hit is enough.
    return {n.cheque && !n.transferencia && !n.deposito, n.banco(), forma->usa_referencia};
}

CamposForma columnas_deposito(std::string_view nombre, bool usa_referencia) {
    const NombreForma n = nombre_forma(nombre);
    return {n.cheque, n.banco(), usa_referencia};
}

}  // namespace velmor::client::collections

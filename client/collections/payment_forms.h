#pragma once
// Payment forms (KXRUTA_FORMAS_COBRO) as the collection and the deposit windows use them: their
// flags as bools and what the words of a form's name ask for.
#include <cstdint>
#include <string>
#include <string_view>

namespace velmor::client::collections {

struct FormaCobro {
    std::int64_t id = 0;
    std::string nombre;
    bool usa_referencia = false;          // MANEJO_REFER 'S'
    bool referencia_obligatoria = false;  // REFER_OBLIGATORIA 'S'
};

// The words of the upper-cased name that ask for a bank.
struct NombreForma {
    bool cheque = false;
    bool transferencia = false;
    bool deposito = false;
    bool banco() const { return cheque || transferencia || deposito; }
};
NombreForma nombre_forma(std::string_view nombre);

// Which of the cheque, bank and reference inputs (or deposit columns) a payment form shows.
struct CamposForma {
    bool cheque = false;
    bool banco = false;
    bool referencia = false;
};
// The collection's inputs: a transfer or deposit in the name hides the cheque again.
CamposForma campos_forma(const FormaCobro* forma);
// The deposit's columns (MuestraCheque, MuestraBanco, MuestraReferencia): a cheque in the name
// shows the cheque whatever else it says.
CamposForma columnas_deposito(std::string_view nombre, bool usa_referencia);

}  // namespace velmor::client::collections

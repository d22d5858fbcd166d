#pragma once
// The incremental download: the list of changed records and one document per record, with
// the text checks and the discount rule those documents share.
#include <string>
#include <string_view>

#include "platform/db/db.h"
#include "platform/text/decimal.h"

namespace velmor::server {

class Call;

// methods_records.cpp
void GetListaIDs(Call& call);
void GetCatCiudades(Call& call);
void GetCatFormaCobro(Call& call);
void GetCatVisitaInefectiva(Call& call);
void GetCuentasBan(Call& call);
void GetAlmacen(Call& call);

// methods_records_articulos.cpp
void GetCatArticulos(Call& call);

// methods_records_clientes.cpp
void GetCatClientes(Call& call);
void GetCatCliArt(Call& call);
void GetCatCliLinGru(Call& call);
void GetCatDirsClientes(Call& call);

namespace records {

// The text without its characters 31; correcta tells whether none was removed.
std::string CadenaValida(std::string_view cadena, bool& correcta);
// The text without its characters 31.
std::string cleaned(std::string_view text);
// "El <tabla> tiene en <atributo> caracteres inválidos".
std::string MensajeError(std::string_view tabla, std::string_view atributo);
// The value without characters 31; throws MensajeError + " Valor: " + that text when it had
// any.
std::string checked(std::string_view value, std::string_view entidad, std::string_view campo);

// The combined discount of policy rows taken in order: an exclusive row sets the discount to
// its own; other rows compound while no exclusive one was seen.
class DiscountRule {
  public:
    void add(const text::Decimal& descuento, bool exclusivo);
    bool exclusivo() const { return exclusivo_; }
    // The percentage: the exclusive row's, or the compound of the others (0 without rows).
    text::Decimal percentage() const;

  private:
    text::Decimal factor_ = text::Decimal::from_int(1);
    bool exclusivo_ = false;
};

// "##0.000000".
std::string amount_text(const text::Decimal& value);

}  // namespace records

}  // namespace velmor::server

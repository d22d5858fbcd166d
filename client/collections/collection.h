#pragma once
// One collection of a visit ("Cobro"): a payment of the visited customer against one invoice,
// written into the visit's transaction under the savepoint "GUARDAR" with the next folio of the
// collection series. The rules of the window live here and answer outcomes; the window shows
// their messages and asks their questions, and tests call this directly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/collections/tables.h"
#include "client/visit/visit_context.h"
#include "platform/db/db.h"
#include "platform/text/dates.h"
#include "platform/text/decimal.h"

namespace velmor::client::collections {

using text::Decimal;

// The invoice folio as stored: the leading run of non-digits upper-cased, then the digits
// right-aligned in zeros to nine characters. "" for an empty text or one of zeros (stored NULL).
// nullopt when the text is refused: something else than digits after the prefix, a prefix of
// more than kPrefijoFacturaMax characters, or more than nine characters in all.
inline constexpr std::size_t kPrefijoFacturaMax = 3;
std::optional<std::string> NormalizaFolioFactura(std::string_view text);

// What the columns of KXRUTA_COBROS hold, for the window's inputs.
inline constexpr int kLargoDescripcion = 200;
inline constexpr int kLargoFolioFactura = 9;
inline constexpr int kLargoReferencia = 30;
inline constexpr int kLargoBanco = 30;
inline constexpr int kLargoNoCheque = 30;
// IMPORTE and ANTICIPO, NUMERIC(15,2): 13 digits before the point, 2 after.
inline constexpr int kEnterosImporte = 13;
inline constexpr int kDecimalesImporte = 2;

// The inputs a message sends the focus to.
enum class Campo {
    Ninguno,
    Observaciones,
    FormaCobro,
    Importe,
    Anticipo,
    Factura,
    Cheque,
    Banco,
    Referencia
};

// What the agent typed.
struct DatosCobro {
    std::string descripcion;
    std::int64_t forma_cobro_id = 0;
    std::string importe;   // as typed, "." decimal separator
    std::string anticipo;  // as typed
    std::string folio_factura;
    std::string referencia;
    std::string banco;
    std::string no_cheque;
};

// The read-only part of the window.
struct EncabezadoCobro {
    std::string cliente;
    Decimal saldo;
    std::string estatus;  // "Suspendido", "Activo" or as stored
    std::string causa_susp;
    text::Date fecha;
    std::string folio;
};

// What a step answers: done; refused, with the information box's text and the input the focus
// goes to; or a question to ask before going on (No sends the focus to the input).
struct CobroOutcome {
    enum class Status { Done, Refused, Ask };
    Status status = Status::Done;
    std::string message;
    Campo focus = Campo::Ninguno;
};

class Collection {
  public:
    explicit Collection(visit::VisitContext& visit) : visit_(visit) {}

    // 0 on entry; the new COBRO_ID while open and after a save; 0 after "Cancelar".
    std::int64_t IdCobro() const { return id_; }
    // Whether the window may close: after a save, a cancel or a failed start.
    bool SalidaPermitida() const { return salida_permitida_; }
    void PermiteSalida() { salida_permitida_ = true; }

    // Showing: "GUARDAR", then the new row with the next collection folio. On any failure the
    // savepoint is undone (nothing remains, IdCobro() 0) and the exception goes on.
    void IniciaCobro();
    bool open() const { return open_; }

    EncabezadoCobro encabezado();
    std::vector<FormaCobro> formas() { return tables::formas_cobro::all(tx()); }

    // Writes the typed values (the invoice folio normalised). A refused invoice folio or amount
    // stores nothing and is answered Refused.
    CobroOutcome Post(const DatosCobro& datos);
    // The invoice folio as stored after the last post.
    std::string folio_factura();

    // "Guardar": the checks in order, the first failing one Refused; when the amount and the
    // advance exceed saldo_por_cobrar, Ask (Yes: ConfirmaSobreSaldo, No: back to the amount);
    // Done when the window may print the ticket and close.
    CobroOutcome Guardar(const DatosCobro& datos);
    void ConfirmaSobreSaldo() { salida_permitida_ = true; }
    // The customer's balance less the other collections of the day it does not hold yet; an
    // amount above it is saved only when the agent confirms it.
    Decimal saldo_por_cobrar();
    // "Cancelar" once the agent said Yes to kPreguntaCancelarCobro: the collection and its
    // folio's advance are undone.
    void Cancelar();
    // Closing: refused until a save or cancel allowed it; then "GUARDAR" is released.
    bool Cerrar();

  private:
    db::Transaction& tx() const { return visit_.transaction; }
    visit::VisitContext& visit_;
    std::int64_t id_ = 0;
    bool salida_permitida_ = false;
    bool open_ = false;
};

inline constexpr std::string_view kPreguntaCancelarCobro = "¿Desea cancelar el cobro?";
inline constexpr std::string_view kReferenciaObligatoria = "Referencia obligatoria. ";
inline constexpr std::string_view kChequeObligatorio = "Número de cheque obligatorio. ";
inline constexpr std::string_view kBancoObligatorio = "Banco obligatorio. ";
inline constexpr std::string_view kIndiqueFormaCobro = "Indique la forma de cobro. ";
inline constexpr std::string_view kImporteIncorrecto =
    "Indique la cantidad correcta del importe del pago. ";
inline constexpr std::string_view kAnticipoIncorrecto =
    "Indique la cantidad correcta de anticipo. ";
inline constexpr std::string_view kFolioFacturaIncorrecto =
    "El folio de la factura es incorrecto. ";
inline constexpr std::string_view kCobroSinFolio =
    "El cobro no tiene folio.\rNo es posible registrar cobro.\rVerifique la serie de cobros y "
    "vuelva a intentar.";
std::string folio_registrado_message(std::string_view folio);
// The question before a collection above the customer's balance is saved.
std::string sobre_saldo_message(const Decimal& total, const Decimal& saldo);

}  // namespace velmor::client::collections

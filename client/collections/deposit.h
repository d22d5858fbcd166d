#pragma once
// A new bank deposit of collected payments ("Nuevo depósito"): one payment form, one bank
// account, a date inside the allowed window, the bank's reference and the collections of that
// payment form that make it up. The window's own transaction holds the deposit and its candidate
// rows until "Guardar" commits them; a save that fails goes back to where it began, so the
// window stays usable. The rules answer outcomes; the window shows their messages.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/collections/tables.h"
#include "platform/db/db.h"
#include "platform/text/dates.h"
#include "platform/text/decimal.h"

namespace velmor::client::collections {

// What the columns of KXRUTA_DEPOSITOS_CC hold, for the window's inputs.
inline constexpr int kLargoReferenciaDeposito = 9;
inline constexpr int kLargoDescripcionDeposito = 200;

// The inputs a message sends the focus to.
enum class CampoDeposito { Ninguno, Fecha, FormaCobro, CuentaBancaria, Referencia };

struct DatosDeposito {
    std::optional<text::Date> fecha;  // empty date text: nullopt
    std::string forma_cobro;          // names, as the drop-downs show them
    std::string cuenta_bancaria;
    std::string referencia;
    std::string descripcion;
};

// The allowed window of a deposit date: the day itself for cash, two days back to seven ahead
// for cheques, transfers and deposits. nullopt when the date is inside, else the message.
std::optional<std::string> valida_fecha_deposito(std::string_view forma_cobro,
                                                 const text::Date& fecha, const text::Date& hoy);

class NewDeposit {
  public:
    explicit NewDeposit(db::Transaction& transaction) : tx_(transaction) {}

    // 0 until shown; then the new DEPOSITO_CC_ID.
    std::int64_t IdDeposito() const { return id_; }
    // The candidate grid's optional columns for the chosen form; none when shown.
    const CamposForma& columnas() const { return columnas_; }
    // The date may be chosen for cheques, transfers and deposits; cash is deposited today.
    bool fecha_habilitada() const { return fecha_habilitada_; }
    // The chosen form's name + " por depositar.", the candidate group's title.
    const std::string& forma_por_depositar() const { return forma_por_depositar_; }

    // Showing: the transaction restarted and the new deposit row inserted. Throws after rolling
    // back; the window shows "Error inicial." and the error.
    void IniciaDeposito();

    std::vector<std::string> formas_cobro();
    std::vector<std::string> cuentas_bancarias();
    text::Date hoy();

    // The payment form's name chosen: its candidates replace the previous ones.
    void EligeFormaCobro(std::string_view nombre);
    std::int64_t forma_cobro_id() const { return forma_id_; }

    // The candidate rows (dsCobros) of the chosen form.
    db::Statement candidatos();
    void Selecciona(std::int64_t deposito_cc_det_id, bool seleccionar);

    using Totales = tables::depositos_cc_det::Seleccion;
    Totales ActualizaTotales();
    // lblImporte "#,##0.00"; lblNCobros, a count, "#,##0".
    static std::string texto_importe(const Totales& t);
    static std::string texto_cobros(const Totales& t);

    // "Guardar": the checks in order, then the deposit committed. Every outcome has its
    // message; a database failure goes back to where the save began.
    struct Outcome {
        bool saved = false;  // committed: the window closes
        std::string message;
        CampoDeposito focus = CampoDeposito::Ninguno;
    };
    Outcome GuardaDeposito(const DatosDeposito& datos);
    // Closing: the unsaved deposit and its candidates vanish.
    void Cierra();

  private:
    void post(const DatosDeposito& datos);

    db::Transaction& tx_;
    std::int64_t id_ = 0;
    std::int64_t forma_id_ = 0;
    CamposForma columnas_;
    bool fecha_habilitada_ = false;
    std::string forma_por_depositar_;
};

inline constexpr std::string_view kErrorInicial = "Error inicial.";
inline constexpr std::string_view kErrorGuardar = "Error al guardar información.";
inline constexpr std::string_view kDepositoGenerado = "El depósito se generó correctamente.";
inline constexpr std::string_view kIndiqueFecha = "Indique la fecha de depósito.";
inline constexpr std::string_view kFormaIncorrecta = "La forma de cobro es incorrecta.";
inline constexpr std::string_view kCuentaIncorrecta = "La cuenta bancaria es incorrecta.";
inline constexpr std::string_view kReferenciaIncorrecta = "La referencia es incorrecta.";
inline constexpr std::string_view kSinCobros = "Los cobros por depositar no han sido indicados.";
inline constexpr std::string_view kPorDepositar = " por depositar.";

}  // namespace velmor::client::collections

/*
 * Prepares a bank deposit inside one transaction and commits it only when every check passes.
 * IniciaDeposito has to come first: it restarts the transaction and sets id_, which the later
 * steps use as their key. EligeFormaCobro then fills the candidate rows, Selecciona marks them,
 * and GuardaDeposito reduces them to the marked ones and commits. Cierra rolls back whatever is
 * still open.
 */
#include "client/collections/deposit.h"

#include "client/database_server.h"
#include "client/visit/visit_context.h"
#include "platform/report/value.h"
#include "platform/text/ascii.h"

namespace velmor::client::collections {

namespace {

constexpr std::string_view kSavepoint = "GUARDAR";

using text::trimmed;

// Going through a day count carries over month and year ends: 1 March less 2 days is 27 February
// in a common year.
text::Date add_days(const text::Date& d, int days) {
    return text::civil_from_days(text::days_from_civil(d) + days);
}

}  // namespace

// For a bank form with hoy at 10 March, 8 to 17 March are accepted, both ends included. Other
// forms accept 10 March alone.
std::optional<std::string> valida_fecha_deposito(std::string_view forma_cobro,
                                                 const text::Date& fecha, const text::Date& hoy) {
    const std::string incorrecta = "La fecha de depósito es incorrecta.\r";
    if (!nombre_forma(forma_cobro).banco()) {
        if (fecha != hoy)
            return incorrecta + "No debe ser menor ni mayor a la fecha " +
                   text::format_ddmmyyyy(hoy) + ".";
        return std::nullopt;
    }
    const text::Date first = add_days(hoy, -2);
    const text::Date last = add_days(hoy, 7);
    if (fecha < first)
        return incorrecta + "No debe ser menor a la fecha " + text::format_ddmmyyyy(first) + ".";
    if (fecha > last)
        return incorrecta + "No debe ser mayor a la fecha " + text::format_ddmmyyyy(last) + ".";
    return std::nullopt;
}

// The fields are cleared before the database is touched, so a failed start leaves no id or form
// from the previous deposit.
void NewDeposit::IniciaDeposito() {
    columnas_ = {};
    fecha_habilitada_ = false;
    forma_id_ = 0;
    forma_por_depositar_.clear();
    id_ = 0;
    try {
        // A transaction left over from an earlier showing is dropped together with its unsaved
        // deposit.
        if (tx_.is_active())
            tx_.rollback();
        tx_.start();
        const std::int64_t id = new_docto_id(tx_);
        tables::depositos_cc::insert(tx_, id);
        id_ = id;
    } catch (...) {
        // The failure may come from start itself, when there is nothing to roll back.
        if (tx_.is_active())
            tx_.rollback();
        throw;
    }
}

std::vector<std::string> NewDeposit::formas_cobro() {
    return tables::formas_cobro::names(tx_);
}

std::vector<std::string> NewDeposit::cuentas_bancarias() {
    return tables::cuentas_bancarias::names(tx_);
}

text::Date NewDeposit::hoy() {
    return server_date(tx_);
}

// An empty name changes nothing. Otherwise the old candidates go first, so rows of two forms never
// mix in one deposit; a name that matches no form leaves the deposit without candidates.
void NewDeposit::EligeFormaCobro(std::string_view nombre) {
    if (nombre.empty())
        return;
    tables::depositos_cc_det::delete_all(tx_, id_);
    const std::optional<FormaCobro> forma = tables::formas_cobro::by_name(tx_, nombre);
    forma_id_ = forma ? forma->id : 0;
    if (forma_id_ <= 0)
        return;
    columnas_ = columnas_deposito(nombre, forma->usa_referencia);
    fecha_habilitada_ = columnas_.banco;
    tables::depositos_cc_det::insert(tx_, id_, tables::cobros::not_deposited(tx_, forma_id_));
    forma_por_depositar_ = std::string(nombre) + std::string(kPorDepositar);
}

db::Statement NewDeposit::candidatos() {
    return tables::depositos_cc_det::candidates(tx_, id_, forma_id_);
}

void NewDeposit::Selecciona(std::int64_t det_id, bool seleccionar) {
    tables::depositos_cc_det::set_selected(tx_, det_id, id_, seleccionar);
}

// Totals are read from the stored detail rows, so they reflect the marks Selecciona has written.
NewDeposit::Totales NewDeposit::ActualizaTotales() {
    return tables::depositos_cc_det::selected(tx_, id_);
}

std::string NewDeposit::texto_importe(const Totales& t) {
    return report::format_value(t.importe, "#,##0.00");
}

std::string NewDeposit::texto_cobros(const Totales& t) {
    return report::format_value(t.nreg, "#,##0");
}

// Runs before the checks, so it must cope with missing input: an unknown form name falls back to
// the id of a default FormaCobro instead of failing.
void NewDeposit::post(const DatosDeposito& d) {
    const std::int64_t forma =
        tables::formas_cobro::by_name(tx_, d.forma_cobro).value_or(FormaCobro{}).id;
    const std::int64_t cuenta = tables::cuentas_bancarias::id_by_name(tx_, d.cuenta_bancaria);
    tables::depositos_cc::update(tx_, id_, d.fecha, forma, cuenta, d.referencia, d.descripcion);
}

NewDeposit::Outcome NewDeposit::GuardaDeposito(const DatosDeposito& d) {
    tx_.savepoint(kSavepoint);
    // Each refusal must release the savepoint before returning, so that the next attempt can set
    // it afresh.
    const auto refuse = [&](std::string_view message, CampoDeposito campo) {
        tx_.release(kSavepoint);  // the posted values stay
        return Outcome{false, std::string(message), campo};
    };
    try {
        // Posting comes first because the check for a mandatory reference is given only the
        // deposit's id, not the typed form.
        post(d);
        if (!d.fecha)
            return refuse(kIndiqueFecha, CampoDeposito::Fecha);
        if (const auto wrong = valida_fecha_deposito(d.forma_cobro, *d.fecha, hoy()))
            return refuse(*wrong, CampoDeposito::Fecha);
        if (d.forma_cobro.empty())
            return refuse(kFormaIncorrecta, CampoDeposito::FormaCobro);
        if (d.cuenta_bancaria.empty())
            return refuse(kCuentaIncorrecta, CampoDeposito::CuentaBancaria);
        if (tables::depositos_cc::referencia_obligatoria(tx_, id_) && trimmed(d.referencia).empty())
            return refuse(kReferenciaIncorrecta, CampoDeposito::Referencia);
        if (ActualizaTotales().nreg == 0)
            return refuse(kSinCobros, CampoDeposito::Ninguno);
        // The order matters: the next two calls receive just the deposit's id, so the detail must
        // already be down to the chosen rows when collections are marked and the amount is worked
        // out.
        tables::depositos_cc_det::delete_unselected(tx_, id_);
        tables::cobros::mark_deposited(tx_, id_);
        // The amount is what the detail holds now, not what was last shown.
        tables::depositos_cc::update_importe(tx_, id_);
        // Committing also ends the savepoint, so this path has no release.
        tx_.commit();
    } catch (const std::exception& e) {
        // Back to where the save began: the deposit and its candidates stay for another try.
        if (tx_.is_active()) {
            // A second failure is swallowed here so that the answer still carries the text of the
            // first one.
            try {
                tx_.rollback_to(kSavepoint);
                tx_.release(kSavepoint);
            } catch (const std::exception&) {
                // The transaction itself failed; the window restarts it on its next showing.
            }
        }
        return {false, std::string(kErrorGuardar) + e.what(), CampoDeposito::Ninguno};
    }
    return {true, std::string(kDepositoGenerado), CampoDeposito::Ninguno};
}

// With no active transaction this does nothing, so closing a window whose start failed is not an
// error.
void NewDeposit::Cierra() {
    if (tx_.is_active())
        tx_.rollback();
}

}  // namespace velmor::client::collections

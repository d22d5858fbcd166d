/*
 * Runs one collection from its opening savepoint to the moment the window may close. IniciaCobro
 * inserts the row, and id_ then keys what Post writes and what the header and balance queries
 * read. Guardar calls Post itself before most of its checks, so typed values can be in the row
 * even when the save is refused. salida_permitida_ is the gate Cerrar obeys, and open_ tells
 * whether the savepoint is still held. Nothing here commits: releasing the savepoint leaves the
 * work in the visit's transaction.
 */
#include "client/collections/collection.h"

#include "client/database_server.h"
#include "client/sales/folio.h"
#include "platform/report/value.h"
#include "platform/text/ascii.h"

namespace velmor::client::collections {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

using text::trimmed;

// Blank input counts as zero, so an advance left empty needs no special case. Other text goes to
// the parser, and Post refuses when no value comes back.
std::optional<Decimal> amount(std::string_view typed) {
    const std::string t = trimmed(typed);
    if (t.empty())
        return Decimal::from_int(0);
    return Decimal::parse(t);
}

CobroOutcome refused(std::string_view message, Campo focus) {
    return {CobroOutcome::Status::Refused, std::string(message), focus};
}

}  // namespace

// With a width of nine, "ab12" splits at k = 2 and gets 9 - 4 = 5 zeros in between: "AB0000012".
std::optional<std::string> NormalizaFolioFactura(std::string_view text) {
    const std::string t = trimmed(text);
    // Must stay ahead of the padding: kFolioWidth - t.size() is unsigned and would wrap to a huge
    // count for a longer text.
    if (t.size() > sales::kFolioWidth)
        return std::nullopt;
    std::size_t k = 0;
    while (k < t.size() && !is_digit(t[k]))
        ++k;
    for (std::size_t i = k; i < t.size(); ++i)
        if (!is_digit(t[i]))
            return std::nullopt;
    if (k > kPrefijoFacturaMax)
        return std::nullopt;
    const std::string prefix = text::ascii_upper(std::string_view(t).substr(0, k));
    const std::string digits = t.substr(k);
    std::string result = prefix + std::string(sales::kFolioWidth - t.size(), '0') + digits;
    // An empty text pads to the same nine zeros as "0" or "000", so one comparison catches them
    // all.
    if (result == std::string(sales::kFolioWidth, '0'))
        return std::string();
    return result;
}

std::string folio_registrado_message(std::string_view folio) {
    return "El folio " + std::string(folio) +
           " del cobro ya se encuentra registrado.\rNo es posible registrar cobro.\rVerifique el "
           "consecutivo de cobros y vuelva a intentar.";
}

void Collection::IniciaCobro() {
    salida_permitida_ = false;
    id_ = 0;
    // The visit may already have a transaction running; its earlier work stays outside the
    // savepoint set next.
    if (!tx().is_active())
        tx().start();
    tx().savepoint(visit::kSavepointGuardar);
    try {
        const std::int64_t id = new_docto_id(tx());
        const std::string folio = sales::next_series_folio(tx(), sales::kTipoCobro);
        tables::cobros::insert(tx(), id, folio, visit_.IdCliente, visit_.IdVisita);
        // Assigned only once the insert has succeeded, so a failure leaves the id at 0.
        id_ = id;
    } catch (...) {
        // Rolling back to a savepoint keeps it in place, hence the separate release.
        // salida_permitida_ stays false here, so after a failed start Cerrar refuses until
        // PermiteSalida is called.
        tx().rollback_to(visit::kSavepointGuardar);
        tx().release(visit::kSavepointGuardar);
        throw;
    }
    open_ = true;
}

EncabezadoCobro Collection::encabezado() {
    tables::cobros::Encabezado row = tables::cobros::header(tx(), id_);
    const std::string estatus = row.estatus == "B"   ? "Suspendido"
                                : row.estatus == "A" ? "Activo"
                                                     : row.estatus;
    return {std::move(row.cliente),    row.saldo, estatus,
            std::move(row.causa_susp), row.fecha, std::move(row.folio)};
}

// All three texts are converted before anything is written, so a refusal leaves the row's earlier
// values alone. Signs, limits and the payment form are not looked at here; Guardar does that.
CobroOutcome Collection::Post(const DatosCobro& d) {
    const std::optional<std::string> factura = NormalizaFolioFactura(d.folio_factura);
    if (!factura)
        return refused(kFolioFacturaIncorrecto, Campo::Factura);
    const std::optional<Decimal> importe = amount(d.importe);
    const std::optional<Decimal> anticipo = amount(d.anticipo);
    if (!importe)
        return refused(kImporteIncorrecto, Campo::Importe);
    if (!anticipo)
        return refused(kAnticipoIncorrecto, Campo::Anticipo);
    tables::cobros::update(tx(), id_,
                           {*importe, *anticipo, d.forma_cobro_id, d.descripcion, *factura,
                            d.referencia, d.banco, d.no_cheque});
    return {};
}

std::string Collection::folio_factura() {
    return tables::cobros::folio_factura(tx(), id_);
}

// Only the two folio checks come before Post. Later refusals, and the Ask answer, leave the typed
// values in the row but do not open the exit.
CobroOutcome Collection::Guardar(const DatosCobro& d) {
    const std::string folio = encabezado().folio;
    if (folio.empty())
        return refused(kCobroSinFolio, Campo::Ninguno);
    // The row inserted by IniciaCobro already carries this folio, so a count of 1 is normal and 2
    // means another collection uses it too.
    if (tables::cobros::count_folio(tx(), folio) >= 2)
        return refused(folio_registrado_message(folio), Campo::Ninguno);
    if (CobroOutcome posted = Post(d); posted.status != CobroOutcome::Status::Done)
        return posted;
    const FormaCobro* forma = nullptr;
    // forma points into this vector, so it has to live as long as the pointer is used.
    const std::vector<FormaCobro> all = formas();
    for (const FormaCobro& candidate : all)
        if (candidate.id == d.forma_cobro_id)
            forma = &candidate;
    const NombreForma name = forma ? nombre_forma(forma->nombre) : NombreForma{};
    if (forma && forma->referencia_obligatoria && forma->usa_referencia &&
        trimmed(d.referencia).empty())
        return refused(kReferenciaObligatoria, Campo::Referencia);
    if (name.cheque) {
        if (trimmed(d.no_cheque).empty())
            return refused(kChequeObligatorio, Campo::Cheque);
        if (trimmed(d.banco).empty())
            return refused(kBancoObligatorio, Campo::Banco);
    }
    if ((name.transferencia || name.deposito) && trimmed(d.banco).empty())
        return refused(kBancoObligatorio, Campo::Banco);
    if (d.forma_cobro_id == 0)
        return refused(kIndiqueFormaCobro, Campo::FormaCobro);
    // Dereferencing relies on Post having returned Done for the same texts, which means both gave
    // a value.
    const Decimal importe = *amount(d.importe);
    const Decimal anticipo = *amount(d.anticipo);
    // A blank amount passes Post as zero and is stopped here.
    if (!(importe > Decimal::from_int(0)))
        return refused(kImporteIncorrecto, Campo::Importe);
    // The advance must lie between zero and the amount, both included: with an amount of 100, an
    // advance of 100 passes and 100.01 is refused.
    if (importe < anticipo || anticipo.is_negative())
        return refused(kAnticipoIncorrecto, Campo::Anticipo);
    // Amount 100 and advance 20 make 120. A balance of 120 saves at once; 119.99 asks, and
    // ConfirmaSobreSaldo then opens the exit without running the checks again.
    const Decimal total = importe + anticipo;
    const Decimal saldo = saldo_por_cobrar();
    if (total > saldo)
        return {CobroOutcome::Status::Ask, sobre_saldo_message(total, saldo), Campo::Importe};
    salida_permitida_ = true;
    return {};
}

// A negative balance becomes 0.00, so any positive collection then leads to the question.
Decimal Collection::saldo_por_cobrar() {
    const Decimal saldo = tables::cobros::saldo_por_cobrar(tx(), id_);
    return saldo.is_negative() ? Decimal::from_units(0, 2) : saldo.rescaled(2);
}

std::string sobre_saldo_message(const Decimal& total, const Decimal& saldo) {
    return "El cobro de $" + report::format_value(total, "#,##0.00") +
           " es mayor que el saldo del cliente ($" + report::format_value(saldo, "#,##0.00") +
           ").\rLa diferencia quedará como anticipo.\r¿Desea guardar el cobro?";
}

// Undoes the inserted row and everything posted to it, but leaves the savepoint and open_ as they
// are, because Cerrar still has to release it.
void Collection::Cancelar() {
    if (open_)
        tx().rollback_to(visit::kSavepointGuardar);
    id_ = 0;
    salida_permitida_ = true;
}

bool Collection::Cerrar() {
    if (!salida_permitida_)
        return false;
    if (open_) {
        // Cleared before the release so that a repeated call cannot release the same savepoint
        // twice.
        open_ = false;
        tx().release(visit::kSavepointGuardar);
    }
    return true;
}

}  // namespace velmor::client::collections

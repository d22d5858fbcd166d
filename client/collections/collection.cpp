#include "client/collections/collection.h"

#include "client/sales/folio.h"
#include "platform/report/value.h"
#include "platform/text/ascii.h"
#include "platform/ui/messages.h"

namespace velmor::client::collections {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

using text::trimmed;

std::optional<Decimal> amount(std::string_view typed) {
    const std::string t = trimmed(typed);
    if (t.empty())
        return Decimal::from_int(0);
    return Decimal::parse(t);
}

void set_text_or_null(db::Statement& s, std::string_view name, const std::string& value) {
    if (value.empty())
        s.set_null(name);
    else
        s.set(name, value);
}

}  // namespace

std::optional<std::string> NormalizaFolioFactura(std::string_view text) {
    const std::string t = trimmed(text);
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
    if (!tx().is_active())
        tx().start();
    tx().savepoint(sales::kSavepointGuardar);
    try {
        const std::int64_t id = sales::GenDoctoId(tx());
        const std::string folio = sales::next_series_folio(tx(), sales::kTipoCobro);
        db::Statement s(
            tx(),
            "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, APLICACION, FOLIO, CLIENTE_ID, "
            "IMPORTE, DESCRIPCION, ANTICIPO, ESTATUS, VISITA_ID) VALUES (:ID, "
            "CURRENT_DATE, CURRENT_DATE, :FOLIO, :CLIENTE, 0, NULL, 0, 'N', :VISITA)");
        s.set("ID", id).set("FOLIO", folio).set("CLIENTE", visit_.IdCliente);
        s.set("VISITA", visit_.IdVisita);
        s.execute();
        id_ = id;
    } catch (...) {
        tx().rollback_to(sales::kSavepointGuardar);
        tx().release(sales::kSavepointGuardar);
        throw;
    }
    open_ = true;
}

EncabezadoCobro Collection::encabezado() {
    db::Statement s(tx(),
                    "SELECT C.NOMBRE, COALESCE(C.SALDO_POR_VENCER, 0) + COALESCE(C.SALDO_VENCIDO, "
                    "0), C.ESTATUS, C.CAUSA_SUSP, A.FECHA, A.FOLIO FROM KXRUTA_COBROS A "
                    "JOIN KXRUTA_CLIENTES C ON C.CLIENTE_ID = A.CLIENTE_ID "
                    "WHERE A.COBRO_ID = :ID");
    s.set("ID", id_);
    s.open();
    EncabezadoCobro e;
    if (s.fetch()) {
        e.cliente = s.get_text(0).value_or("");
        e.saldo = s.get_decimal(1).value_or(Decimal::from_units(0, 2));
        const std::string estatus = trimmed(s.get_text(2).value_or(""));
        e.estatus = estatus == "B" ? "Suspendido" : estatus == "A" ? "Activo" : estatus;
        e.causa_susp = s.get_text(3).value_or("");
        e.fecha = s.get_date(4).value_or(text::Date{});
        e.folio = trimmed(s.get_text(5).value_or(""));
    }
    return e;
}

bool Collection::Post(const DatosCobro& d, Campo* focus) {
    const std::optional<std::string> factura = NormalizaFolioFactura(d.folio_factura);
    if (!factura) {
        ui::information(kFolioFacturaIncorrecto);
        if (focus)
            *focus = Campo::Factura;
        return false;
    }
    const std::optional<Decimal> importe = amount(d.importe);
    const std::optional<Decimal> anticipo = amount(d.anticipo);
    if (!importe) {
        ui::information(kImporteIncorrecto);
        if (focus)
            *focus = Campo::Importe;
        return false;
    }
    if (!anticipo) {
        ui::information(kAnticipoIncorrecto);
        if (focus)
            *focus = Campo::Anticipo;
        return false;
    }
    db::Statement s(tx(),
                    "UPDATE KXRUTA_COBROS SET IMPORTE = :IMPORTE, FORMA_COBRO_ID = :FORMA, "
                    "DESCRIPCION = :DESCRIPCION, ANTICIPO = :ANTICIPO, FOLIO_FACTURA = :FACTURA, "
                    "REFERENCIA = :REFERENCIA, BANCO = :BANCO, NO_CHEQUE = :CHEQUE "
                    "WHERE COBRO_ID = :ID");
    s.set("IMPORTE", importe->rescaled(2)).set("ANTICIPO", anticipo->rescaled(2));
    if (d.forma_cobro_id == 0)
        s.set_null("FORMA");
    else
        s.set("FORMA", d.forma_cobro_id);
    set_text_or_null(s, "DESCRIPCION", d.descripcion);
    set_text_or_null(s, "FACTURA", *factura);
    set_text_or_null(s, "REFERENCIA", d.referencia);
    set_text_or_null(s, "BANCO", d.banco);
    set_text_or_null(s, "CHEQUE", d.no_cheque);
    s.set("ID", id_);
    s.execute();
    return true;
}

std::string Collection::folio_factura() {
    db::Statement s(tx(), "SELECT FOLIO_FACTURA FROM KXRUTA_COBROS WHERE COBRO_ID = :ID");
    s.set("ID", id_);
    s.open();
    return s.fetch() ? s.get_text(0).value_or("") : std::string();
}

bool Collection::Guardar(const DatosCobro& d, Campo* focus) {
    Campo none = Campo::Ninguno;
    Campo& f = focus ? *focus : none;
    f = Campo::Ninguno;
    const auto refuse = [&f](std::string_view message, Campo campo) {
        ui::information(message);
        f = campo;
        return false;
    };
    const std::string folio = encabezado().folio;
    if (folio.empty())
        return refuse(kCobroSinFolio, Campo::Ninguno);
    {
        db::Statement s(tx(), "SELECT COUNT(*) TREG FROM KXRUTA_COBROS A WHERE A.FOLIO=:FOLIO ");
        s.set("FOLIO", folio);
        s.open();
        if (s.fetch() && s.get_int64(0).value_or(0) >= 2)
            return refuse(folio_registrado_message(folio), Campo::Ninguno);
    }
    if (!Post(d, &f))
        return false;
    const FormaCobro* forma = nullptr;
    const std::vector<FormaCobro> all = formas();
    for (const FormaCobro& candidate : all)
        if (candidate.id == d.forma_cobro_id)
            forma = &candidate;
    const NombreForma name = forma ? nombre_forma(forma->nombre) : NombreForma{};
    if (forma && forma->referencia_obligatoria && forma->usa_referencia &&
        trimmed(d.referencia).empty())
        return refuse(kReferenciaObligatoria, Campo::Referencia);
    if (name.cheque) {
        if (trimmed(d.no_cheque).empty())
            return refuse(kChequeObligatorio, Campo::Cheque);
        if (trimmed(d.banco).empty())
            return refuse(kBancoObligatorio, Campo::Banco);
    }
    if ((name.transferencia || name.deposito) && trimmed(d.banco).empty())
        return refuse(kBancoObligatorio, Campo::Banco);
    if (d.forma_cobro_id == 0)
        return refuse(kIndiqueFormaCobro, Campo::FormaCobro);
    const Decimal importe = *amount(d.importe);
    const Decimal anticipo = *amount(d.anticipo);
    if (!(importe > Decimal::from_int(0)))
        return refuse(kImporteIncorrecto, Campo::Importe);
    if (importe < anticipo || anticipo.is_negative())
        return refuse(kAnticipoIncorrecto, Campo::Anticipo);
    const Decimal total = importe + anticipo;
    const Decimal saldo = saldo_por_cobrar();
    if (total > saldo && !ui::question(sobre_saldo_message(total, saldo))) {
        f = Campo::Importe;
        return false;
    }
    salida_permitida_ = true;
    return true;
}

Decimal Collection::saldo_por_cobrar() {
    db::Statement s(tx(),
                    "SELECT COALESCE(C.SALDO_POR_VENCER, 0) + COALESCE(C.SALDO_VENCIDO, 0) - "
                    "(SELECT COALESCE(SUM(COALESCE(O.IMPORTE, 0) + COALESCE(O.ANTICIPO, 0)), 0) "
                    "FROM KXRUTA_COBROS O WHERE O.CLIENTE_ID = A.CLIENTE_ID AND O.FECHA = "
                    "A.FECHA AND O.COBRO_ID <> A.COBRO_ID AND O.EN_SALDO IS DISTINCT FROM 'S') "
                    "FROM KXRUTA_COBROS A JOIN KXRUTA_CLIENTES C ON C.CLIENTE_ID = A.CLIENTE_ID "
                    "WHERE A.COBRO_ID = :ID");
    s.set("ID", id_);
    s.open();
    const Decimal zero = Decimal::from_units(0, 2);
    const Decimal saldo = s.fetch() ? s.get_decimal(0).value_or(zero) : zero;
    return saldo.is_negative() ? zero : saldo.rescaled(2);
}

std::string sobre_saldo_message(const Decimal& total, const Decimal& saldo) {
    return "El cobro de $" + report::format_value(total, "#,##0.00") +
           " es mayor que el saldo del cliente ($" + report::format_value(saldo, "#,##0.00") +
           ").\rLa diferencia quedará como anticipo.\r¿Desea guardar el cobro?";
}

bool Collection::Cancelar() {
    if (!ui::question(kPreguntaCancelarCobro))
        return false;
    if (open_)
        tx().rollback_to(sales::kSavepointGuardar);
    id_ = 0;
    salida_permitida_ = true;
    return true;
}

bool Collection::Cerrar() {
    if (!salida_permitida_)
        return false;
    if (open_) {
        open_ = false;
        tx().release(sales::kSavepointGuardar);
    }
    return true;
}

}  // namespace velmor::client::collections

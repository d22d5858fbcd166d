#include "client/collections/deposit.h"

#include "client/sales/visit_context.h"
#include "platform/report/value.h"
#include "platform/text/ascii.h"
#include "platform/ui/messages.h"

namespace velmor::client::collections {

namespace {

constexpr std::string_view kSavepoint = "GUARDAR";

using text::trimmed;

text::Date add_days(const text::Date& d, int days) {
    return text::civil_from_days(text::days_from_civil(d) + days);
}

std::vector<std::string> names(db::Transaction& tx, std::string_view sql) {
    db::Statement s(tx, sql);
    s.open();
    std::vector<std::string> rows;
    while (s.fetch())
        rows.push_back(trimmed(s.get_text(0).value_or("")));
    return rows;
}

}  // namespace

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

void NewDeposit::IniciaDeposito() {
    columnas_ = {};
    fecha_habilitada_ = false;
    forma_id_ = 0;
    forma_por_depositar_.clear();
    id_ = 0;
    try {
        if (tx_.is_active())
            tx_.rollback();
        tx_.start();
        const std::int64_t id = sales::GenDoctoId(tx_);
        db::Statement s(
            tx_,
            "INSERT INTO KXRUTA_DEPOSITOS_CC (DEPOSITO_CC_ID, FECHA, FORMA_COBRO_CC_ID, "
            "CUENTA_BAN_ID, ESTATUS, USUARIO_CREADOR, FECHA_HORA_CREACION) VALUES (:ID, "
            "CURRENT_DATE, 0, 0, 'N', CURRENT_USER, CURRENT_TIMESTAMP)");
        s.set("ID", id);
        s.execute();
        id_ = id;
    } catch (...) {
        if (tx_.is_active())
            tx_.rollback();
        throw;
    }
}

std::vector<std::string> NewDeposit::formas_cobro() {
    return names(tx_, "SELECT NOMBRE FROM KXRUTA_FORMAS_COBRO ORDER BY NOMBRE");
}

std::vector<std::string> NewDeposit::cuentas_bancarias() {
    return names(tx_, "SELECT NOMBRE FROM KXRUTA_CUENTAS_BANCARIAS ORDER BY NOMBRE");
}

text::Date NewDeposit::hoy() {
    db::Statement s(tx_, "SELECT CURRENT_DATE FROM RDB$DATABASE");
    s.open();
    s.fetch();
    return s.get_date(0).value_or(text::Date{});
}

std::int64_t NewDeposit::id_by_name(std::string_view sql, std::string_view nombre) {
    db::Statement s(tx_, sql);
    s.set("NOMBRE", nombre);
    s.open();
    return s.fetch() ? s.get_int64(0).value_or(0) : 0;
}

void NewDeposit::EligeFormaCobro(std::string_view nombre) {
    if (nombre.empty())
        return;
    {
        db::Statement del(tx_,
                          "DELETE FROM KXRUTA_DEPOSITOS_CC_DET WHERE DEPOSITO_CC_ID = "
                          ":DEPOSITO_CC_ID");
        del.set("DEPOSITO_CC_ID", id_);
        del.execute();
    }
    std::string manejo;
    {
        db::Statement s(tx_,
                        "SELECT FORMA_COBRO_ID, MANEJO_REFER FROM KXRUTA_FORMAS_COBRO "
                        "WHERE NOMBRE = :NOMBRE");
        s.set("NOMBRE", nombre);
        s.open();
        forma_id_ = 0;
        if (s.fetch()) {
            forma_id_ = s.get_int64(0).value_or(0);
            manejo = trimmed(s.get_text(1).value_or(""));
        }
    }
    if (forma_id_ <= 0)
        return;
    columnas_ = columnas_deposito(nombre, manejo == "S");
    fecha_habilitada_ = columnas_.banco;
    std::vector<std::int64_t> cobros;
    {
        db::Statement s(tx_,
                        "SELECT A.COBRO_ID FROM KXRUTA_COBROS A "
                        "WHERE IIF(A.DEPOSITADO IS NULL, 'N', A.DEPOSITADO)<>'S' "
                        "AND A.FORMA_COBRO_ID = :FORMA ORDER BY A.FECHA, A.FOLIO");
        s.set("FORMA", forma_id_);
        s.open();
        while (s.fetch())
            cobros.push_back(s.get_int64(0).value_or(0));
    }
    db::Statement insert(tx_,
                         "INSERT INTO KXRUTA_DEPOSITOS_CC_DET (DEPOSITO_CC_DET_ID, DEPOSITO_CC_ID, "
                         "COBRO_ID, SELECCIONAR) VALUES (:DET, :DEP, :COBRO, 'N')");
    for (const std::int64_t cobro : cobros) {
        insert.set("DET", sales::GenDoctoId(tx_)).set("DEP", id_).set("COBRO", cobro);
        insert.execute();
    }
    forma_por_depositar_ = std::string(nombre) + std::string(kPorDepositar);
}

db::Statement NewDeposit::candidatos() {
    db::Statement s(tx_,
                    "SELECT D.*, C.FECHA, C.IMPORTE, C.CLIENTE_ID, C.REFERENCIA, C.BANCO, "
                    "C.NO_CHEQUE, C.FOLIO_FACTURA, C.FOLIO, K.NOMBRE AS CLIENTE "
                    "FROM KXRUTA_DEPOSITOS_CC_DET D "
                    "LEFT JOIN KXRUTA_COBROS C ON C.COBRO_ID = D.COBRO_ID "
                    "LEFT JOIN KXRUTA_CLIENTES K ON K.CLIENTE_ID = C.CLIENTE_ID "
                    "WHERE D.DEPOSITO_CC_ID = :DEPOSITO_CC_ID AND C.FORMA_COBRO_ID = "
                    ":FORMA_COBRO_ID ORDER BY C.FECHA, C.FOLIO");
    s.set("DEPOSITO_CC_ID", id_).set("FORMA_COBRO_ID", forma_id_);
    return s;
}

void NewDeposit::Selecciona(std::int64_t det_id, bool seleccionar) {
    db::Statement s(tx_,
                    "UPDATE KXRUTA_DEPOSITOS_CC_DET SET SELECCIONAR = :S "
                    "WHERE DEPOSITO_CC_DET_ID = :ID AND DEPOSITO_CC_ID = :DEP");
    s.set("S", seleccionar ? "S" : "N").set("ID", det_id).set("DEP", id_);
    s.execute();
}

NewDeposit::Totales NewDeposit::ActualizaTotales() {
    db::Statement s(tx_,
                    "SELECT SUM(C.IMPORTE) IMPORTE, COUNT(*) NREG FROM KXRUTA_DEPOSITOS_CC_DET D "
                    "JOIN KXRUTA_COBROS C ON C.COBRO_ID = D.COBRO_ID "
                    "WHERE D.DEPOSITO_CC_ID = :DEP AND D.SELECCIONAR = 'S'");
    s.set("DEP", id_);
    s.open();
    Totales t{text::Decimal::from_units(0, 2), 0};
    if (s.fetch()) {
        t.importe = s.get_decimal(0).value_or(text::Decimal::from_units(0, 2)).rescaled(2);
        t.nreg = s.get_int64(1).value_or(0);
    }
    return t;
}

std::string NewDeposit::texto_importe(const Totales& t) {
    return report::format_value(t.importe, "#,##0.00");
}

std::string NewDeposit::texto_cobros(const Totales& t) {
    return report::format_value(t.nreg, "#,##0");
}

void NewDeposit::post(const DatosDeposito& d) {
    db::Statement s(tx_,
                    "UPDATE KXRUTA_DEPOSITOS_CC SET FECHA = COALESCE(:FECHA, FECHA), "
                    "FORMA_COBRO_CC_ID = :FORMA, CUENTA_BAN_ID = :CUENTA, "
                    "REFER_MOVTO_BANCARIO = :REFERENCIA, DESCRIPCION = :DESCRIPCION "
                    "WHERE DEPOSITO_CC_ID = :ID");
    s.set("FECHA", d.fecha);
    s.set("FORMA", id_by_name("SELECT FORMA_COBRO_ID FROM KXRUTA_FORMAS_COBRO WHERE NOMBRE = "
                              ":NOMBRE",
                              d.forma_cobro));
    s.set("CUENTA", id_by_name("SELECT CUENTA_BAN_ID FROM KXRUTA_CUENTAS_BANCARIAS WHERE NOMBRE "
                               "= :NOMBRE",
                               d.cuenta_bancaria));
    if (d.referencia.empty())
        s.set_null("REFERENCIA");
    else
        s.set("REFERENCIA", d.referencia);
    if (d.descripcion.empty())
        s.set_null("DESCRIPCION");
    else
        s.set("DESCRIPCION", d.descripcion);
    s.set("ID", id_);
    s.execute();
}

bool NewDeposit::GuardaDeposito(const DatosDeposito& d, CampoDeposito* focus) {
    CampoDeposito none = CampoDeposito::Ninguno;
    CampoDeposito& f = focus ? *focus : none;
    f = CampoDeposito::Ninguno;
    tx_.savepoint(kSavepoint);
    const auto refuse = [&](std::string_view message, CampoDeposito campo) {
        tx_.release(kSavepoint);  // the posted values stay
        ui::information(message);
        f = campo;
        return false;
    };
    try {
        post(d);
        if (!d.fecha)
            return refuse(kIndiqueFecha, CampoDeposito::Fecha);
        if (const auto wrong = valida_fecha_deposito(d.forma_cobro, *d.fecha, hoy()))
            return refuse(*wrong, CampoDeposito::Fecha);
        if (d.forma_cobro.empty())
            return refuse(kFormaIncorrecta, CampoDeposito::FormaCobro);
        if (d.cuenta_bancaria.empty())
            return refuse(kCuentaIncorrecta, CampoDeposito::CuentaBancaria);
        std::string obligatoria;
        {
            db::Statement s(tx_,
                            "SELECT F.REFER_OBLIGATORIA FROM KXRUTA_DEPOSITOS_CC A "
                            "JOIN KXRUTA_FORMAS_COBRO F ON F.FORMA_COBRO_ID = A.FORMA_COBRO_CC_ID "
                            "WHERE A.DEPOSITO_CC_ID = :ID");
            s.set("ID", id_);
            s.open();
            if (s.fetch())
                obligatoria = trimmed(s.get_text(0).value_or(""));
        }
        if (obligatoria == "S" && trimmed(d.referencia).empty())
            return refuse(kReferenciaIncorrecta, CampoDeposito::Referencia);
        if (ActualizaTotales().nreg == 0)
            return refuse(kSinCobros, CampoDeposito::Ninguno);
        {
            db::Statement del(tx_,
                              "DELETE FROM KXRUTA_DEPOSITOS_CC_DET WHERE DEPOSITO_CC_ID = :ID "
                              "AND SELECCIONAR = 'N'");
            del.set("ID", id_);
            del.execute();
            db::Statement mark(tx_,
                               "UPDATE KXRUTA_COBROS SET DEPOSITADO = 'S' WHERE COBRO_ID IN "
                               "(SELECT COBRO_ID FROM KXRUTA_DEPOSITOS_CC_DET WHERE "
                               "DEPOSITO_CC_ID = :ID)");
            mark.set("ID", id_);
            mark.execute();
            // The amount is what the detail holds now, not what was last shown.
            db::Statement amount(
                tx_,
                "UPDATE KXRUTA_DEPOSITOS_CC A SET IMPORTE = (SELECT "
                "COALESCE(SUM(C.IMPORTE), 0) FROM KXRUTA_DEPOSITOS_CC_DET D "
                "JOIN KXRUTA_COBROS C ON C.COBRO_ID = D.COBRO_ID WHERE "
                "D.DEPOSITO_CC_ID = A.DEPOSITO_CC_ID) WHERE A.DEPOSITO_CC_ID = :ID");
            amount.set("ID", id_);
            amount.execute();
        }
        tx_.commit();
    } catch (const std::exception& e) {
        // Back to where the save began: the deposit and its candidates stay for another try.
        if (tx_.is_active()) {
            try {
                tx_.rollback_to(kSavepoint);
                tx_.release(kSavepoint);
            } catch (const std::exception&) {
                // The transaction itself failed; the window restarts it on its next showing.
            }
        }
        ui::information(std::string(kErrorGuardar) + e.what());
        return false;
    }
    ui::information(kDepositoGenerado);
    return true;
}

db::Statement lista_depositos(db::Transaction& transaction, const text::Date& ini,
                              const text::Date& fin) {
    db::Statement s(transaction,
                    "SELECT A.DEPOSITO_CC_ID, A.FECHA, B.NOMBRE FORMA_COBRO, C.NOMBRE CUENTA_BAN, "
                    "A.REFER_MOVTO_BANCARIO, A.IMPORTE, IIF(A.ESTATUS='S', 'C', A.ESTATUS)ESTATUS "
                    "FROM KXRUTA_DEPOSITOS_CC A "
                    "INNER JOIN KXRUTA_FORMAS_COBRO B ON B.FORMA_COBRO_ID = A.FORMA_COBRO_CC_ID "
                    "INNER JOIN KXRUTA_CUENTAS_BANCARIAS C ON C.CUENTA_BAN_ID = A.CUENTA_BAN_ID "
                    "WHERE A.FECHA BETWEEN :FECHA_INI AND :FECHA_FIN");
    s.set("FECHA_INI", ini).set("FECHA_FIN", fin);
    return s;
}

void NewDeposit::Cierra() {
    if (tx_.is_active())
        tx_.rollback();
}

}  // namespace velmor::client::collections

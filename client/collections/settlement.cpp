#include "client/collections/settlement.h"

#include "client/reports/tickets.h"
#include "client/sales/visit_context.h"
#include "platform/ui/messages.h"

namespace velmor::client::collections {

void Settlement::Inicia() {
    if (tx_.is_active())
        tx_.rollback();
    tx_.start();
    proceso_id_ = sales::GenDoctoId(tx_);
}

void Settlement::CargaParametros() {
    if (tx_.is_active())
        tx_.rollback();
    tx_.start();
}

std::vector<std::optional<std::string>> Settlement::distinct(std::string_view sql) {
    db::Statement s(tx_, sql);
    s.open();
    std::vector<std::optional<std::string>> rows;
    while (s.fetch())
        rows.push_back(s.get_text(0));
    return rows;
}

std::vector<std::optional<std::string>> Settlement::vendedores() {
    return distinct("SELECT DISTINCT VENDEDOR FROM KXRUTA_CLIENTES ORDER BY 1 NULLS FIRST");
}

std::vector<std::optional<std::string>> Settlement::zonas() {
    return distinct("SELECT DISTINCT ZONA_CLIENTE FROM KXRUTA_CLIENTES ORDER BY 1 NULLS FIRST");
}

bool Settlement::Mostrar(const std::optional<std::string>& zona,
                         const std::optional<std::string>& vendedor, const text::Date& inicial,
                         const text::Date& final_) {
    db::Statement del(tx_,
                      "DELETE FROM KXRUTA_LIQUIDACION_COBRANZA WHERE PROCESO_ID = :PROCESO_ID");
    del.set("PROCESO_ID", proceso_id_);
    del.execute();
    db::Statement run(tx_,
                      "EXECUTE PROCEDURE KXRUTA_INSERTA_LIQUIDACION(:PROCESO_ID,:ZONA,:VENDEDOR, "
                      ":FECHA_INICIAL, :FECHA_FINAL )");
    run.set("PROCESO_ID", proceso_id_).set("ZONA", zona).set("VENDEDOR", vendedor);
    run.set("FECHA_INICIAL", inicial).set("FECHA_FINAL", final_);
    run.execute();
    if (filas() == 0) {
        ui::information(kNoInvoicesText);
        return false;
    }
    return true;
}

db::Statement Settlement::listado() {
    db::Statement s(tx_,
                    "SELECT * FROM KXRUTA_LIQUIDACION_COBRANZA WHERE PROCESO_ID = :PROCESO_ID "
                    "ORDER BY LIQUIDACION_COBRANZA_ID");
    s.set("PROCESO_ID", proceso_id_);
    return s;
}

db::Statement Settlement::resumen() {
    db::Statement s(tx_,
                    "SELECT FORMA_COBRO, COUNT(*) AS NUMERO, SUM(IMPORTE_PAGO) AS IMPORTE_PAGO "
                    "FROM KXRUTA_LIQUIDACION_COBRANZA WHERE PROCESO_ID = :PROCESO_ID AND "
                    "COBRO_ID <> 0 GROUP BY FORMA_COBRO ORDER BY FORMA_COBRO");
    s.set("PROCESO_ID", proceso_id_);
    return s;
}

std::int64_t Settlement::filas() {
    db::Statement s(tx_,
                    "SELECT COUNT(*) FROM KXRUTA_LIQUIDACION_COBRANZA WHERE PROCESO_ID = "
                    ":PROCESO_ID");
    s.set("PROCESO_ID", proceso_id_);
    s.open();
    return s.fetch() ? s.get_int64(0).value_or(0) : 0;
}

Settlement::Totales Settlement::totales() {
    const text::Decimal zero = text::Decimal::from_units(0, 2);
    Totales t{zero, 0, zero};
    db::Statement all(tx_,
                      "SELECT SUM(IMPORTE_PAGO) FROM KXRUTA_LIQUIDACION_COBRANZA WHERE "
                      "PROCESO_ID = :PROCESO_ID");
    all.set("PROCESO_ID", proceso_id_);
    all.open();
    if (all.fetch())
        t.importe = all.get_decimal(0).value_or(zero).rescaled(2);
    all.close();
    db::Statement forms(tx_,
                        "SELECT COUNT(*) AS NUMERO, SUM(IMPORTE_PAGO) AS IMPORTE_PAGO FROM "
                        "KXRUTA_LIQUIDACION_COBRANZA WHERE PROCESO_ID = :PROCESO_ID AND "
                        "COBRO_ID <> 0");
    forms.set("PROCESO_ID", proceso_id_);
    forms.open();
    if (forms.fetch()) {
        t.numero = forms.get_int64(0).value_or(0);
        t.importe_formas = forms.get_decimal(1).value_or(zero).rescaled(2);
    }
    return t;
}

bool Settlement::siguiente_orden_ascendente() {
    const bool ascending = orden_ascendente_;
    orden_ascendente_ = !orden_ascendente_;
    return ascending;
}

}  // namespace velmor::client::collections

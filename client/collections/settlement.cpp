/*
 * Fills and reads the scratch rows of one listing, all keyed by proceso_id_ inside tx_. Inicia
 * must run before Mostrar, because it takes the id that the delete, the insert and the later reads
 * share.
 */
#include "client/collections/settlement.h"

#include "client/database_server.h"
#include "client/visit/visit_context.h"

namespace velmor::client::collections {

void Settlement::Inicia() {
    if (tx_.is_active())
        tx_.rollback();
    tx_.start();
    proceso_id_ = new_docto_id(tx_);
}

void Settlement::CargaParametros() {
    if (tx_.is_active())
        tx_.rollback();
    // proceso_id_ is kept, so the next Mostrar writes under the same id.
    tx_.start();
}

std::vector<std::optional<std::string>> Settlement::vendedores() {
    return tables::clientes::vendedores(tx_);
}

std::vector<std::optional<std::string>> Settlement::zonas() {
    return tables::clientes::zonas(tx_);
}

bool Settlement::Mostrar(const std::optional<std::string>& zona,
                         const std::optional<std::string>& vendedor, const text::Date& inicial,
                         const text::Date& final_) {
    // Without this delete, a second Mostrar in the same transaction would add its rows to those of
    // the first.
    tables::liquidacion_cobranza::delete_all(tx_, proceso_id_);
    tables::liquidacion_cobranza::insert(tx_, proceso_id_, zona, vendedor, inicial, final_);
    return filas() != 0;
}

db::Statement Settlement::listado() {
    return tables::liquidacion_cobranza::rows(tx_, proceso_id_);
}

db::Statement Settlement::resumen() {
    return tables::liquidacion_cobranza::per_form(tx_, proceso_id_);
}

std::int64_t Settlement::filas() {
    return tables::liquidacion_cobranza::count(tx_, proceso_id_);
}

Settlement::Totales Settlement::totales() {
    return tables::liquidacion_cobranza::totals(tx_, proceso_id_);
}

// Returns the direction for this click and flips it for the next: false, true, false.
bool Settlement::siguiente_orden_ascendente() {
    const bool ascending = orden_ascendente_;
    orden_ascendente_ = !orden_ascendente_;
    return ascending;
}

}  // namespace velmor::client::collections

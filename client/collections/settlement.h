#pragma once
// The settlement of collections ("Relación de facturas por aplicar y avisos de cobro en ruta"):
// for one seller, one customer zone and a period, the collections of that seller's and zone's
// customers as scratch rows of the window's own transaction, never committed. A NULL seller or
// zone is a value of its own: it lists the customers without one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/collections/tables.h"
#include "platform/db/db.h"
#include "platform/text/dates.h"
#include "platform/text/decimal.h"

namespace velmor::client::collections {

class Settlement {
  public:
    explicit Settlement(db::Transaction& transaction) : tx_(transaction) {}

    std::int64_t IdProceso() const { return proceso_id_; }

    // Showing: the transaction restarted, a new process id.
    void Inicia();
    // Rolls back (rows of a previous listing go) and starts again.
    void CargaParametros();

    // The distinct sellers and zones of the customers, NULL first.
    std::vector<std::optional<std::string>> vendedores();
    std::vector<std::optional<std::string>> zonas();

    // "Mostrar": the rows of the process replaced. False when none (the window tells
    // kNoInvoicesText).
    bool Mostrar(const std::optional<std::string>& zona, const std::optional<std::string>& vendedor,
                 const text::Date& inicial, const text::Date& final_);

    db::Statement listado();
    db::Statement resumen();
    using Totales = tables::liquidacion_cobranza::Totales;
    Totales totales();
    std::int64_t filas();

    // The direction of a title click, alternating; the first sort is descending.
    bool siguiente_orden_ascendente();
    // Closing: the next showing sorts descending first again.
    void reinicia_orden() { orden_ascendente_ = false; }

  private:
    db::Transaction& tx_;
    std::int64_t proceso_id_ = 0;
    bool orden_ascendente_ = false;
};

}  // namespace velmor::client::collections

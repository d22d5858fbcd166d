/*
 * Binds the parameters of the order and quote lists, reads their footers, and carries out the two
 * changes made to a quote. The list functions hand back a bound statement that the caller still
 * has to open, while the footer functions open theirs and return plain values. Deleting a quote
 * ends the transaction, whereas converting one works behind a savepoint and commits retaining, so
 * the transaction stays active. Both changes report failures as a QuoteOutcome with a message to
 * show.
 */
#include "client/sales/document_lists.h"

#include <utility>
#include <vector>

#include "client/database_server.h"
#include "client/sales/articles.h"
#include "client/sales/document_editor.h"
#include "client/sales/folio.h"
#include "client/sales/tables.h"
#include "client/visit/visit_context.h"

namespace velmor::client::sales {

namespace {

// The wildcards on both sides make the text match anywhere in the name: "sol" becomes "%sol%".
std::string patron(std::string_view typed) {
    return "%" + std::string(typed) + "%";
}

// Shared by both footers, so both queries must give the total in column 0 and the count in column
// 1. A null or missing value becomes zero, and the total has two decimals in either case.
PieLista pie(db::Statement& s) {
    s.open();
    PieLista p{text::Decimal::from_units(0, 2), 0};
    if (s.fetch()) {
        p.total = s.get_decimal(0).value_or(p.total).rescaled(2);
        p.numero = s.get_int64(1).value_or(0);
    }
    return p;
}

std::string error_text(const std::exception& e) {
    return e.what();
}

}  // namespace

db::Statement lista_pedidos(db::Transaction& transaction, const FiltroDocumentos& f) {
    db::Statement s(transaction, tables::pedidos::kLista);
    s.set("CLIENTE_ID", f.IdCliente).set("NOMBRE", patron(f.filtro)).set("FECHA", f.fecha);
    s.set("VISITA_ID", f.IdVisita);
    return s;
}

db::Statement lineas_pedido(db::Transaction& transaction, std::int64_t pedido_id) {
    db::Statement s(transaction, tables::pedidos_det::kLineasConNombre);
    s.set("PEDIDO_ID", pedido_id);
    return s;
}

PieLista pie_pedidos(db::Transaction& transaction, const FiltroDocumentos& f) {
    db::Statement s(transaction, tables::pedidos::kPie);
    s.set("CLIENTE_ID", f.IdCliente).set("NOMBRE", patron(f.filtro)).set("FECHA", f.fecha);
    return pie(s);
}

db::Statement lista_cotizaciones(db::Transaction& transaction, const FiltroDocumentos& f) {
    db::Statement s(transaction, tables::cotizaciones::kLista);
    s.set("CLIENTE_ID", f.IdCliente).set("NOMBRE", patron(f.filtro));
    return s;
}

db::Statement lineas_cotizacion(db::Transaction& transaction, std::int64_t cotizacion_id) {
    db::Statement s(transaction, tables::cotizaciones_det::kLineasConNombre);
    s.set("COTIZACION_ID", cotizacion_id);
    return s;
}

PieLista pie_cotizaciones(db::Transaction& transaction, const FiltroDocumentos& f) {
    db::Statement s(transaction, tables::cotizaciones::kPie);
    s.set("CLIENTE_ID", f.IdCliente).set("NOMBRE", patron(f.filtro));
    return pie(s);
}

// The id is tested first because 0 stands for an empty list, where there is no status to judge.
std::optional<std::string_view> ModificarPedido(std::int64_t pedido_id, std::string_view estatus) {
    if (pedido_id == 0)
        return kNoHayPedidos;
    if (estatus == "C")
        return kPedidoSincronizado;
    return std::nullopt;
}

std::optional<std::string_view> ModificarCotizacion(std::int64_t cotizacion_id,
                                                    std::string_view estatus) {
    if (cotizacion_id == 0)
        return kNoHayCotizaciones;
    if (estatus == "C")
        return kCotizacionCerrada;
    return std::nullopt;
}

namespace {

// done stays false and pedido_id stays 0, so callers can tell a refusal without reading the
// message.
QuoteOutcome refused(std::string message) {
    QuoteOutcome outcome;
    outcome.message = std::move(message);
    return outcome;
}

}  // namespace

// Joins a transaction that is already active, so the commit or rollback here also settles work
// done in it earlier. The commit sits inside the try, which turns a failed commit into a message
// too.
QuoteOutcome EliminaCotizacion(db::Transaction& transaction, std::int64_t cotizacion_id) {
    try {
        if (!transaction.is_active())
            transaction.start();
        // Lines go before the header, so at no moment do lines exist whose quote is gone.
        db::Statement lines(transaction, tables::cotizaciones_det::kDeleteDeCotizacion);
        lines.set("COTIZACION_ID", cotizacion_id);
        lines.execute();
        db::Statement header(transaction, tables::cotizaciones::kDelete);
        header.set("COTIZACION_ID", cotizacion_id);
        header.execute();
        transaction.commit();
        QuoteOutcome deleted;
        deleted.done = true;
        return deleted;
    } catch (const std::exception& e) {
        // The error may come from start() itself, when there is nothing to roll back.
        if (transaction.is_active())
            transaction.rollback();
        return refused(std::string(kErrorEliminarCotizacion) + error_text(e));
    }
}

namespace {

// Savepoint name; the savepoint, release and rollback_to calls of ConviertePedido must agree on
// it.
constexpr std::string_view kConvertir = "CONVERTIR";

// A failed step: its message; the caller goes back to the savepoint.
struct StepFailure {
    std::string message;
};

// Runs one stage of the conversion and puts the stage's prefix before the error text. StepFailure
// does not derive from std::exception, so the handler in ConviertePedido catches it by its own
// type.
template <class Step>
void step(std::string_view prefix, Step&& run) {
    try {
        run();
    } catch (const std::exception& e) {
        throw StepFailure{std::string(prefix) + error_text(e)};
    }
}

}  // namespace

QuoteOutcome ConviertePedido(db::Transaction& transaction, std::int64_t cotizacion_id,
                             std::int64_t visita_id, const text::Date& fecha) {
    // A savepoint needs an active transaction to live in.
    if (!transaction.is_active())
        transaction.start();
    std::string estatus;
    std::int64_t lineas = 0;
    {
        db::Statement s(transaction, tables::cotizaciones::kEstatusLineas);
        s.set("ID", cotizacion_id);
        s.open();
        // This refusal and the next two come before the savepoint and before any write, so they
        // have nothing to undo.
        if (!s.fetch())
            return refused(std::string(kNoHayCotizaciones));
        estatus = s.get_text(0).value_or("");
        lineas = s.get_int64(1).value_or(0);
    }
    if (estatus == "C")
        return refused(std::string(kYaCerrada));
    if (lineas == 0)
        return refused(std::string(kCotizacionSinPartidas));
    transaction.savepoint(kConvertir);
    try {
        std::string folio;
        // Taken after the savepoint, so a later failure also takes back the advanced counter: if
        // it went from 41 to 42, it returns to 41 and the next order gets 42.
        step(kErrorConsecutivoPedido, [&] { folio = next_series_folio(transaction, kTipoPedido); });
        // Filled in by the header step and needed by the detail step and the outcome, hence
        // declared outside the lambdas.
        std::int64_t pedido_id = 0;
        step(kErrorEncabezadoPedido, [&] {
            pedido_id = new_docto_id(transaction);
            db::Statement s(transaction, tables::pedidos::kInsertDesdeCotizacion);
            s.set("PEDIDO_ID", pedido_id).set("FECHA", fecha).set("FOLIO", folio);
            s.set("VISITA_ID", visita_id).set("ID", cotizacion_id);
            s.execute();
            // The order starts with the warehouse a new order of the customer would take.
            Statements sql(transaction);
            std::int64_t cliente_id = 0;
            {
                db::Statement& c = sql(tables::cotizaciones::kCliente);
                c.set("ID", cotizacion_id);
                c.open();
                cliente_id = c.fetch() ? c.get_int64(0).value_or(0) : 0;
                c.close();
            }
            // Without a default warehouse the order keeps whatever the insert gave it.
            if (const std::optional<std::int64_t> almacen =
                    almacen_predeterminado(sql, cliente_id)) {
                db::Statement& a = sql(tables::pedidos::kSetAlmacen);
                a.set("V", *almacen).set("ID", pedido_id);
                a.execute();
            }
        });
        step(kErrorDetallePedido, [&] {
            struct Line {
                std::int64_t id, articulo;
                text::Decimal unidades;
            };
            // The lines are read into memory first, so no cursor on the quote's lines is in use
            // while the loop inserts and runs other queries.
            std::vector<Line> lines;
            {
                db::Statement s(transaction, tables::cotizaciones_det::kLineas);
                s.set("ID", cotizacion_id);
                s.open();
                while (s.fetch())
                    lines.push_back({s.get_int64(0).value_or(0), s.get_int64(1).value_or(0),
                                     s.get_decimal(2).value_or(text::Decimal{})});
            }
            Statements sql(transaction);
            db::Statement& copy = sql(tables::pedidos_det::kInsertDesdeCotizacion);
            for (const Line& l : lines) {
                const std::int64_t new_id = new_docto_id(transaction);
                // One statement serves the whole loop, with its three parameters set again for
                // each line. DET names the quote line to copy from.
                copy.set("NEW", new_id).set("PEDIDO_ID", pedido_id).set("DET", l.id);
                copy.execute();
                // Components hang from the new order line, so they follow its insert. A line whose
                // article is not found is still copied, without components.
                const std::optional<Article> article = read_article(sql, l.articulo);
                if (article && article->is_kit())
                    GeneraComponentes(sql, new_id, l.articulo, l.unidades);
            }
        });
        step(kErrorEstatusCerrado, [&] {
            db::Statement s(transaction, tables::cotizaciones::kSetCerrada);
            s.set("ID", cotizacion_id);
            s.execute();
            // A count other than 1 means the quote was not closed as expected. The throw is caught
            // by step, so the whole conversion is undone and no order is left beside an open
            // quote.
            if (s.affected_rows() != 1)
                throw FolioError("La cotización no existe.");
        });
        transaction.release(kConvertir);
        step(kErrorEstatusCerrado, [&] { transaction.commit_retaining(); });
        QuoteOutcome converted;
        converted.done = true;
        converted.pedido_id = pedido_id;
        return converted;
    } catch (const StepFailure& failure) {
        if (transaction.is_active()) {
            try {
                // Going back to the savepoint undoes the conversion but keeps earlier work of the
                // same transaction. The savepoint survives that, so it is released separately.
                transaction.rollback_to(kConvertir);
                transaction.release(kConvertir);
            } catch (const std::exception&) {
                // Already released: the commit failed; the savepoint went with it.
            }
        }
        return refused(failure.message);
    }
}

}  // namespace velmor::client::sales

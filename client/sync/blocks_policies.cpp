// The customer discount policies of a first load, one step per kind: for every local customer
// its largest policy id, then its blocks of policies; and the month's record.
#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "client/sync/block_road.h"
#include "client/sync/pipeline.h"
#include "platform/text/numbers.h"

namespace velmor::sync {
namespace {

using documents::XmlDocument;
using documents::XmlNode;

// What differs between the kinds of policy, so that one routine can serve them all. The members
// are filled by position and share one type, so two swapped entries in kKinds would still compile.
struct Kind {
    // Sent to the server as the kind and matched by DescargarDsctosClientes. The value "A" also
    // selects an integer second key; other kinds bind it as text.
    std::string_view tipo;
    // The catalogue name under which progress is registered; a resumed load is recognised by
    // comparing it with the marker.
    std::string_view code;
    // Table and key are joined into SQL text, since names cannot be bound as parameters; they must
    // come from the constants in kKinds and not from received data.
    std::string_view table;
    std::string_view key;  // second key column
    std::string_view count_failure, largest_failure, block_heading, reset_failure, heading,
        request_failure, detail;
};

const Kind kKinds[] = {
    {"A", "DSCTOS_CLIENTES_ARTS", "KXRUTA_CLI_ARTS", "ARTICULO_ID",
     "Error en políticas de descuento por cliente - artículo: ",
     "Ocurrió un error al buscar id de política de descuento por cliente - artículo.",
     "Políticas de descuento por cliente - artículo: ",
     "Ocurrió un error al inicializar último registro sincronizado del catálogo de políticas de "
     "descuento por cliente - artículo.",
     "Error al sincronizar políticas de descuento por cliente - artículo: \r",
     "Ocurrió un error al solicitar descuentos de clientes por articulos.\rError: ",
     "Error al actualizar descuentos de clientes por artículo."},
    {"L", "DSCTOS_CLIENTES_LIN", "KXRUTA_CLI_LINEA", "LINEA_ARTICULO",
     "Error en políticas de descuento por cliente - líneas de artículo: ",
     "Ocurrió un error al buscar id de política de descuento por cliente - líneas de artículo.",
     "Políticas de descuento por cliente - líneas de artículo: ",
     "Ocurrió un error al inicializar último registro sincronizado del catálogo de políticas de "
     "descuento por cliente - líneas de artículo.",
     "Error al sincronizar políticas de descuento por cliente - líneas de artículo: \r",
     "Ocurrió un error al solicitar descuentos por cliente - líneas artículo.\rError: ",
     "Error al actualizar descuentos por cliente - líneas artículo."},
    {"G", "DSCTOS_CLIENTES_GRU", "KXRUTA_CLI_GRUPO", "GRUPO_LINEA",
     "Error en políticas de descuento por cliente - grupos de línea: ",
     "Ocurrió un error al buscar id de política de descuento por cliente - grupos de línea.",
     "Políticas de descuento por cliente - grupos de línea: ",
     "Ocurrió un error al inicializar último registro sincronizado del catálogo de políticas de "
     "descuento por cliente - grupos de línea.",
     "Error al sincronizar políticas de descuento por cliente - grupos de línea: \r",
     "Ocurrió un error al solicitar descuentos por cliente - grupos de línea.\rError: ",
     "Error al actualizar descuentos por cliente - grupos de línea."},
};

// Policy blocks fetched ahead of the writer, at most.
constexpr std::size_t kPolicyBlocksAhead = 64;

// What the fetching thread hands over: a customer's block of policies, or that it has none.
struct PolicyBlock {
    // Set in each block, also in one without a packet, since the writer needs it to delete old
    // policies and to word a failure.
    std::int32_t cliente = 0;
    bool first = false;  // the customer's first block of this run: its old policies go
    // Empty when the customer has no policies to fetch. Such a block is still sent, because it
    // tells the writer that the customer's old policies must go.
    std::optional<XmlDocument> packet;
    std::int64_t last = 0;  // ID2 of the last row
    std::string failure;    // a request failed: the box's text
    bool probe = false;     // the failure was the largest-id request
    std::string error;      // its step error text
};

// Lists the customers from the given id on, that id included, so a customer interrupted halfway is
// taken up again. The ascending order is what makes resuming work: the marker keeps one customer
// number, and those below it count as done.
std::vector<std::int32_t> local_customers(db::Transaction& tr, std::int64_t from) {
    std::vector<std::int32_t> ids;
    db::Statement st(tr,
                     "SELECT CLIENTE_ID FROM KXRUTA_CLIENTES WHERE CLIENTE_ID >= :D ORDER BY 1");
    st.set("D", from);
    st.open();
    while (st.fetch()) {
        ids.push_back(st.get_int32(0).value_or(0));
    }
    return ids;
}

// The customers that hold policies of the kind now.
std::set<std::int32_t> holders(db::Transaction& tr, std::string_view table) {
    std::set<std::int32_t> ids;
    db::Statement st(tr, "SELECT DISTINCT CLIENTE_ID FROM " + std::string(table));
    st.open();
    while (st.fetch()) {
        ids.insert(st.get_int32(0).value_or(0));
    }
    return ids;
}

// Deletes the rows of these customers, a few dozen at a time: one pass over the table each.
void delete_customers(Writes& sql, std::string_view table, const std::vector<std::int32_t>& ids) {
    // Splits a long list: 120 customers take three statements, of 50, 50 and 20. An empty list
    // runs none.
    constexpr std::size_t kChunk = 50;
    for (std::size_t at = 0; at < ids.size(); at += kChunk) {
        const std::size_t n = std::min(kChunk, ids.size() - at);
        std::string text = "DELETE FROM " + std::string(table) + " WHERE CLIENTE_ID IN (";
        // One placeholder per id, so full chunks share the same text and only a shorter last chunk
        // differs.
        for (std::size_t i = 0; i < n; ++i) {
            text += i == 0 ? "?" : ", ?";
        }
        text += ")";
        db::Statement& st = sql(text);
        for (std::size_t i = 0; i < n; ++i) {
            // Positions count from 0, and the offset at moves the window over the full list.
            st.set(static_cast<unsigned>(i), ids[at + i]);
        }
        sql.run(st);
    }
}

// Runs one statement in a transaction of its own.
void run_alone(db::Transaction& tr, const std::string& sql) {
    // Pending work in the transaction is discarded here, so callers must have committed what they
    // want to keep.
    if (tr.is_active()) {
        tr.rollback();
    }
    tr.start();
    tr.execute(sql);
    tr.commit();
    // Leaves a transaction open again for whatever the caller does next.
    tr.start();
}

// Producer side of the pipeline: for each customer it asks for the largest policy id, then
// requests blocks until that id is reached. It reports failures inside a block and not through
// cx.error, because the writer works on cx at the same time. When push returns false the consumer
// wants no more, and the function ends.
void fetch_policies(StepContext& cx, const Kind& kind, const std::vector<std::int32_t>& customers,
                    std::int32_t resumed, std::int64_t resumed_id,
                    const Pipeline<PolicyBlock>::Push& push) {
    for (const std::int32_t c : customers) {
        PolicyBlock probe;
        probe.cliente = c;
        std::int64_t largest = 0;
        std::string error;
        std::string shown;
        {
            // The probe's own box is shown by the writer, on its thread of prompts.
            struct Hold : Prompt {
                // Refers to shown, so the text of the box is still there after this scope ends.
                std::string& text;
                explicit Hold(std::string& t) : text(t) {}
                void message(const std::string& m) override { text = m; }
                // Nobody can be asked from here, so a question is answered with no.
                bool confirm(const std::string&) override { return false; }
            } hold(shown);
            int count = 0;
            std::string perr;
            // The probe shares the link and the settings but gets its own error, counter and
            // prompt, so it does not write to the cx.error and cx.count that the writer uses
            // meanwhile.
            StepContext inner{cx.link,   cx.transaction, cx.markers, cx.section, cx.road,
                              cx.marker, cx.period_days, cx.answer,  cx.values,  cx.progress,
                              perr,      count,          &hold,      cx.filtro,  {}};
            if (!probe_largest(
                    inner, "BuscarUltPolDesArtCli",
                    {cx.section, std::string(kind.tipo), std::to_string(c)}, "CLIENTE_ID",
                    "Ocurrió un error al solicitar último id de política de descuento "
                    "por cliente.\rError: ",
                    "Error al buscar último id de política de descuento por cliente. \r",
                    "Error al buscar ID de política de descuento por cliente.", largest)) {
                // Both the box text and the step's error travel with the block, and the probe flag
                // tells policies which message to build. No customer after a failure is fetched.
                probe.failure = shown;
                probe.probe = true;
                probe.error = perr;
                push(std::move(probe));
                return;
            }
        }
        // The resumed position belongs to one customer. With a marker at customer 40 and policy
        // 900, customer 40 continues after 900 and customer 41 starts from 0.
        std::int64_t from = c == resumed ? resumed_id : 0;
        // Nothing to fetch: the customer has no policies, or the resumed one had already been read
        // to its end.
        if (largest == 0 || from >= largest) {
            // From 0, the old policies must be deleted; on a resumed customer the stored rows come
            // from the interrupted load and must stay.
            probe.first = from == 0;
            if (!push(std::move(probe))) {
                return;
            }
            continue;
        }
        // Only the first block from 0 asks for deletion. A later block with the flag could make
        // the writer delete rows of the blocks before it.
        bool first = from == 0;
        // Each request starts after the last id received. With a largest id of 250 and blocks
        // ending at 100, 200 and 250, three requests are made.
        while (from < largest) {
            PolicyBlock block;
            block.cliente = c;
            block.first = first;
            first = false;
            try {
                const PostResult r = cx.link.EnviarPost(
                    "GetDesctosClientes",
                    {cx.section, std::string(kind.tipo), std::to_string(from), std::to_string(c)});
                if (!r.ok) {
                    // Thrown so that a refused request and a packet that cannot be read end in the
                    // same handler.
                    throw std::runtime_error(r.error);
                }
                block.packet.emplace(r.text);
                for (XmlNode row : packet_rows(*block.packet)) {
                    // Overwritten by each row, so the last one stays; a packet without rows leaves
                    // 0.
                    block.last = row.GetAttributeInt("ID2");
                }
            } catch (const std::exception& e) {
                block.failure = std::string(kind.request_failure) + e.what();
                push(std::move(block));
                return;
            }
            // A block that does not advance would be requested again without end. It is still
            // pushed before the loop stops, so its first flag reaches the writer.
            const bool stop = block.last <= from;
            from = block.last;
            if (!push(std::move(block))) {
                return;
            }
            if (stop) {
                break;
            }
        }
    }
}

// Loads one kind: asks whether the server has any, reads the local customers and who holds
// policies now, lets fetch_policies run ahead, and writes the blocks in batches. A false return
// comes with the reason in cx.error.
bool policies(StepContext& cx, const Kind& kind) {
    // Whether the server holds any policy of the kind; when it holds none, the kind's table
    // is emptied, as the customers' first block no longer does.
    try {
        // The lambda exists to end the timed scope with the request, so that the handling of the
        // answer is not counted as waiting.
        const PostResult r = [&] {
            const TimedScope waiting(cx.times, &RunTimes::waiting);
            return cx.link.EnviarPost("ExistenDsctoCliArt", {std::string(kind.tipo)});
        }();
        const std::optional<std::int64_t> n =
            r.ok ? std::optional<std::int64_t>(0) : text::parse_int(r.text);
        if (r.status != 200 || !n) {
            cx.error = std::string(kind.count_failure) + r.error;
            return false;
        }
        // With no policies on the server, one delete replaces a probe request for each customer.
        if (*n == 0) {
            const TimedScope writing(cx.times, &RunTimes::writing);
            run_alone(cx.transaction, "DELETE FROM " + std::string(kind.table));
            return true;
        }
    } catch (const std::exception& e) {
        cx.error = std::string(kind.heading) + e.what() + "\r";
        return false;
    }
    // The marker's numbers mean a customer and a policy only when it was left by this same kind;
    // otherwise the load starts from the beginning.
    const bool resuming = cx.marker.catalogo == kind.code;
    const std::int32_t resumed = resuming ? static_cast<std::int32_t>(cx.marker.num_registro) : 0;
    const std::int64_t resumed_id = resuming ? cx.marker.id : 0;
    std::vector<std::int32_t> customers;
    std::set<std::int32_t> held;
    try {
        const TimedScope writing(cx.times, &RunTimes::writing);
        if (cx.transaction.is_active()) {
            cx.transaction.rollback();
        }
        cx.transaction.start();
        // Both lists are read before the pipeline is built, because the fetching side walks
        // customers by reference; the vector must not change while it runs.
        customers = local_customers(cx.transaction, resumed);
        // A snapshot of who has rows before this run. write_batch removes customers from it as it
        // replaces them.
        held = holders(cx.transaction, kind.table);
    } catch (const std::exception& e) {
        cx.error = std::string(kind.heading) + e.what() + "\r";
        return false;
    }

    // Most customers have a few policies or none: the requests go on while a batch commits.
    Pipeline<PolicyBlock> blocks(
        [&cx, &kind, &customers, resumed, resumed_id](const Pipeline<PolicyBlock>::Push& push) {
            fetch_policies(cx, kind, customers, resumed, resumed_id, push);
        },
        kPolicyBlocksAhead);
    StatusLine status(cx.progress);
    Writes sql(cx.transaction);
    // By the natural key: a policy written by a block whose marker was lost is written again,
    // not added a second time.
    const std::string insert = "UPDATE OR INSERT INTO " + std::string(kind.table) +
                               " (CLIENTE_ID, " + std::string(kind.key) +
                               ", DESCUENTO, ES_EXCLUSIVO) VALUES (:C, :K, :D, :E) MATCHING "
                               "(CLIENTE_ID, " +
                               std::string(kind.key) + ")";
    // Several customers' blocks go into one transaction: first their old policies go, then
    // their new ones are written; the marker follows the commit.
    std::vector<PolicyBlock> batch;
    // Rows waiting in the batch, counted from the packets and not from what gets written.
    int batch_rows = 0;
    // Restarted after each commit, so it measures how long the current batch has been open.
    auto started = std::chrono::steady_clock::now();
    int k = 0;
    // Writes the collected blocks in one transaction and then registers how far it got. Gives true
    // for an empty batch, and false with cx.error set when writing or registering fails.
    auto write_batch = [&]() {
        if (batch.empty()) {
            return true;
        }
        const TimedScope writing(cx.times, &RunTimes::writing);
        // Position for the marker, taken from the last block with a packet. Both stay 0 if the
        // batch held only customers without policies, and then no marker is registered.
        std::int32_t customer = 0;
        std::int64_t last = 0;
        try {
            std::vector<std::int32_t> replaced;
            for (const PolicyBlock& b : batch) {
                // erase succeeds once per customer, and only if it had rows at the start, so
                // customers new to the table cost no delete.
                if (b.first && held.erase(b.cliente) > 0) {
                    replaced.push_back(b.cliente);
                }
            }
            // Must come before the inserts below: the delete goes by customer and would take the
            // new rows as well.
            delete_customers(sql, kind.table, replaced);
            for (const PolicyBlock& b : batch) {
                // A block without a packet has done its work in the deletion above.
                if (!b.packet) {
                    continue;
                }
                for (XmlNode r : packet_rows(*b.packet)) {
                    const std::string id = r.GetAttribute("ID");
                    // Rows without an id are shown in the progress too, though they are neither
                    // stored nor counted in cx.count.
                    status.show(++k, id);
                    if (id.empty()) {
                        continue;
                    }
                    db::Statement& in = sql(insert);
                    in.set("C", r.GetAttributeInt("CLIENTE_ID"));
                    // ARTICULO_ID is bound as an integer; the line and group keys are text.
                    if (kind.tipo == "A") {
                        in.set("K", documents::read_int(id));
                    } else {
                        in.set("K", id);
                    }
                    set_decimal(in, "D", r, "DESCUENTO");
                    in.set("E", r.GetAttribute("ES_EXCLUSIVO"));
                    sql.run(in);
                    ++cx.count;
                }
                // Advances by whole blocks, so a resumed load starts at the edge of a block.
                customer = b.cliente;
                last = b.last;
            }
            // Commits the deletions together with the new rows, so a customer is not left
            // committed with its old policies gone and this batch's new ones missing.
            cx.transaction.commit();
            cx.transaction.start();
        } catch (const std::exception& e) {
            cx.error = "Error al sincronizar clientes: \r" + std::string(kind.detail) + "\r" +
                       failure_lines(e.what());
            return false;
        }
        batch.clear();
        batch_rows = 0;
        started = std::chrono::steady_clock::now();
        std::string error;
        // Registering before the commit could leave a marker ahead of the data, and a resumed load
        // would then skip policies that were never stored.
        if (customer > 0 &&
            !cx.markers.Registrar(Road::Blocks, kind.code, cx.section, last, customer, error)) {
            cx.error = "Error al registrar último registro sincronizado.\r" + error;
            return false;
        }
        return true;
    };
    auto next = [&] {
        // The time spent here is the writer waiting for the server, kept apart from the writing
        // time.
        const TimedScope waiting(cx.times, &RunTimes::waiting);
        return blocks.next();
    };
    // Ends when the pipeline has no more blocks. Leaving early on a failure drops the blocks
    // collected since the last commit; the marker still points to that commit, so a resumed load
    // asks for them again.
    while (std::optional<PolicyBlock> block = next()) {
        // One message tells the failure: the driver's, with the request's text in it.
        if (!block->failure.empty() || !block->error.empty()) {
            cx.error = block->probe
                           ? std::string(kind.largest_failure) + "\r" +
                                 (block->failure.empty() ? "" : block->failure + "\r") +
                                 block->error
                           : std::string(kind.block_heading) + std::to_string(block->cliente) +
                                 ", política: " + std::to_string(cx.count) + "\r" + block->failure;
            return false;
        }
        // Blocks without a packet add no rows, so a run of them is written when the time limit is
        // reached.
        if (block->packet) {
            batch_rows += static_cast<int>(packet_rows(*block->packet).GetCount());
        }
        batch.push_back(std::move(*block));
        // Commits at 500 rows or once more than 250 ms have passed, whichever comes first. The
        // test runs when a block arrives and blocks are not split, so 480 waiting rows and a block
        // of 100 are written as 580.
        if (batch_rows >= 500 ||
            std::chrono::steady_clock::now() - started > std::chrono::milliseconds(250)) {
            if (!write_batch()) {
                return false;
            }
        }
    }
    // Writes the remainder that reached neither limit.
    if (!write_batch()) {
        return false;
    }
    // Policies of customers the route no longer has go too.
    try {
        // The loop above visits customers found in KXRUTA_CLIENTES, so rows of customers deleted
        // from it are not reached there.
        const TimedScope writing(cx.times, &RunTimes::writing);
        run_alone(cx.transaction, "DELETE FROM " + std::string(kind.table) +
                                      " P WHERE NOT EXISTS (SELECT 1 FROM KXRUTA_CLIENTES C "
                                      "WHERE C.CLIENTE_ID = P.CLIENTE_ID)");
    } catch (const std::exception& e) {
        cx.error = std::string(kind.heading) + e.what() + "\r";
        return false;
    }
    return true;
}

}  // namespace

// Looks the kind up by its letter and runs it; a letter that is not in kKinds returns false
// without any request.
bool DescargarDsctosClientes(StepContext& cx, std::string_view tipo) {
    for (const Kind& kind : kKinds) {
        if (kind.tipo == tipo) {
            return policies(cx, kind);
        }
    }
    return false;
}

// Acts once per month of the operation date, and only on a load by blocks with filter "T". Mode
// "U" zeroes the discounts of all articles; mode "I" records the month. Once the month is recorded
// both modes do nothing, so "U" has to be called before "I".
bool ControlarSincronizacionMes(StepContext& cx, std::string_view modo) {
    const TimedScope writing(cx.times, &RunTimes::writing);
    try {
        // Commits what is pending, where run_alone would roll it back, so earlier work of the
        // caller is kept.
        if (cx.transaction.is_active()) {
            cx.transaction.commit();
        }
        cx.transaction.start();
        // The month comes from the operation date, not from the clock of the machine.
        const text::Date date = cx.values.FechaOperacion.date;
        std::int32_t key = 0;
        {
            // The statement lives in a block of its own, so it is gone before the changes and the
            // commit below.
            db::Statement st(cx.transaction,
                             "SELECT SINCRONIZACION_MES_ID FROM KXRUTA_SINCRONIZACIONES_MES "
                             "WHERE MES = :MES AND ANIO = :ANIO");
            st.set("MES", date.month);
            st.set("ANIO", date.year);
            st.open();
            // No row, or an id that is NULL, leaves key at 0, which stands for a month not yet
            // recorded.
            if (st.fetch()) {
                key = st.get_int32(0).value_or(0);
            }
        }
        if (key == 0 && cx.road == Road::Blocks && cx.filtro == "T") {
            if (modo == "I") {
                // The new id comes from the database's own generator procedure, and a NULL result
                // counts as 0.
                db::Statement gen(cx.transaction, "EXECUTE PROCEDURE KXRUTA_GEN_DOCTO_ID");
                gen.execute();
                const std::int32_t id = gen.get_int32(0).value_or(0);
                db::Statement in(cx.transaction,
                                 "INSERT INTO KXRUTA_SINCRONIZACIONES_MES (SINCRONIZACION_MES_ID, "
                                 "MES, ANIO) VALUES (:ID, :MES, :ANIO)");
                in.set("ID", id);
                in.set("MES", date.month);
                in.set("ANIO", date.year);
                in.execute();
            } else if (modo == "U") {
                // Has no WHERE, so articles that the coming load does not deliver lose last
                // month's discounts as well.
                cx.transaction.execute(
                    "UPDATE KXRUTA_ARTICULOS SET DESCUENTO_PROMO = 0, DESCUENTO_VOL_1 = 0, "
                    "DESCUENTO_VOL_2 = 0, DESCUENTO_VOL_3 = 0, UNIDADES_VOL_1 = 0, UNIDADES_VOL_2 "
                    "= 0, UNIDADES_VOL_3 = 0, DESCUENTO_MAXIMO = 0, DSCTO_VOL_ES_EXCLUSIVO = 'N', "
                    "DSCTO_PRO_ES_EXCLUSIVO = 'N'");
            }
        }
        // Runs on each successful path, also when nothing was changed, and leaves a fresh
        // transaction open for the caller.
        cx.transaction.commit();
        cx.transaction.start();
        return true;
    } catch (const std::exception& e) {
        // The bare text is kept; the article step puts its own prefix before it.
        cx.error = e.what();
        return false;
    }
}

}  // namespace velmor::sync

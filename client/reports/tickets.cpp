/*
 * Turns the id of an order, quote, collection or settlement into a Ticket, prints tickets and
 * exports settlement rows to a spreadsheet. Orders and quotes carry just an id for the template's
 * own queries, while collections and settlements are read here through the caller's transaction,
 * because their rows may not be committed yet. The printing and the writing go through the
 * background helpers, and failures come back as a notice in the ReportOutcome. No box is shown
 * until the caller passes that outcome to show_outcome.
 */
#include "client/reports/tickets.h"

#include <exception>
#include <utility>

#include "client/reports/settlement_statements.h"
#include "platform/db/db.h"
#include "platform/report/background.h"
#include "platform/report/print_job.h"
#include "platform/report/printers.h"
#include "platform/report/xlsx.h"
#include "platform/text/ascii.h"
#include "platform/ui/messages.h"

namespace velmor::client {

namespace {

report::DataSet read(db::Transaction& transaction, std::string_view sql, std::string_view param,
                     std::int64_t id) {
    db::Statement statement(transaction, sql);
    statement.set(param, id);
    statement.open();
    // The rows are taken into the DataSet before the statement closes, because the ticket outlives
    // it.
    report::DataSet set = report::read_rows(statement);
    statement.close();
    return set;
}

// Not done, with an information box.
ReportOutcome told(std::string text) {
    ReportOutcome outcome;
    outcome.notice = ui::Notice{ui::MessageKind::Information, std::move(text)};
    return outcome;
}

ReportOutcome not_printed(const std::string& plantilla, const std::exception& e) {
    return told("No se pudo imprimir el reporte " + plantilla + ".\r" + e.what());
}

}  // namespace

Ticket ticket_pedido(std::int64_t pedido_id) {
    return Ticket{std::string(kTicketPedido), {{"PEDIDO_ID", pedido_id}}, {}};
}

Ticket ticket_cotizacion(std::int64_t cotizacion_id) {
    return Ticket{std::string(kTicketCotizacion), {{"PEDIDO_ID", cotizacion_id}}, {}};
}

report::DataSet collection_view(db::Transaction& transaction, std::int64_t cobro_id) {
    return read(transaction, kCollectionViewSql, "COBRO_ID", cobro_id);
}

report::DataSet liquidacion_rows(db::Transaction& transaction, std::int64_t proceso_id) {
    return read(transaction, kSettlementRowsSql, "PROCESO_ID", proceso_id);
}

Ticket ticket_cobro(db::Transaction& transaction, std::int64_t cobro_id) {
    return Ticket{
        std::string(kTicketCobro), {}, {{"dbEncTicket", collection_view(transaction, cobro_id)}}};
}

Ticket ticket_liquidacion(db::Transaction& transaction, std::int64_t proceso_id) {
    Ticket ticket{std::string(kLiquidacionCobranza), {}, {}};
    // The listing takes every row of the process, but the two summaries below skip rows whose
    // COBRO_ID is 0, so it can hold more rows than NUMERO counts.
    ticket.datasets["dbLiquidacion"] = liquidacion_rows(transaction, proceso_id);
    ticket.datasets["dbLiquidacionTot"] =
        read(transaction, kSettlementPerFormSql, "PROCESO_ID", proceso_id);
    ticket.datasets["dbFormasCobro"] =
        read(transaction, kSettlementTotalSql, "PROCESO_ID", proceso_id);
    return ticket;
}

ReportOutcome ImprimeTicket(const Ticket& ticket, db::Attachment& database,
                            const std::filesystem::path& reports_dir) {
    try {
        report::PrintRequest request;
        request.printer_key = report::kClientPrinterKey;
        request.name = ticket.plantilla;
        request.reports_dir = reports_dir;
        request.input.database = &database;
        request.input.variables = ticket.variables;
        request.input.datasets = ticket.datasets;
        // The lambda borrows request, which itself points to database; both must live until
        // compute returns with the result.
        const report::PrintResult result = background::compute(
            {"Imprimiendo...", nullptr},
            [&request](background::Progress&) { return report::print_template(request); });
        // Expected failures, such as a missing printer, arrive as a result and not as an
        // exception, so both paths need handling.
        if (!result.printed())
            return told(report::print_notice(result, ticket.plantilla));
        ReportOutcome printed;
        printed.done = true;
        return printed;
    } catch (const std::exception& e) {
        return not_printed(ticket.plantilla, e);
    }
}

ReportOutcome imprime_liquidacion(db::Transaction& transaction, std::int64_t proceso_id,
                                  db::Attachment& database,
                                  const std::filesystem::path& reports_dir) {
    Ticket ticket;
    // These reads happen before ImprimeTicket and its own try block, so their errors are turned
    // into a notice here.
    try {
        ticket = ticket_liquidacion(transaction, proceso_id);
    } catch (const std::exception& e) {
        return not_printed(std::string(kLiquidacionCobranza), e);
    }
    if (ticket.datasets["dbLiquidacion"].rows.empty())
        return told(std::string(kNoInvoicesText));
    return ImprimeTicket(ticket, database, reports_dir);
}

ReportOutcome exporta_liquidacion(const report::DataSet& rows, std::filesystem::path file) {
    if (!text::ascii_iequal(file.extension().string(), ".xlsx")) {
        // Appended, not replaced: "corte.v2" becomes "corte.v2.xlsx", and "corte.XLSX" stays as it
        // is.
        file += ".xlsx";
    }
    try {
        background::run({"Exportando a Excel...", nullptr},
                        [&](background::Progress&) { report::write_xlsx(rows, file); });
    } catch (const std::exception& e) {
        return told(e.what());
    }
    ReportOutcome saved = told(std::string(kFileSavedText));
    saved.done = true;
    // Moved only now, since the writing lambda uses file by reference.
    saved.file = std::move(file);
    return saved;
}

bool show_outcome(const ReportOutcome& outcome) {
    if (outcome.notice)
        ui::show(*outcome.notice);
    // Answers done and not the absence of a notice, because a finished export has both.
    return outcome.done;
}

}  // namespace velmor::client

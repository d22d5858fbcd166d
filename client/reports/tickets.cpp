#include "client/reports/tickets.h"

#include <exception>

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

constexpr std::string_view kCollectionViewSql =
    "SELECT A.*, F.NOMBRE AS FORMA_COBRO, C.*, C.NOMBRE AS CLIENTE, C.ESTATUS AS ESTATUS1, "
    "COALESCE(C.SALDO_POR_VENCER, 0) + COALESCE(C.SALDO_VENCIDO, 0) AS SALDO "
    "FROM KXRUTA_COBROS A "
    "LEFT JOIN KXRUTA_FORMAS_COBRO F ON F.FORMA_COBRO_ID = A.FORMA_COBRO_ID "
    "JOIN KXRUTA_CLIENTES C ON C.CLIENTE_ID = A.CLIENTE_ID "
    "WHERE A.COBRO_ID = :COBRO_ID";

report::DataSet read(db::Transaction& transaction, std::string_view sql, std::string_view param,
                     std::int64_t id) {
    db::Statement statement(transaction, sql);
    statement.set(param, id);
    statement.open();
    report::DataSet set = report::read_rows(statement);
    statement.close();
    return set;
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
    ticket.datasets["dbLiquidacion"] = liquidacion_rows(transaction, proceso_id);
    ticket.datasets["dbLiquidacionTot"] =
        read(transaction, kSettlementPerFormSql, "PROCESO_ID", proceso_id);
    ticket.datasets["dbFormasCobro"] =
        read(transaction, kSettlementTotalSql, "PROCESO_ID", proceso_id);
    return ticket;
}

bool ImprimeTicket(const Ticket& ticket, db::Attachment& database,
                   const std::filesystem::path& reports_dir) {
    try {
        report::PrintRequest request;
        request.printer_key = report::kClientPrinterKey;
        request.name = ticket.plantilla;
        request.reports_dir = reports_dir;
        request.input.database = &database;
        request.input.variables = ticket.variables;
        request.input.datasets = ticket.datasets;
        const report::PrintResult result = background::compute(
            {"Imprimiendo...", nullptr},
            [&request](background::Progress&) { return report::print_template(request); });
        if (!result.printed()) {
            ui::information(report::print_notice(result, ticket.plantilla));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        ui::information(std::string("No se pudo imprimir el reporte ") + ticket.plantilla + ".\r" +
                        e.what());
        return false;
    }
}

bool ImprimeLiquidacion(db::Transaction& transaction, std::int64_t proceso_id,
                        db::Attachment& database, const std::filesystem::path& reports_dir) {
    Ticket ticket;
    try {
        ticket = ticket_liquidacion(transaction, proceso_id);
    } catch (const std::exception& e) {
        ui::information(std::string("No se pudo imprimir el reporte ") +
                        std::string(kLiquidacionCobranza) + ".\r" + e.what());
        return false;
    }
    if (ticket.datasets["dbLiquidacion"].rows.empty()) {
        ui::information(kNoInvoicesText);
        return false;
    }
    return ImprimeTicket(ticket, database, reports_dir);
}

bool ExportaLiquidacion(const report::DataSet& rows, std::filesystem::path file,
                        const std::function<void(const std::filesystem::path&)>& open) {
    if (!text::ascii_iequal(file.extension().string(), ".xlsx")) {
        file += ".xlsx";
    }
    try {
        background::run({"Exportando a Excel...", nullptr},
                        [&](background::Progress&) { report::write_xlsx(rows, file); });
    } catch (const std::exception& e) {
        ui::information(e.what());
        return false;
    }
    ui::information(kFileSavedText);
    if (open) {
        open(file);
    }
    return true;
}

}  // namespace velmor::client

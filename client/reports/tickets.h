#pragma once
// The client's printed documents: the tickets of orders, quotes and collections and the
// collection settlement, printed on the client's printer with no dialog (ImprimeTicket), and the
// settlement's spreadsheet export. The print and the export answer their notice; the window shows
// it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/report/value.h"
#include "platform/ui/notice.h"

namespace velmor::db {
class Attachment;
class Transaction;
}  // namespace velmor::db

namespace velmor::client {

inline constexpr std::string_view kTicketPedido = "TicketPedido";
inline constexpr std::string_view kTicketCotizacion = "TicketCotizacion";
inline constexpr std::string_view kTicketCobro = "TicketCobro";
inline constexpr std::string_view kLiquidacionCobranza = "LiquidacionCobranzaC";

inline constexpr std::string_view kNoInvoicesText =
    "No existen facturas a visualizar con estas características.";
inline constexpr std::string_view kFileSavedText = "El archivo se genero correctamente.";
// The save dialog's filter of the settlement export.
inline constexpr std::string_view kExcelFilter = "Archivos de Excel 2007 (*.xlsx)";

// A template and what it is handed.
struct Ticket {
    std::string plantilla;
    report::Variables variables;
    report::DataSets datasets;
};

// The order's ticket: variable PEDIDO_ID.
Ticket ticket_pedido(std::int64_t pedido_id);
// The quote's ticket: its COTIZACION_ID in the variable PEDIDO_ID.
Ticket ticket_cotizacion(std::int64_t cotizacion_id);
// The collection's ticket: dataset dbEncTicket, the collection view read in the caller's
// transaction (the collection is printed before the visit commits it).
Ticket ticket_cobro(db::Transaction& transaction, std::int64_t cobro_id);
// The settlement of process proceso_id: datasets dbLiquidacion (its rows), dbLiquidacionTot
// (count as NUMERO and sum of IMPORTE_PAGO per FORMA_COBRO) and dbFormasCobro (the same over
// every row), read in the caller's transaction (the rows are never committed).
Ticket ticket_liquidacion(db::Transaction& transaction, std::int64_t proceso_id);

// The collection view: the collection, its payment form's name as FORMA_COBRO, the customer
// (its name also as CLIENTE, its status as ESTATUS1) and SALDO.
report::DataSet collection_view(db::Transaction& transaction, std::int64_t cobro_id);
// Every column of the settlement rows of proceso_id, in the order they were inserted.
report::DataSet liquidacion_rows(db::Transaction& transaction, std::int64_t proceso_id);

// What a print or an export answers: done, and the information box to show (the failure's, or
// the export's kFileSavedText), with the file an export wrote.
struct [[nodiscard]] ReportOutcome {
    bool done = false;
    std::optional<ui::Notice> notice;
    std::filesystem::path file;
};

// Prints the ticket on the client's printer (key store "Impresora", letter case aside), one copy,
// no dialog; the template is "Reportes"/<plantilla> beside the program (reports_dir when given)
// and its queries run on database, read-only. Never throws: a missing printer value, a printer
// that is not installed, a missing template or a failed build answers not done with its notice.
// The document saved before the call stays saved.
ReportOutcome ImprimeTicket(const Ticket& ticket, db::Attachment& database,
                            const std::filesystem::path& reports_dir = {});

// "Imprimir" of the settlement: an empty listing answers kNoInvoicesText and prints nothing.
ReportOutcome imprime_liquidacion(db::Transaction& transaction, std::int64_t proceso_id,
                                  db::Attachment& database,
                                  const std::filesystem::path& reports_dir = {});

// "Exportar a Excel": writes the listing's rows (as shown) to file (".xlsx" added when missing)
// and answers kFileSavedText with the file written, for the window to open after the box; a file
// that cannot be written answers not done with the failure.
ReportOutcome exporta_liquidacion(const report::DataSet& rows, std::filesystem::path file);

// Shows the outcome's notice, if any; answers done.
bool show_outcome(const ReportOutcome& outcome);

}  // namespace velmor::client

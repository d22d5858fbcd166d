// Visit upload: one KXRUTA_VISITAS row per visit, a re-sent visit stored once.
#include "messages/documents/visitas.h"
#include "server/call.h"
#include "server/methods_uploads.h"
#include "server/methods_uploads_common.h"

namespace velmor::server {

namespace {

constexpr std::string_view kCustomerSql =
    "SELECT CLIENTE_ID FROM CLIENTES WHERE NOMBRE = :NOMBRE_CLIENTE";
// The five compared columns are what makes two visits the same. Totals, reasons and remarks are
// left out, so a visit sent again with other totals counts as stored and the first row keeps its
// values.
constexpr std::string_view kStoredSql =
    "SELECT VISITA_ID FROM KXRUTA_VISITAS WHERE AGENTE_ID = :AGENTE_ID AND "
    "CLIENTE_ID = :CLIENTE_ID AND FECHA = :FECHA AND HORA_INICIO = :HORA_INICIO AND "
    "HORA_FIN = :HORA_FIN";
constexpr std::string_view kInsertSql =
    "INSERT INTO KXRUTA_VISITAS (VISITA_ID, FECHA, AGENTE_ID, CLIENTE_ID, TOTAL_COBROS, "
    "TOTAL_PEDIDOS, MOTIVO_VISITA_INEFECTIVA_COB, MOTIVO_VISITA_INEFECTIVA_PED, HORA_INICIO, "
    "HORA_FIN, OBSERVACIONES) VALUES (:VISITA_ID, :FECHA, :AGENTE_ID, :CLIENTE_ID, "
    ":TOTAL_COBROS, :TOTAL_PEDIDOS, :MOTIVO_COB, :MOTIVO_PED, :HORA_INICIO, :HORA_FIN, "
    ":OBSERVACIONES)";

// The agent is resolved before the XML is read, so an unknown agent throws before a visit is
// looked at. The statements are prepared once outside the loop and get fresh values for each
// visit.
void store_visits(Call& call) {
    db::Transaction& tr = call.transaction();
    const std::string& clave = call.text("ClaveAgente");
    const auto agente_id = uploads::lock_agent(call, clave);
    if (!agente_id || *agente_id == 0) {
        throw std::runtime_error(uploads::unknown_agent_message(clave));
    }
    documents::XmlDocument doc = uploads::upload_document(call.take_text("VisitasXML"));
    const auto visitas = documents::GetVisitas(doc);
    db::Statement customer = db::Statement::kept(tr, kCustomerSql);
    db::Statement stored = db::Statement::kept(tr, kStoredSql);
    db::Statement insert = db::Statement::kept(tr, kInsertSql);
    // The lookup and the insert run in one transaction, so the lookup also sees rows added earlier
    // in this loop: two equal visits in one upload give one row.
    for (const auto v : visitas) {
        const text::Date fecha = uploads::read_date(v.Get_Fecha());
        customer.set("NOMBRE_CLIENTE", v.Get_Cliente());
        const std::int32_t cliente_id = uploads::first_int(customer);
        const auto total_cobros = uploads::read_amount(v.Get_TotalCobros());
        const auto total_pedidos = uploads::read_amount(v.Get_TotalPedidos());
        const text::Time inicio = uploads::read_time(v.Get_HoraInicio());
        const text::Time fin = uploads::read_time(v.Get_HoraFin());
        stored.set("AGENTE_ID", *agente_id)
            .set("CLIENTE_ID", cliente_id)
            .set("FECHA", fecha)
            .set("HORA_INICIO", inicio)
            .set("HORA_FIN", fin);
        // Zero means that no row matched. Skipping here, ahead of gen_docto_id, means that no id
        // is drawn for a visit already stored.
        if (uploads::first_int(stored) != 0) {
            continue;
        }
        insert.set("VISITA_ID", uploads::gen_docto_id(tr))
            .set("FECHA", fecha)
            .set("AGENTE_ID", *agente_id)
            .set("CLIENTE_ID", cliente_id)
            .set("TOTAL_COBROS", total_cobros)
            .set("TOTAL_PEDIDOS", total_pedidos)
            .set("MOTIVO_COB", v.Get_MotivoVisitaInefectivaCob())
            .set("MOTIVO_PED", v.Get_MotivoVisitaInefectivaPed())
            .set("HORA_INICIO", inicio)
            .set("HORA_FIN", fin)
            .set("OBSERVACIONES", v.Get_Observaciones());
        insert.execute();
    }
}

}  // namespace

// The reply is reached only when store_visits has gone through the whole list; an exception from
// it leaves this method before either call.
void Visitas(Call& call) {
    store_visits(call);
    call.set_text("Error", "");
    call.reply("1");
}

}  // namespace velmor::server

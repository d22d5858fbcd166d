// Visits: one request per visit not yet accepted; each status committed on its own.
#include "client/sync/uploads.h"
#include "client/sync/uploads_common.h"
#include "messages/documents/visitas.h"

namespace velmor::sync {
namespace {

using detail::int_of;
using detail::text_of;

// Earlier days' visits that never went through are sent too; a NULL status counts as unsent.
constexpr std::string_view kSelectVisits =
    "SELECT A.*, B.NOMBRE, C.MOTIVO MOTIVO_COBRO, D.MOTIVO MOTIVO_PEDIDO "
    "FROM KXRUTA_VISITAS A "
    "INNER JOIN KXRUTA_CLIENTES B ON (A.CLIENTE_ID = B.CLIENTE_ID) "
    "LEFT JOIN KXRUTA_MOTIVOS_INEFECTIVAS C ON (A.MOTIVO_INEFECTIVA_ID = C.MOTIVO_INEFECTIVA_ID) "
    "LEFT JOIN KXRUTA_MOTIVOS_INEFECTIVAS D ON (A.MOTIVO_INEFECTIVA2_ID = D.MOTIVO_INEFECTIVA_ID) "
    "WHERE A.FECHA <= :FECHA AND COALESCE(A.SINCRONIZADO, 'N') <> 'S' "
    "ORDER BY A.FECHA, A.HORA_INICIO";
// Keeps the same inner join and filter as kSelectVisits, so the count matches what read_visits
// would send. A visit whose customer row is absent is neither counted nor sent. The two reason
// joins are left out because a LEFT JOIN drops no visit.
constexpr std::string_view kCountVisits =
    "SELECT COUNT(*) FROM KXRUTA_VISITAS A "
    "INNER JOIN KXRUTA_CLIENTES B ON (A.CLIENTE_ID = B.CLIENTE_ID) "
    "WHERE A.FECHA <= :FECHA AND COALESCE(A.SINCRONIZADO, 'N') <> 'S'";
constexpr std::string_view kSetStatus =
    "UPDATE KXRUTA_VISITAS SET SINCRONIZADO = :SINCRONIZADO WHERE ( VISITA_ID = :VISITA_ID )";

// Rows are copied into these records first, so no cursor is open while the sending loop restarts
// and commits the transaction.
struct Visit {
    std::int32_t id = 0;
    std::string document;  // one Visita, without its VisitaId
    // Tail of a sentence for the user, such as "a NOMBRE del FECHA a las HH:MM:SS"; the caller
    // puts "Visita " before it.
    std::string label;
};

// A NULL time gives empty text, so a visit without an end time is not sent as if it had ended at
// midnight.
std::string time_of(const db::Statement& st, std::string_view alias) {
    const auto t = st.get_time(alias);
    return t ? text::format_hhmmss(*t) : std::string();
}

std::vector<Visit> read_visits(UploadContext& cx) {
    std::vector<Visit> visits;
    db::Statement st(cx.transaction, kSelectVisits);
    st.set("FECHA", cx.fecha);
    st.open();
    while (st.fetch()) {
        // A new document for each row keeps one visit per request, which lets the server accept or
        // refuse each on its own.
        documents::XmlDocument doc = documents::XmlDocument::with_root("Visitas");
        const auto v = documents::GetVisitas(doc).Add();
        v.Set_Fecha(detail::date_of(st, "FECHA"));
        v.Set_Agente("");
        v.Set_Cliente(text_of(st, "NOMBRE"));
        v.Set_TotalCobros(text_of(st, "COBROS_TOTAL"));
        v.Set_TotalPedidos(text_of(st, "PEDIDOS_TOTAL"));
        v.Set_MotivoVisitaInefectivaCob(text_of(st, "MOTIVO_COBRO"));
        v.Set_MotivoVisitaInefectivaPed(text_of(st, "MOTIVO_PEDIDO"));
        v.Set_HoraInicio(time_of(st, "HORA_INICIO"));
        v.Set_HoraFin(time_of(st, "HORA_FIN"));
        v.Set_Observaciones(text_of(st, "OBSERVACIONES"));
        v.Set_Latitud("");
        v.Set_Longitud("");
        v.Set_Altura("");
        // The id travels beside the document because the document lacks it, and the status update
        // needs it to find the row.
        visits.push_back({int_of(st, "VISITA_ID"), doc.GetXML(),
                          "a " + text_of(st, "NOMBRE") + " del " + detail::date_of(st, "FECHA") +
                              " a las " + time_of(st, "HORA_INICIO")});
    }
    return visits;
}

}  // namespace

void SincronizarVisitas(UploadContext& cx) {
    db::Transaction& tr = cx.transaction;
    // Reset before reading, so a failed read leaves zero and not the count of an earlier run.
    cx.counters.visitas = 0;
    detail::restart(tr);
    std::vector<Visit> visits;
    try {
        // Only the reading is guarded: its error is reported and ends the visits step, while an
        // exception from the sending loop goes up to the caller.
        visits = read_visits(cx);
    } catch (const std::exception& e) {
        detail::restart(tr);
        detail::report_unread(
            cx, "Visitas", "Ocurrió un error al momento de sincronizar las visitas.\rError: ", e);
        return;
    }
    int refused = 0;
    for (const Visit& visit : visits) {
        detail::restart(tr);
        // A failed connection here ends the documents action.
        const HttpReply reply =
            cx.link.send("Visitas", {CodificarBase64(visit.document), cx.clave}, Delivery::Once);
        // A number of 1 or more means accepted; zero or a negative number is a refusal.
        const bool accepted = detail::reply_number(reply) >= 1;
        db::Statement st(tr, kSetStatus);
        // "N" keeps a refused visit inside the filter of kSelectVisits, so the next run sends it
        // again; "S" takes it out.
        st.set("SINCRONIZADO", std::string(accepted ? "S" : "N")).set("VISITA_ID", visit.id);
        st.execute();
        // Committed before the next send, so a connection that fails at the third visit leaves the
        // first two statuses stored.
        detail::commit(tr);
        if (accepted) {
            ++cx.counters.visitas;
        } else {
            ++refused;
            std::string why = detail::refusal_text(judge_reply(reply, cx.link.last_url()));
            // The report needs some reason, so a refusal that yields no text gets a general one.
            if (why.empty()) {
                why = "El servidor no la aceptó.";
            }
            detail::report(
                cx,
                "Visita " + visit.label + ": rechazada por el servidor. " + detail::one_line(why),
                "Ocurrió un error al momento de sincronizar la visita " + visit.label +
                    ".\rError: " + why);
        }
    }
    // One prompt closes the run with the total, after each refusal has been reported by itself.
    if (refused > 0) {
        cx.prompt.message(std::to_string(refused) + " visitas no se sincronizaron.");
    }
}

int VisitasPendientes(UploadContext& cx) {
    db::Statement st(cx.transaction, kCountVisits);
    st.set("FECHA", cx.fecha);
    st.open();
    return st.fetch() ? static_cast<int>(st.get_int64(0).value_or(0)) : 0;
}

}  // namespace velmor::sync

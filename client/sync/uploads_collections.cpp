// Collections: one Cobros document, then one verification per collection of the server's answer.
#include "client/sync/uploads.h"
#include "client/sync/uploads_common.h"
#include "messages/documents/cobros.h"

namespace velmor::sync {
namespace {

using detail::decimal_of;
using detail::int_of;
using detail::text_of;
using detail::trimmed;
using text::Decimal;

constexpr std::string_view kSelectCollections =
    "SELECT A.COBRO_ID, A.FECHA, A.APLICACION, A.FOLIO, A.CLIENTE_ID, A.IMPORTE, "
    "A.FORMA_COBRO_ID, A.DESCRIPCION, A.ANTICIPO, A.ESTATUS, A.VISITA_ID, A.FOLIO_FACTURA, "
    "A.REFERENCIA, A.BANCO, A.NO_CHEQUE FROM KXRUTA_COBROS A "
    "WHERE A.FECHA = :FECHA OR (A.FECHA < :FECHA AND COALESCE(A.ESTATUS, 'N') NOT IN ('C', 'D'))";
constexpr std::string_view kSetStatus =
    "UPDATE KXRUTA_COBROS SET ESTATUS = :ESTATUS WHERE (COBRO_ID = :COBRO_ID)";

constexpr std::string_view kFailure =
    "Ocurrió un error al momento de sincronizar los cobros.\rError: ";

int build_document(UploadContext& cx, documents::XmlDocument& doc) {
    const auto cobros = documents::GetCobros(doc);
    db::Statement st(cx.transaction, kSelectCollections);
    st.set("FECHA", cx.fecha);
    st.open();
    int rows = 0;
    while (st.fetch()) {
        const auto c = cobros.Add();
        c.Set_Cobro_id(int_of(st, "COBRO_ID"));
        c.Set_Fecha(trimmed(detail::date_of(st, "FECHA")));
        c.Set_Aplicacion(detail::date_of(st, "APLICACION"));
        c.Set_Folio(text_of(st, "FOLIO"));
        c.Set_Cliente_id(int_of(st, "CLIENTE_ID"));
        c.Set_Importe(decimal_of(st, "IMPORTE").format(6));
        c.Set_Forma_cobro_id(int_of(st, "FORMA_COBRO_ID"));
        c.Set_Descripcion(trimmed(text_of(st, "DESCRIPCION")));
        c.Set_Anticipo(shortest_text(decimal_of(st, "ANTICIPO")));
        c.Set_Estatus(text_of(st, "ESTATUS"));
        c.Set_Visita_id(int_of(st, "VISITA_ID"));
        c.Set_Folio_factura(text_of(st, "FOLIO_FACTURA"));
        c.Set_Referencia(trimmed(text_of(st, "REFERENCIA")));
        c.Set_Banco(trimmed(text_of(st, "BANCO")));
        c.Set_No_cheque(text_of(st, "NO_CHEQUE"));
        ++rows;
    }
    return rows;
}

}  // namespace

bool SincronizarCobros(UploadContext& cx) {
    db::Transaction& tr = cx.transaction;
    detail::restart(tr);
    cx.counters.cobros = 0;
    documents::XmlDocument doc = documents::XmlDocument::with_root("Cobros");
    const detail::PostedDocument sent_doc =
        detail::post_document(cx, doc, build_document, "InsertaCobros", kFailure, "Cobros",
                              [](const HttpReply&, const PostResult& p) { return p.ok; });
    if (sent_doc.state != detail::Posted::Taken) {
        return sent_doc.state == detail::Posted::Nothing;
    }
    const PostResult& posted = sent_doc.reply;

    std::string request_error;
    try {
        documents::XmlDocument answer(posted.text);
        const auto cobros = documents::GetCobros(answer);
        for (const auto c : cobros) {
            const auto sent = detail::verification_request(
                tr, cx.link, cx.prompt, kFailure, "VerificarCR", {c.Get_Folio(), cx.clave});
            if (!sent) {
                return false;
            }
            const PostResult& v = *sent;
            if (!v.ok) {
                request_error = v.error;
                continue;
            }
            const GenericReply g = LeerRespuestaGenerica(v.text);
            // The server records the collection's amount and its advance as one total.
            const Decimal total = Decimal::parse_or_throw(c.Get_Importe()) +
                                  Decimal::parse(c.Get_Anticipo()).value_or(Decimal{});
            const char status = verified_status(g.mensaje1, g.mensaje2, total);
            if (status == 'N') {
                cx.notes.push_back("Cobro " + c.Get_Folio() + ": el servidor no lo tiene.");
            } else {
                ++cx.counters.cobros;
                if (status == 'D') {
                    cx.notes.push_back("Cobro " + c.Get_Folio() +
                                       ": el servidor lo tiene con otro importe.");
                }
            }
            db::Statement st(tr, kSetStatus);
            st.set("ESTATUS", std::string(1, status)).set("COBRO_ID", c.Get_Cobro_id());
            st.execute();
        }
        detail::commit(tr);
        return true;
    } catch (const std::exception& e) {
        detail::restart(tr);
        cx.counters.cobros = 0;
        cx.prompt.message(std::string(kFailure) + request_error +
                          (request_error.empty() ? e.what() : ""));
        return false;
    }
}

}  // namespace velmor::sync

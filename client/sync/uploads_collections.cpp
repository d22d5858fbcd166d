// Collections: one Cobros document of the collections up to the operation date that the server has
// not confirmed yet, then one verification per collection of the server's answer.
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
    "WHERE A.FECHA <= :FECHA AND COALESCE(A.ESTATUS, 'N') NOT IN ('C', 'D')";
constexpr std::string_view kSetStatus =
    "UPDATE KXRUTA_COBROS SET ESTATUS = :ESTATUS WHERE (COBRO_ID = :COBRO_ID)";

constexpr std::string_view kFailure =
    "Ocurrió un error al momento de sincronizar los cobros.\rError: ";

int build_document(UploadContext& cx, documents::XmlDocument& doc,
                   std::vector<std::string>& folios) {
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
        folios.push_back(text_of(st, "FOLIO"));
        ++rows;
    }
    return rows;
}

std::string collections_label(const std::vector<std::string>& folios) {
    std::string label = folios.size() == 1 ? "Cobro" : "Cobros";
    for (std::size_t i = 0; i < folios.size(); ++i) {
        label += (i == 0 ? " " : ", ") + folios[i];
    }
    return label;
}

}  // namespace

bool SincronizarCobros(UploadContext& cx) {
    db::Transaction& tr = cx.transaction;
    detail::restart(tr);
    cx.counters.cobros = 0;
    documents::XmlDocument doc = documents::XmlDocument::with_root("Cobros");
    std::vector<std::string> folios;
    const detail::PostedDocument sent_doc = detail::post_document(
        cx, doc,
        [&folios](UploadContext& c, documents::XmlDocument& d) {
            return build_document(c, d, folios);
        },
        "InsertaCobros", kFailure,
        [&folios] { return folios.empty() ? std::string("Cobros") : collections_label(folios); },
        [](const HttpReply&, const PostResult& p) { return p.ok; });
    if (sent_doc.state != detail::Posted::Taken) {
        return sent_doc.state == detail::Posted::Nothing;
    }
    const PostResult& posted = sent_doc.reply;

    std::string folio;
    try {
        documents::XmlDocument answer(posted.text);
        const auto cobros = documents::GetCobros(answer);
        std::vector<std::string> answered;
        for (const auto c : cobros) {
            answered.push_back(c.Get_Folio());
        }
        std::size_t verified = 0;
        for (const auto c : cobros) {
            folio = c.Get_Folio();
            const std::vector<std::string> rest(answered.begin() + static_cast<long>(verified++),
                                                answered.end());
            const auto sent = detail::verification_request(cx, kFailure, collections_label(rest),
                                                           "VerificarCR", {folio, cx.clave});
            if (!sent) {
                return false;
            }
            const PostResult& v = *sent;
            if (!v.ok) {
                cx.notes.push_back("Cobro " + folio +
                                   ": no se pudo verificar; se verificará en la siguiente "
                                   "sincronización. " +
                                   detail::one_line(v.error));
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
        const std::string where = folio.empty() ? "Al leer la respuesta del servidor."
                                                : "Al verificar el cobro " + folio + ".";
        detail::report(cx,
                       collections_label(folios) +
                           ": enviados, sin verificar; se verificarán en la siguiente "
                           "sincronización. " +
                           detail::one_line(e.what()),
                       std::string(kFailure) + where + "\rDetalle: " + e.what());
        return false;
    }
}

}  // namespace velmor::sync

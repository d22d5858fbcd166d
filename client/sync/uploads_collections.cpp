// Collections: the collections up to the operation date that the server has not confirmed yet,
// one Cobros document per collection, so that one the server refuses holds back no other, and one
// verification per collection of the server's answer.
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

// COALESCE is what keeps rows without a status in the selection: in SQL, NULL NOT IN ('C', 'D') is
// not true and would drop them. A collection marked 'D' is not sent again, while one marked 'N'
// comes back in the next run.
constexpr std::string_view kSelectCollections =
    "SELECT A.COBRO_ID, A.FECHA, A.APLICACION, A.FOLIO, A.CLIENTE_ID, A.IMPORTE, "
    "A.FORMA_COBRO_ID, A.DESCRIPCION, A.ANTICIPO, A.ESTATUS, A.VISITA_ID, A.FOLIO_FACTURA, "
    "A.REFERENCIA, A.BANCO, A.NO_CHEQUE FROM KXRUTA_COBROS A "
    "WHERE A.FECHA <= :FECHA AND COALESCE(A.ESTATUS, 'N') NOT IN ('C', 'D')";
constexpr std::string_view kSetStatus =
    "UPDATE KXRUTA_COBROS SET ESTATUS = :ESTATUS WHERE (COBRO_ID = :COBRO_ID)";

// Ends in "Error: " because the reason is appended directly to it; the '\r' is the line break of
// the message box.
constexpr std::string_view kFailure =
    "Ocurrió un error al momento de sincronizar los cobros.\rError: ";

// Adds one child to doc and one folio to folios per row, in the same order: post_and_verify pairs
// them by position to name each collection. A return of 0 tells it that there is nothing to send.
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
        // The advance goes out without trailing zeros, for example 25.50 as "25.5" and 0.00 as
        // "0", unlike the amount above, which is formatted with 6.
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

}  // namespace

// Supplies the two steps that are particular to collections, reading the rows and checking the
// answer, and leaves the posting, transactions and error reports to post_and_verify. The counter
// starts again from 0, so it holds the figures of this call alone.
bool SincronizarCobros(UploadContext& cx) {
    cx.counters.cobros = 0;
    static const detail::VerifiedKind kind{.root = "Cobros",
                                           .post = "InsertaCobros",
                                           .verify = "VerificarCR",
                                           .failure = kFailure,
                                           .one = "Cobro",
                                           .many = "Cobros",
                                           .the_one = "el cobro"};
    return detail::post_and_verify(
        cx, kind,
        {.read = [&](documents::XmlDocument& doc,
                     std::vector<std::string>& folios) { return build_document(cx, doc, folios); },
         // The verification walks the server's answer.
         .check =
             [&](pugi::xml_node, const PostResult& reply, detail::Verifier& verifier) {
                 // Folios, ids and amounts below come from the server's answer, not from the node
                 // that was sent, so that node goes unused.
                 documents::XmlDocument answer(reply.text);
                 for (const auto c : documents::GetCobros(answer)) {
                     // Set before anything can fail: ask() puts it in its notes, and
                     // post_and_verify names this collection by it if the check throws.
                     verifier.current = c.Get_Folio();
                     const auto g = verifier.ask({verifier.current, cx.clave});
                     // ask() has already noted the reason. The row keeps its status and so is
                     // selected again in the next run.
                     if (!g) {
                         continue;
                     }
                     const std::string& folio = verifier.current;
                     // The server records the collection's amount and its advance as one total.
                     const Decimal total = Decimal::parse_or_throw(c.Get_Importe()) +
                                           Decimal::parse(c.Get_Anticipo()).value_or(Decimal{});
                     // An empty amount reads as 0: the server holds the collection, not its amount.
                     const char status = verified_status(g->mensaje1.empty() ? "0" : g->mensaje1,
                                                         g->mensaje2, total);
                     // With an amount of 100 and an advance of 16 the total is 116: a server
                     // amount of 116 gives 'C' and one of 100 gives 'D'. 'N' means that the server
                     // did not answer "S" or that its amount could not be read.
                     if (status == 'N') {
                         cx.notes.push_back("Cobro " + folio + ": el servidor no lo tiene.");
                     } else {
                         ++cx.counters.cobros;
                         if (status == 'D') {
                             cx.notes.push_back("Cobro " + folio +
                                                ": el servidor lo tiene con otro importe.");
                         }
                     }
                     // 'N' is written as well. The update is made in the run's transaction and
                     // lasts once post_and_verify commits after the check, or once a lost
                     // connection during a later verification commits it.
                     db::Statement st(cx.transaction, kSetStatus);
                     st.set("ESTATUS", std::string(1, status)).set("COBRO_ID", c.Get_Cobro_id());
                     st.execute();
                 }
             }});
}

}  // namespace velmor::sync

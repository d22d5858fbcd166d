// Orders: the orders up to the operation date that the server has not confirmed yet, one Pedidos
// document and one verification per order, so that an order the server refuses holds back no
// other.
#include "client/sync/uploads.h"
#include "client/sync/uploads_common.h"
#include "messages/documents/pedidos.h"
#include "messages/documents/respuestas.h"

namespace velmor::sync {
namespace {

using detail::decimal_of;
using detail::int_of;
using detail::text_of;
using text::Decimal;

// COALESCE is needed because NULL NOT IN (...) is not true in SQL, so an order without a status
// would never be sent. 'C' and 'D' are final here. 'E' is not excluded, so an order that was sent
// but got no verification answer is read, posted and asked about again.
constexpr std::string_view kSelectOrders =
    "SELECT A.PEDIDO_ID, A.FECHA, A.FOLIO, A.CLIENTE_ID, A.ORDEN_COMPRA, A.FECHA_ENTREGA, "
    "A.MONEDA_ID, A.DESCRIPCION, A.IMPORTE_NETO, A.TOTAL_IMPUESTOS, A.ESTATUS, A.VISITA_ID, "
    "A.CAMBIAR_IMPUESTO, A.ALMACEN_ID, A.DIR_CONSIG_ID FROM KXRUTA_PEDIDOS A "
    "WHERE A.FECHA <= :FECHA AND COALESCE(A.ESTATUS, 'N') NOT IN ('C', 'D') "
    "ORDER BY A.FOLIO";
// The left join keeps a line whose article is not on the device; an inner join would silently send
// the order without it. TIENE_ARTICULO tells such a line from one whose article exists but has
// NULL prices.
constexpr std::string_view kSelectLines =
    "SELECT B.PEDIDO_ID, B.PEDIDO_DET_ID, B.CLAVE_ARTICULO, B.ARTICULO_ID, B.PRECIO_UNITARIO, "
    "B.PRECIO_UNITARIO_IMP, B.PCTJE_DSCTO_PROMO, B.PCTJE_DSCTO_VOL, B.PCTJE_DSCTO_CLI, "
    "B.PCTJE_DSCTO, B.PRECIO_TOTAL_NETO, B.PRECIO_TOTAL_IMP, B.NOTAS, B.UNIDADES, "
    "C.PRECIO_1, C.PRECIO_1_IMP, C.ES_JUEGO, C.ES_ALMACENABLE, "
    "CASE WHEN C.ARTICULO_ID IS NULL THEN 'N' ELSE 'S' END TIENE_ARTICULO "
    "FROM KXRUTA_PEDIDOS_DET B LEFT JOIN KXRUTA_ARTICULOS C ON (C.ARTICULO_ID = B.ARTICULO_ID) "
    "WHERE B.PEDIDO_ID = :PEDIDO_ID";
// Components hang from the order line, not from the order, so this runs once per kit line.
constexpr std::string_view kSelectComponents =
    "SELECT PEDIDO_SUB_DET_ID, PEDIDO_DET_ID, CLAVE_ARTICULO, ARTICULO_ID, UNIDADES, "
    "ES_REEMPLAZABLE, PERMITIR_MODIF_UNID FROM KXRUTA_PEDIDOS_SUB_DET "
    "WHERE PEDIDO_DET_ID = :PEDIDO_DET_ID";
// 'E' is a passing status between the post and the verification, which replaces it through
// kSetStatus.
constexpr std::string_view kMarkSent =
    "UPDATE KXRUTA_PEDIDOS SET ESTATUS = 'E' WHERE (PEDIDO_ID = :PEDIDO_ID )";
constexpr std::string_view kSetStatus =
    "UPDATE KXRUTA_PEDIDOS SET ESTATUS = :ESTATUS WHERE (PEDIDO_ID = :PEDIDO_ID)";

constexpr std::string_view kFailure =
    "Ocurrió un error al momento de sincronizar los pedidos.\rError: ";

// Text with a set number of decimals: prices, percentages and totals use 6, units use 5.
std::string fixed(const Decimal& value, int decimals) {
    return value.format(decimals);
}

// A line whose prices cannot be taken out of tax.
struct UndefinedFactor {
    // Carries the article's key up to build_document, which names it in the note about the order
    // left out.
    std::string clave;
};

// Fills a Det from the line; prices entered with tax are divided by the article's factor
// PRECIO_1_IMP / PRECIO_1.
void fill_line(const documents::TXMLDetType& det, const db::Statement& st, bool with_tax) {
    Decimal unitario = decimal_of(st, "PRECIO_UNITARIO");
    Decimal unitario_imp = decimal_of(st, "PRECIO_UNITARIO_IMP");
    if (with_tax) {
        // Read as optionals instead of through decimal_of, which would turn NULL into 0 and hide
        // that the price is missing.
        const auto p1 = st.get_decimal("PRECIO_1");
        const auto p1_imp = st.get_decimal("PRECIO_1_IMP");
        // A zero PRECIO_1_IMP would divide by zero, and a zero PRECIO_1 would turn every price
        // into 0. Both are refused like a missing article or price, and the whole order is left
        // out.
        if (text_of(st, "TIENE_ARTICULO") != "S" || !p1 || !p1_imp || p1->is_zero() ||
            p1_imp->is_zero()) {
            throw UndefinedFactor{text_of(st, "CLAVE_ARTICULO")};
        }
        // Multiplies before dividing, so the factor itself is never rounded. With PRECIO_1 100 and
        // PRECIO_1_IMP 116, a price of 232 gives 232 * 100 / 116 = 200.
        unitario = Decimal::divide(Decimal::multiply(unitario, *p1, 12), *p1_imp, 6);
        unitario_imp = Decimal::divide(Decimal::multiply(unitario_imp, *p1, 12), *p1_imp, 6);
    }
    det.Set_PedidoDetId(int_of(st, "PEDIDO_DET_ID"));
    det.Set_PedidoId(int_of(st, "PEDIDO_ID"));
    det.Set_ClaveArticulo(text_of(st, "CLAVE_ARTICULO"));
    det.Set_ArticuloId(int_of(st, "ARTICULO_ID"));
    det.Set_PrecioUnitario(fixed(unitario, 6));
    det.Set_PrecioUnitarioImp(fixed(unitario_imp, 6));
    det.Set_PctjeDsctoPromo(fixed(decimal_of(st, "PCTJE_DSCTO_PROMO"), 6));
    det.Set_PctjeDsctoVol(fixed(decimal_of(st, "PCTJE_DSCTO_VOL"), 6));
    det.Set_PctjeDsctoCli(fixed(decimal_of(st, "PCTJE_DSCTO_CLI"), 6));
    det.Set_PctjeDscto(fixed(decimal_of(st, "PCTJE_DSCTO"), 6));
    // The conversion above touches the two unit prices alone; totals and discounts go as stored,
    // whichever way prices are entered.
    det.Set_PrecioTotalNeto(fixed(decimal_of(st, "PRECIO_TOTAL_NETO"), 6));
    det.Set_PrecioTotalImp(fixed(decimal_of(st, "PRECIO_TOTAL_IMP"), 6));
    det.Set_Notas(text_of(st, "NOTAS"));
    det.Set_Unidades(fixed(decimal_of(st, "UNIDADES"), 5));
}

// Adds the components of one kit line under its Det. It opens a statement of its own while the
// cursors of the orders and the lines are still open in the same transaction.
void fill_components(db::Transaction& tr, const documents::TXMLDetType& det,
                     std::int32_t pedido_det_id) {
    db::Statement st(tr, kSelectComponents);
    st.set("PEDIDO_DET_ID", pedido_det_id);
    st.open();
    const auto subs = det.Get_SubDetalles();
    subs.Ensure();  // a kit line has the element even without components
    while (st.fetch()) {
        const auto s = subs.Add();
        s.Set_PedidoSubDetId(int_of(st, "PEDIDO_SUB_DET_ID"));
        s.Set_PedidoDetId(int_of(st, "PEDIDO_DET_ID"));
        s.Set_ClaveArticulo(text_of(st, "CLAVE_ARTICULO"));
        s.Set_ArticuloId(int_of(st, "ARTICULO_ID"));
        s.Set_Unidades(fixed(decimal_of(st, "UNIDADES"), 5));
        s.Set_EsReemplazable(text_of(st, "ES_REEMPLAZABLE"));
        s.Set_ModUnidades(text_of(st, "PERMITIR_MODIF_UNID"));
    }
}

// Copies the order's header into Enc. `before_post` and `check` later read the id, folio and
// amounts back from this element, so what is written here also drives the marking and the
// verification.
void fill_header(const documents::TXMLEncType& enc, const db::Statement& st) {
    enc.Set_PedidoId(int_of(st, "PEDIDO_ID"));
    enc.Set_Fecha(detail::date_of(st, "FECHA"));
    enc.Set_Folio(text_of(st, "FOLIO"));
    enc.Set_ClienteId(int_of(st, "CLIENTE_ID"));
    enc.Set_OrdenCompra(text_of(st, "ORDEN_COMPRA"));
    enc.Set_FechaEntrega(detail::date_of(st, "FECHA_ENTREGA"));
    enc.Set_MonedaId(int_of(st, "MONEDA_ID"));
    enc.Set_Descripcion(text_of(st, "DESCRIPCION"));
    // The amounts go as the column's text, without reformatting; `check` parses these same two
    // texts to get the total it compares.
    enc.Set_ImporteNeto(text_of(st, "IMPORTE_NETO"));
    enc.Set_TotalImpuestos(text_of(st, "TOTAL_IMPUESTOS"));
    // This is the status from before the post: the 'E' mark is written after the document is
    // built, so a first upload does not carry it.
    enc.Set_Estatus(text_of(st, "ESTATUS"));
    // Anything other than "S", NULL included, is sent as "N".
    enc.Set_SustituirImpuesto(text_of(st, "CAMBIAR_IMPUESTO") == "S" ? "S" : "N");
    enc.Set_AlmacenId(int_of(st, "ALMACEN_ID"));
    enc.Set_DirConsigId(int_of(st, "DIR_CONSIG_ID"));
}

// Builds the document; an order whose tax factor is undefined is left out and named. The folios
// of the document are kept.
int build_document(UploadContext& cx, documents::XmlDocument& doc,
                   std::vector<std::string>& folios) {
    db::Transaction& tr = cx.transaction;
    const bool with_tax = cx.prices_include_tax;
    const auto pedidos = documents::GetPedidos(doc);
    db::Statement headers(tr, kSelectOrders);
    headers.set("FECHA", cx.fecha);
    headers.open();
    int sent = 0;
    while (headers.fetch()) {
        // The order enters the document before its lines are known to be valid, so the catch block
        // below has to take it out again.
        const auto pedido = pedidos.Add();
        fill_header(pedido.Get_Enc(), headers);
        const std::int32_t pedido_id = int_of(headers, "PEDIDO_ID");
        try {
            db::Statement lines(tr, kSelectLines);
            lines.set("PEDIDO_ID", pedido_id);
            lines.open();
            const auto detalles = pedido.Get_Detalles();
            detalles.Ensure();  // an order has the element even without lines
            int posicion = 0;
            while (lines.fetch()) {
                const auto det = detalles.Add();
                // Positions start at 1 in each order and follow the order in which the rows are
                // read.
                det.Set_Posicion(++posicion);
                fill_line(det, lines, with_tax);
                // A line carries components when its article is a kit that is not itself stocked.
                // A line without an article reads both columns as empty and so gets none.
                if (text_of(lines, "ES_JUEGO") == "S" && text_of(lines, "ES_ALMACENABLE") == "N") {
                    fill_components(tr, det, int_of(lines, "PEDIDO_DET_ID"));
                }
            }
        } catch (const UndefinedFactor& u) {
            // Removes the header and the lines already added, so that no partial order is posted.
            // The order's status does not change, so it is tried again on the next run. Other
            // exceptions are not caught here and end the reading.
            pedidos.Remove(pedido);
            cx.notes.push_back("Pedido " + text_of(headers, "FOLIO") + ": el artículo " + u.clave +
                               " no tiene precio para calcular su factor de impuesto.");
            continue;
        }
        // Reached only by orders that stay in the document, which keeps the folios aligned with
        // the items.
        folios.push_back(text_of(headers, "FOLIO"));
        ++sent;
    }
    return sent;
}

}  // namespace

bool SincronizarPedidos(UploadContext& cx) {
    cx.counters.pedidos = 0;
    static const detail::VerifiedKind kind{.root = "Pedidos",
                                           .post = "InsertaPedidos",
                                           .verify = "VerificaPedido",
                                           .failure = kFailure,
                                           .one = "Pedido",
                                           .many = "Pedidos",
                                           .the_one = "el pedido",
                                           .form = detail::ServerText::MessageThenSteps,
                                           .taken = [](const HttpReply& r, const PostResult&) {
                                               // The body must be exactly "1"; a 200 with any other
                                               // text is a refusal, and its text is shown with the
                                               // steps first.
                                               return r.status == 200 && r.body == "1";
                                           }};
    db::Transaction& tr = cx.transaction;
    return detail::post_and_verify(
        cx, kind,
        {.read = [&](documents::XmlDocument& doc,
                     std::vector<std::string>& folios) { return build_document(cx, doc, folios); },
         // Sent: durable once the server took the order, undone when it refused it.
         .before_post =
             [&](pugi::xml_node item) {
                 // The id is taken from the item about to be posted, so just that order is marked.
                 db::Statement mark(tr, kMarkSent);
                 mark.set("PEDIDO_ID", documents::TXMLPedidoType(item).Get_Enc().Get_PedidoId());
                 mark.execute();
             },
         .check =
             [&](pugi::xml_node item, const PostResult&, detail::Verifier& verifier) {
                 // Works from the item that was sent; the reply to the post is only "1" and says
                 // nothing about the order.
                 const auto enc = documents::TXMLPedidoType(item).Get_Enc();
                 const std::string folio = enc.Get_Folio();
                 verifier.current = folio;
                 const auto g = verifier.ask({folio, cx.clave});
                 // The order keeps the 'E' committed with the post, so the next run selects it
                 // again.
                 if (!g) {
                     return;
                 }
                 // Net amount plus taxes, as sent: 1000.00 and 160.00 make 1160.00, which
                 // verified_status weighs against the server's answer.
                 const Decimal total = Decimal::parse_or_throw(enc.Get_ImporteNeto()) +
                                       Decimal::parse_or_throw(enc.Get_TotalImpuestos());
                 const char status = verified_status(g->mensaje1, g->mensaje2, total);
                 if (status == 'C') {
                     ++cx.counters.pedidos;
                 } else {
                     // 'D' means the server holds the folio with another total. kSelectOrders
                     // skips that status, so the order is not posted again and this note is what
                     // tells the user.
                     cx.notes.push_back("Pedido " + folio +
                                        (status == 'D' ? ": el servidor lo tiene con otro total."
                                                       : ": el servidor no lo tiene."));
                 }
                 // Replaces 'E' with the verified status in the transaction that the shared loop
                 // commits after `check`.
                 db::Statement st(tr, kSetStatus);
                 st.set("ESTATUS", std::string(1, status)).set("PEDIDO_ID", enc.Get_PedidoId());
                 st.execute();
             }});
}

}  // namespace velmor::sync

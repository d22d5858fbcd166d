// Deposits: the pending deposits whose collections are all confirmed, one Depositos document per
// deposit, so that one the server refuses holds back no other, and one verification per deposit
// of the server's answer.
#include "client/database_server.h"
#include "client/sync/uploads.h"
#include "client/sync/uploads_common.h"
#include "messages/documents/depositos.h"

namespace velmor::sync {
namespace {

using detail::decimal_of;
using detail::int_of;
using detail::text_of;
using text::Decimal;

// Pending deposits up to two days ahead, earlier days included.
constexpr std::string_view kSelectDeposits =
    "SELECT A.DEPOSITO_CC_ID, A.FECHA, A.FORMA_COBRO_CC_ID, A.CUENTA_BAN_ID, "
    "A.REFER_MOVTO_BANCARIO, A.DESCRIPCION, A.IMPORTE FROM KXRUTA_DEPOSITOS_CC A "
    "WHERE A.FECHA <= :FECHAFIN AND A.ESTATUS = 'N' ";
// Compared with kCountAll. The join and the filter on the deposit must stay the same in both, so
// that a difference can only come from the status of a collection.
constexpr std::string_view kCountConfirmed =
    "SELECT COUNT(*) TCOBSIN FROM KXRUTA_DEPOSITOS_CC_DET A "
    "INNER JOIN KXRUTA_COBROS B ON (B.COBRO_ID = A.COBRO_ID) "
    "WHERE A.DEPOSITO_CC_ID = :DEPOSITO_CC_ID AND B.ESTATUS = 'C' ";
// Counts the details whose collection exists on the device, whatever its status. With three
// collections, two of them 'C', the counts are 2 and 3 and the deposit waits.
constexpr std::string_view kCountAll =
    "SELECT COUNT(*) TCOBSIN FROM KXRUTA_DEPOSITOS_CC_DET A "
    "INNER JOIN KXRUTA_COBROS B ON (B.COBRO_ID = A.COBRO_ID) "
    "WHERE A.DEPOSITO_CC_ID = :DEPOSITO_CC_ID";
// Repeats the 'C' filter of kCountConfirmed. Since a deposit gets here only when both counts
// agree, it yields all the joined details.
constexpr std::string_view kSelectDetails =
    "SELECT B.FOLIO, A.DEPOSITO_CC_DET_ID, A.COBRO_ID FROM KXRUTA_DEPOSITOS_CC_DET A "
    "INNER JOIN KXRUTA_COBROS B ON (B.COBRO_ID = A.COBRO_ID) "
    "WHERE A.DEPOSITO_CC_ID = :DEPOSITO_CC_ID AND B.ESTATUS = 'C' ";
// 'S' takes the deposit out of kSelectDeposits; 'N' leaves it pending for the next run.
constexpr std::string_view kSetStatus =
    "UPDATE KXRUTA_DEPOSITOS_CC SET ESTATUS = :ESTATUS WHERE (DEPOSITO_CC_ID = :DEPOSITO_CC_ID)";

constexpr std::string_view kFailure =
    "Ocurrió un error al momento de sincronizar los depósitos.\rError: ";

// Reads the count by position, so the column alias in the SQL does not matter.
std::int64_t count_of(db::Transaction& tr, std::string_view sql, std::int32_t deposito) {
    db::Statement st(tr, sql);
    st.set("DEPOSITO_CC_ID", deposito);
    st.open();
    return st.fetch() ? st.get_int64(0).value_or(0) : 0;
}

// Names a deposit by its trimmed bank reference, date and amount. Used both for the note of a
// deposit held back and for the names handed to the shared loop.
std::string deposit_label(const db::Statement& st) {
    return detail::trimmed(text_of(st, "REFER_MOVTO_BANCARIO")) + " del " +
           detail::date_of(st, "FECHA") + " por " + decimal_of(st, "IMPORTE").format(2, true);
}

// Adds one item per deposit that is ready and returns how many. The names must match the items one
// to one and in order, so a deposit that is skipped gets neither.
int build_document(UploadContext& cx, documents::XmlDocument& doc,
                   std::vector<std::string>& names) {
    db::Transaction& tr = cx.transaction;
    const text::Date today = client::server_date(tr);
    // Adding through the day number carries over month and year ends: 30 January plus 2 gives 1
    // February. The query compares with <=, so that last day is included.
    const text::Date last = text::civil_from_days(text::days_from_civil(today) + 2);
    const auto depositos = documents::GetDepositos(doc);
    db::Statement st(tr, kSelectDeposits);
    st.set("FECHAFIN", last);
    st.open();
    int added = 0;
    while (st.fetch()) {
        const std::int32_t id = int_of(st, "DEPOSITO_CC_ID");
        // A deposit with no collections counts 0 and 0, so it passes and is sent with an empty
        // detail element. One held back here keeps status 'N' and is looked at again on the next
        // run.
        if (count_of(tr, kCountConfirmed, id) != count_of(tr, kCountAll, id)) {
            cx.notes.push_back("Depósito " + deposit_label(st) +
                               ": no se envió, tiene cobros sin confirmar por el servidor.");
            continue;
        }
        // Added after the check above, so a deposit that is held back needs no removal from the
        // document.
        const auto d = depositos.Add();
        d.Set_Deposito_cc_id(id);
        d.Set_Fecha(detail::date_of(st, "FECHA"));
        d.Set_Forma_cobro_id(int_of(st, "FORMA_COBRO_CC_ID"));
        d.Set_Cuenta_ban_id(int_of(st, "CUENTA_BAN_ID"));
        d.Set_Referencia(text_of(st, "REFER_MOVTO_BANCARIO"));
        d.Set_Descripcion(text_of(st, "DESCRIPCION"));
        d.Set_Importe(decimal_of(st, "IMPORTE").format(2, true));
        const auto dets = d.Get_DepositosDet();
        dets.Ensure();  // written even for a deposit without collections
        db::Statement det(tr, kSelectDetails);
        det.set("DEPOSITO_CC_ID", id);
        det.open();
        while (det.fetch()) {
            const auto x = dets.Add();
            x.Set_Deposito_cc_det_id(int_of(det, "DEPOSITO_CC_DET_ID"));
            x.Set_Folio(text_of(det, "FOLIO"));
            x.Set_Cobro_id(int_of(det, "COBRO_ID"));
        }
        // Pushed together with the count, after the item is complete, to keep names and items in
        // step.
        names.push_back(deposit_label(st));
        ++added;
    }
    return added;
}

}  // namespace

bool SincronizarDepositos(UploadContext& cx) {
    cx.counters.depositos = 0;
    // `taken` is left empty, so the shared loop accepts a good reply without a fixed body; the
    // reply has to carry the Depositos document that `check` reads. The object is static and
    // captures nothing of the run.
    static const detail::VerifiedKind kind{.root = "Depositos",
                                           .post = "InsertaDepositos",
                                           .verify = "VerificarDep",
                                           .failure = kFailure,
                                           .one = "Depósito",
                                           .many = "Depósitos",
                                           .the_one = "el depósito"};
    return detail::post_and_verify(
        cx, kind,
        {.read = [&](documents::XmlDocument& doc,
                     std::vector<std::string>& names) { return build_document(cx, doc, names); },
         // The verification walks the server's answer.
         .check =
             [&](pugi::xml_node, const PostResult& reply, detail::Verifier& verifier) {
                 // The ids and values come from the deposits in the server's answer, not from the
                 // item sent, which is why the node parameter has no name.
                 documents::XmlDocument answer(reply.text);
                 for (const auto d : documents::GetDepositos(answer)) {
                     std::string importe = d.Get_Importe();
                     // Thousands separators would get in the way of the parsing: "1,250.50"
                     // becomes "1250.50".
                     std::erase(importe, ',');
                     verifier.current =
                         detail::trimmed(d.Get_Referencia()) + " del " + d.Get_Fecha();
                     // The deposit is looked up by payment form, bank account, amount and date;
                     // the reference is used just in the notes.
                     const auto g = verifier.ask({std::to_string(d.Get_Forma_cobro_id()),
                                                  std::to_string(d.Get_Cuenta_ban_id()),
                                                  shortest_text(Decimal::parse_or_throw(importe)),
                                                  d.Get_Fecha()});
                     // Without an answer the row is not touched, so it keeps its status and stays
                     // pending.
                     if (!g) {
                         continue;
                     }
                     // Only an exact "S" counts as found; any other text leaves the deposit
                     // pending and adds a note.
                     const bool found = g->mensaje1 == "S";
                     if (found) {
                         ++cx.counters.depositos;
                     } else {
                         cx.notes.push_back("Depósito " + verifier.current +
                                            ": el servidor no lo tiene.");
                     }
                     // Runs in the run's transaction and is not committed here: the shared loop
                     // does that after `check`, and an exception, such as an amount that does not
                     // parse, undoes it.
                     db::Statement st(cx.transaction, kSetStatus);
                     st.set("ESTATUS", std::string(found ? "S" : "N"))
                         .set("DEPOSITO_CC_ID", d.Get_Deposito_cc_id());
                     st.execute();
                 }
             }});
}

}  // namespace velmor::sync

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
constexpr std::string_view kCountConfirmed =
    "SELECT COUNT(*) TCOBSIN FROM KXRUTA_DEPOSITOS_CC_DET A "
    "INNER JOIN KXRUTA_COBROS B ON (B.COBRO_ID = A.COBRO_ID) "
    "WHERE A.DEPOSITO_CC_ID = :DEPOSITO_CC_ID AND B.ESTATUS = 'C' ";
constexpr std::string_view kCountAll =
    "SELECT COUNT(*) TCOBSIN FROM KXRUTA_DEPOSITOS_CC_DET A "
    "INNER JOIN KXRUTA_COBROS B ON (B.COBRO_ID = A.COBRO_ID) "
    "WHERE A.DEPOSITO_CC_ID = :DEPOSITO_CC_ID";
constexpr std::string_view kSelectDetails =
    "SELECT B.FOLIO, A.DEPOSITO_CC_DET_ID, A.COBRO_ID FROM KXRUTA_DEPOSITOS_CC_DET A "
    "INNER JOIN KXRUTA_COBROS B ON (B.COBRO_ID = A.COBRO_ID) "
    "WHERE A.DEPOSITO_CC_ID = :DEPOSITO_CC_ID AND B.ESTATUS = 'C' ";
constexpr std::string_view kSetStatus =
    "UPDATE KXRUTA_DEPOSITOS_CC SET ESTATUS = :ESTATUS WHERE (DEPOSITO_CC_ID = :DEPOSITO_CC_ID)";

constexpr std::string_view kFailure =
    "Ocurrió un error al momento de sincronizar los depósitos.\rError: ";

std::int64_t count_of(db::Transaction& tr, std::string_view sql, std::int32_t deposito) {
    db::Statement st(tr, sql);
    st.set("DEPOSITO_CC_ID", deposito);
    st.open();
    return st.fetch() ? st.get_int64(0).value_or(0) : 0;
}

std::string deposit_label(const db::Statement& st) {
    return detail::trimmed(text_of(st, "REFER_MOVTO_BANCARIO")) + " del " +
           detail::date_of(st, "FECHA") + " por " + decimal_of(st, "IMPORTE").format(2, true);
}

int build_document(UploadContext& cx, documents::XmlDocument& doc,
                   std::vector<std::string>& names) {
    db::Transaction& tr = cx.transaction;
    const text::Date today = client::server_date(tr);
    const text::Date last = text::civil_from_days(text::days_from_civil(today) + 2);
    const auto depositos = documents::GetDepositos(doc);
    db::Statement st(tr, kSelectDeposits);
    st.set("FECHAFIN", last);
    st.open();
    int added = 0;
    while (st.fetch()) {
        const std::int32_t id = int_of(st, "DEPOSITO_CC_ID");
        if (count_of(tr, kCountConfirmed, id) != count_of(tr, kCountAll, id)) {
            cx.notes.push_back("Depósito " + deposit_label(st) +
                               ": no se envió, tiene cobros sin confirmar por el servidor.");
            continue;
        }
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
        names.push_back(deposit_label(st));
        ++added;
    }
    return added;
}

std::string deposits_label(const std::vector<std::string>& names) {
    std::string label = names.size() == 1 ? "Depósito" : "Depósitos";
    for (std::size_t i = 0; i < names.size(); ++i) {
        label += (i == 0 ? " " : ", ") + names[i];
    }
    return label;
}

}  // namespace

bool SincronizarDepositos(UploadContext& cx) {
    db::Transaction& tr = cx.transaction;
    detail::restart(tr);
    cx.counters.depositos = 0;
    documents::XmlDocument doc = documents::XmlDocument::with_root("Depositos");
    std::vector<std::string> names;
    try {
        if (build_document(cx, doc, names) == 0) {
            return true;
        }
    } catch (const std::exception& e) {
        detail::restart(tr);
        detail::report(
            cx, "Depósitos: no se enviaron, no se pudieron leer. " + detail::one_line(e.what()),
            std::string(kFailure) +
                "No se pudieron leer de la base de datos local.\rDetalle: " + e.what());
        return false;
    }

    bool all = true;
    std::size_t index = 0;
    for (const auto deposito : documents::GetDepositos(doc)) {
        const std::string name = names.at(index++);
        documents::XmlDocument one = documents::XmlDocument::with_root("Depositos");
        one.document_element().append_copy(deposito.GetDOMNode());
        detail::restart(tr);
        const detail::PostedDocument sent =
            detail::send_document(cx, one, 1, "InsertaDepositos", kFailure, deposits_label({name}),
                                  [](const HttpReply&, const PostResult& p) { return p.ok; });
        if (sent.state != detail::Posted::Taken) {
            all = false;
            continue;
        }
        std::string current;
        try {
            // The verification walks the server's answer.
            documents::XmlDocument answer(sent.reply.text);
            for (const auto d : documents::GetDepositos(answer)) {
                std::string importe = d.Get_Importe();
                std::erase(importe, ',');
                current = detail::trimmed(d.Get_Referencia()) + " del " + d.Get_Fecha();
                const auto reply = detail::verification_request(
                    cx, kFailure, deposits_label({current}), "VerificarDep",
                    {std::to_string(d.Get_Forma_cobro_id()), std::to_string(d.Get_Cuenta_ban_id()),
                     shortest_text(Decimal::parse_or_throw(importe)), d.Get_Fecha()});
                if (!reply) {
                    all = false;
                    continue;
                }
                const PostResult& v = *reply;
                if (!v.ok) {
                    cx.notes.push_back("Depósito " + current +
                                       ": no se pudo verificar; se verificará en la siguiente "
                                       "sincronización. " +
                                       detail::one_line(v.error));
                    continue;
                }
                const GenericReply g = LeerRespuestaGenerica(v.text);
                const bool found = g.mensaje1 == "S";
                if (found) {
                    ++cx.counters.depositos;
                } else {
                    cx.notes.push_back("Depósito " + current + ": el servidor no lo tiene.");
                }
                db::Statement st(tr, kSetStatus);
                st.set("ESTATUS", std::string(found ? "S" : "N"))
                    .set("DEPOSITO_CC_ID", d.Get_Deposito_cc_id());
                st.execute();
            }
            detail::commit(tr);
        } catch (const std::exception& e) {
            detail::restart(tr);
            all = false;
            const std::string where = current.empty() ? "Al leer la respuesta del servidor."
                                                      : "Al verificar el depósito " + current + ".";
            detail::report(cx,
                           "Depósito " + name +
                               ": enviado, sin verificar; se verificará en la siguiente "
                               "sincronización. " +
                               detail::one_line(e.what()),
                           std::string(kFailure) + where + "\rDetalle: " + e.what());
        }
    }
    return all;
}

}  // namespace velmor::sync

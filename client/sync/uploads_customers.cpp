// New customers and consignees: one request each; the server's id replaces the temporary local
// id everywhere it is used, committed customer by customer.
#include <climits>
#include <functional>
#include <span>

#include "client/sync/uploads.h"
#include "client/sync/uploads_common.h"
#include "messages/documents/clientes_ins.h"
#include "messages/documents/text_forms.h"

namespace velmor::sync {
namespace {

using detail::int_of;
using detail::text_of;

// ES_NUEVO = 'S' is the whole pending queue: a row leaves it when kCustomerRenumber writes 'N' or
// kCustomerDrop deletes it, and either is committed together with the moved references. A refused
// customer keeps 'S' and is read again on the next run.
constexpr std::string_view kSelectCustomers =
    "SELECT * FROM KXRUTA_CLIENTES C WHERE C.ES_NUEVO = 'S' ";
// NOMBRE and CLAVE_CLIENTE belong to the customer, NOMBRE_CONSIG to the consignee. CLIENTE_ID is
// sent as it stands now, so the customers have to be uploaded first: their renumbering rewrites
// this column, and a consignee read earlier would still carry the temporary customer id. The inner
// join leaves out a consignee whose customer row does not exist.
constexpr std::string_view kSelectConsignees =
    "SELECT C.*, D.NOMBRE, D.CLAVE_CLIENTE FROM KXRUTA_DIRS_CLIENTES C "
    "INNER JOIN KXRUTA_CLIENTES D ON (D.CLIENTE_ID = C.CLIENTE_ID) "
    "WHERE C.ES_NUEVO = 'S' ";

// Every row that carries a customer id, then the customer itself.
constexpr std::string_view kCustomerReferences[] = {
    "UPDATE KXRUTA_PEDIDOS SET CLIENTE_ID = :NUEVO WHERE CLIENTE_ID = :VIEJO",
    "UPDATE KXRUTA_DIRS_CLIENTES SET CLIENTE_ID = :NUEVO WHERE CLIENTE_ID = :VIEJO",
    "UPDATE KXRUTA_COBROS SET CLIENTE_ID = :NUEVO WHERE CLIENTE_ID = :VIEJO",
    "UPDATE KXRUTA_VISITAS SET CLIENTE_ID = :NUEVO WHERE CLIENTE_ID = :VIEJO",
    "UPDATE KXRUTA_COTIZACIONES SET CLIENTE_ID = :NUEVO WHERE CLIENTE_ID = :VIEJO",
};
// Takes NUEVO alone. renumber() looks only at whether a row comes back, not at its content.
constexpr std::string_view kCustomerExists =
    "SELECT 1 FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = :NUEVO";
// Changes the id and clears the pending flag in one statement, so a row with a server id cannot
// remain queued as new.
constexpr std::string_view kCustomerRenumber =
    "UPDATE KXRUTA_CLIENTES SET ES_NUEVO = 'N', CLIENTE_ID = :NUEVO WHERE (CLIENTE_ID = :VIEJO)";
// Run in place of the renumbering when the server's id is already in the table. The references
// have moved by then, so no row of the listed tables still points at the deleted one.
constexpr std::string_view kCustomerDrop = "DELETE FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = :VIEJO";

// Orders are the one table here that holds a consignee id. A new table with a DIR_CONSIG_ID column
// needs its UPDATE added, or its rows would keep the temporary id after the upload.
constexpr std::string_view kConsigneeReferences[] = {
    "UPDATE KXRUTA_PEDIDOS SET DIR_CONSIG_ID = :NUEVO WHERE DIR_CONSIG_ID = :VIEJO",
};
constexpr std::string_view kConsigneeExists =
    "SELECT 1 FROM KXRUTA_DIRS_CLIENTES WHERE DIR_CLI_ID = :NUEVO";
constexpr std::string_view kConsigneeRenumber =
    "UPDATE KXRUTA_DIRS_CLIENTES SET ES_NUEVO = 'N', DIR_CLI_ID = :NUEVO "
    "WHERE (DIR_CLI_ID = :VIEJO)";
constexpr std::string_view kConsigneeDrop =
    "DELETE FROM KXRUTA_DIRS_CLIENTES WHERE DIR_CLI_ID = :VIEJO";

// All that differs between customers and consignees, so that upload_new and renumber serve both.
// The views and the span own nothing: what they point at must outlive the Road, which the
// constants and literals used below do.
struct Road {
    std::string_view select;
    std::string_view method;
    // Each statement must take exactly the parameters NUEVO and VIEJO, since renumber() binds both
    // on all of them.
    std::span<const std::string_view> references;
    // The three statements differ in parameters: exists takes NUEVO, renumber takes NUEVO and
    // VIEJO, drop takes VIEJO.
    std::string_view exists;
    std::string_view renumber;
    std::string_view drop;
    std::string_view refused;  // the server answered 0 or a text
    std::string_view failed;   // any other error
    std::string_view kind;     // for the closing note
    std::string_view zero;     // what a reply "0" means
    // The document of one row, and the row's id and name.
    std::function<std::string(const db::Statement&)> document;
    // Must be a column of `select` and the key that `renumber` and `drop` match, because its value
    // becomes VIEJO.
    std::string_view id_column;
    std::string_view name_column;
};

// Builds a ClientesIns document with a single customer. NULL columns go as empty text or 0, and
// the temporary CLIENTE_ID is sent along. The name passes through encode_two_step, the other texts
// go as stored.
std::string customer_document(const db::Statement& st) {
    documents::XmlDocument doc = documents::XmlDocument::with_root("ClientesIns");
    const auto c = documents::GetClientesIns(doc).Add();
    c.Set_Cliente_id(int_of(st, "CLIENTE_ID"));
    c.Set_Nombre(documents::encode_two_step(text_of(st, "NOMBRE")));
    c.Set_Contacto1(text_of(st, "CONTACTO1"));
    c.Set_Nombre_calle(text_of(st, "NOMBRE_CALLE"));
    c.Set_No_ext(text_of(st, "NUM_EXTERIOR"));
    c.Set_No_int(text_of(st, "NUM_INTERIOR"));
    c.Set_Colonia(text_of(st, "COLONIA"));
    c.Set_Referencia(text_of(st, "REFERENCIA"));
    c.Set_Ciudad(text_of(st, "CIUD_EST_PAIS"));
    c.Set_Telefono1(text_of(st, "TELEFONO1"));
    c.Set_Codigo_postal(text_of(st, "CODIGO_POSTAL"));
    c.Set_Rfc(text_of(st, "RFC_CURP"));
    c.Set_Clave_cliente(text_of(st, "CLAVE_CLIENTE"));
    c.Set_Ciudad_Id(int_of(st, "CIUDAD_ID"));
    c.Set_Estado_Id(int_of(st, "ESTADO_ID"));
    c.Set_Pais_Id(int_of(st, "PAIS_ID"));
    return doc.GetXML();
}

// Same shape as customer_document, but with two names: NOMBRE is the customer's and NOMBRE_CONSIG
// the consignee's own. Both pass through encode_two_step.
std::string consignee_document(const db::Statement& st) {
    documents::XmlDocument doc = documents::XmlDocument::with_root("DirsClientesIns");
    const auto d = documents::GetDirsClientesIns(doc).Add();
    d.Set_DirCli_id(int_of(st, "DIR_CLI_ID"));
    d.Set_Cliente_id(int_of(st, "CLIENTE_ID"));
    d.Set_Cliente(documents::encode_two_step(text_of(st, "NOMBRE")));
    d.Set_ClaveCliente(text_of(st, "CLAVE_CLIENTE"));
    d.Set_Nombre(documents::encode_two_step(text_of(st, "NOMBRE_CONSIG")));
    d.Set_Contacto1(text_of(st, "CONTACTO"));
    d.Set_Nombre_calle(text_of(st, "NOMBRE_CALLE"));
    d.Set_No_ext(text_of(st, "NUM_EXTERIOR"));
    d.Set_No_int(text_of(st, "NUM_INTERIOR"));
    d.Set_Colonia(text_of(st, "COLONIA"));
    d.Set_Referencia(text_of(st, "REFERENCIA"));
    d.Set_Ciudad(text_of(st, "CIUD_EST_PAIS"));
    d.Set_Telefono1(text_of(st, "TELEFONO1"));
    d.Set_Codigo_postal(text_of(st, "CODIGO_POSTAL"));
    d.Set_Rfc(text_of(st, "RFC_CURP"));
    d.Set_Ciudad_Id(int_of(st, "CIUDAD_ID"));
    d.Set_Estado_Id(int_of(st, "ESTADO_ID"));
    d.Set_Pais_Id(int_of(st, "PAIS_ID"));
    d.Set_UsarEnvios(text_of(st, "USAR_PARA_ENVIOS"));
    d.Set_UsarFacturar(text_of(st, "USAR_PARA_FACTURAR"));
    return doc.GetXML();
}

// Moves every reference from the temporary id to the server's id; when the device already has
// a row of the server's id (it came down with a download), the temporary row goes.
void renumber(db::Transaction& tr, const Road& road, std::int32_t viejo, std::int32_t nuevo) {
    // References go first, in the caller's transaction, so a failure in any later statement undoes
    // them too. For example, with viejo 900001 and nuevo 5012, the orders of 900001 become orders
    // of 5012 before the customer row itself is touched.
    for (const std::string_view sql : road.references) {
        db::Statement st(tr, sql);
        st.set("NUEVO", nuevo).set("VIEJO", viejo);
        st.execute();
    }
    db::Statement exists(tr, road.exists);
    exists.set("NUEVO", nuevo);
    exists.open();
    // When the server answers with the id the row already has, the row found is the row itself.
    // Without the second test it would be deleted; with it, the update just clears ES_NUEVO.
    const bool present = exists.fetch() && nuevo != viejo;
    db::Statement st(tr, present ? road.drop : road.renumber);
    // The drop statement has no NUEVO parameter, so it is bound for the renumbering alone.
    if (!present) {
        st.set("NUEVO", nuevo);
    }
    st.set("VIEJO", viejo);
    st.execute();
}

// A pending row copied out of the cursor with its document already built, so that sending needs no
// open statement.
struct Row {
    std::int32_t id = 0;
    std::string name;
    std::string document;
};

// Returns true when every pending row was accepted, or none was pending. A refusal skips one row
// and goes on; an exception ends the run, though rows committed before it stay renumbered.
bool upload_new(UploadContext& cx, const Road& road) {
    db::Transaction& tr = cx.transaction;
    std::string request_error;
    std::string current;  // the row being sent
    bool all = true;
    try {
        detail::restart(tr);
        std::vector<Row> rows;
        {
            // The rows are read in full and the statement closed before the first request, because
            // the loop below commits or restarts this same transaction after each row.
            db::Statement st(tr, road.select);
            st.open();
            while (st.fetch()) {
                rows.push_back(
                    {int_of(st, road.id_column), text_of(st, road.name_column), road.document(st)});
            }
        }
        for (const Row& row : rows) {
            // The leading space lets the catch block join it to road.kind. If reading fails before
            // the first row, it is empty and the note starts "Cliente nuevo: no se sincronizó."
            current = " " + row.name;
            const HttpReply reply = cx.link.send(
                road.method, {CodificarBase64(row.document), cx.clave}, Delivery::Once);
            const PostResult judged = judge_reply(reply, cx.link.last_url());
            const std::int64_t id = detail::reply_number(reply);
            // The local ids are 32-bit, so the range is checked before the cast in the renumber
            // call. A reply of 5012 passes; 0, a text, or 3000000000 is handled as a refusal.
            if (id == 0 || id > INT32_MAX || id < INT32_MIN) {
                request_error = detail::refusal_text(judged, detail::ServerText::MessageThenSteps);
                // A bare "0" may leave no text to show, so the road's own explanation stands in.
                if (request_error.empty()) {
                    request_error = road.zero;
                }
                detail::restart(tr);
                detail::report(cx,
                               std::string(road.kind) + " " + row.name +
                                   ": rechazado por el servidor. " +
                                   detail::one_line(request_error),
                               std::string(road.refused) + request_error);
                // The next rows do not wait on this one.
                all = false;
                continue;
            }
            renumber(tr, road, row.id, static_cast<std::int32_t>(id));
            // Committing per row keeps the accepted ones whatever happens to those after them.
            detail::commit(tr);
        }
        return all;
    } catch (const std::exception& e) {
        // Rolls back first, so that a renumbering that stopped halfway does not leave references
        // on the new id and the customer on the old one.
        detail::restart(tr);
        detail::report(
            cx,
            std::string(road.kind) + current + ": no se sincronizó. " + detail::one_line(e.what()),
            std::string(road.failed) + e.what());
        return false;
    }
}

}  // namespace

bool SincronizarClientesNuevos(UploadContext& cx) {
    // The values are positional and nearly all strings, so they must follow the order of Road's
    // fields: two swapped ones would still compile.
    static const Road road{
        kSelectCustomers,
        "InsertaClientes",
        kCustomerReferences,
        kCustomerExists,
        kCustomerRenumber,
        kCustomerDrop,
        "Ocurrió un error al momento de sincronizar los nuevos clientes.\rError: ",
        "Ocurrió un error al momento de sincronizar clientes nuevos.\rError: ",
        "Cliente nuevo",
        "El servidor ya tiene otro cliente con ese nombre o esa clave; no lo dio de alta.",
        customer_document,
        "CLIENTE_ID",
        "NOMBRE"};
    return upload_new(cx, road);
}

bool SincronizarConsignatariosNuevos(UploadContext& cx) {
    static const Road road{
        kSelectConsignees,
        "InsertaDirsClientes",
        kConsigneeReferences,
        kConsigneeExists,
        kConsigneeRenumber,
        kConsigneeDrop,
        "Ocurrió un error al momento de sincronizar los nuevos consignatarios.\rError: ",
        "Ocurrió un error al momento de sincronizar consignatarios nuevos de clientes.\rError: ",
        "Consignatario nuevo",
        "El servidor no lo dio de alta.",
        consignee_document,
        "DIR_CLI_ID",
        "NOMBRE_CONSIG"};
    return upload_new(cx, road);
}

}  // namespace velmor::sync

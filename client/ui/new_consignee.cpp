/*
 * Creates and fills the database row of a new customer address. begin inserts a bare row under a
 * generated id, store writes the form's values into it, and save runs store, then the checks, and
 * commits only when they pass. All of them work in the transaction the caller hands in, so a
 * refused save leaves its writes uncommitted. DIR_CLI_ID ties the steps together: while it is
 * empty there is no row to update, and store calls begin first.
 */
#include "client/ui/new_consignee.h"

namespace velmor::client {
namespace {

constexpr std::string_view kInsert =
    "INSERT INTO KXRUTA_DIRS_CLIENTES (DIR_CLI_ID, CLIENTE_ID, CIUDAD_ID, ESTADO_ID, PAIS_ID, "
    "USAR_PARA_ENVIOS, USAR_PARA_FACTURAR, ES_NUEVO) "
    "VALUES (:DIR_CLI_ID, :CLIENTE_ID, 0, 0, 0, 'N', 'N', 'S')";

constexpr std::string_view kUpdate =
    "UPDATE KXRUTA_DIRS_CLIENTES SET NOMBRE_CONSIG = :NOMBRE_CONSIG, CONTACTO = :CONTACTO, "
    "RFC_CURP = :RFC_CURP, USAR_PARA_FACTURAR = :USAR_PARA_FACTURAR, "
    "USAR_PARA_ENVIOS = :USAR_PARA_ENVIOS, CIUD_EST_PAIS = :CIUD_EST_PAIS, COLONIA = :COLONIA, "
    "CODIGO_POSTAL = :CODIGO_POSTAL, NOMBRE_CALLE = :NOMBRE_CALLE, TELEFONO1 = :TELEFONO1, "
    "NUM_EXTERIOR = :NUM_EXTERIOR, NUM_INTERIOR = :NUM_INTERIOR, REFERENCIA = :REFERENCIA, "
    "CALLE = :CALLE, CIUDAD_ID = :CIUDAD_ID, ESTADO_ID = :ESTADO_ID, PAIS_ID = :PAIS_ID "
    "WHERE DIR_CLI_ID = :DIR_CLI_ID";

// Leaves out the rows of the same customer, and with them the row store has just written, so a
// name counts as taken only when another customer has it.
constexpr std::string_view kSameName =
    "SELECT DIR_CLI_ID FROM KXRUTA_DIRS_CLIENTES WHERE NOMBRE_CONSIG = :NOMBRE_CONSIG AND "
    "CLIENTE_ID <> :CLIENTE_ID";

std::optional<std::string> text_or_null(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

// Null, zero and negative ids leave the kept one as it was: with 7 kept, a null or 0 keeps 7 and a
// 12 replaces it.
void copy_above_zero(const std::optional<std::int64_t>& chosen, std::int64_t& kept) {
    if (chosen.value_or(0) > 0)
        kept = *chosen;
}

}  // namespace

// The interior number comes before the exterior one: street "Reforma", interior "B", exterior "12"
// and colonia "Centro" give "Reforma B 12 Centro".
std::string calle_text(const NewConsigneeFields& fields) {
    return fields.NOMBRE_CALLE + " " + fields.NUM_INTERIOR + " " + fields.NUM_EXTERIOR + " " +
           fields.COLONIA;
}

// Sets CLIENTE_ID before asking for the address id, so if that request throws while DIR_CLI_ID is
// empty, store can run begin again for the same customer.
void NewConsignee::begin(db::Transaction& transaction, std::int64_t id_cliente) {
    CLIENTE_ID = id_cliente;
    DIR_CLI_ID = gen_docto_id(transaction);
    ciudad_id_ = estado_id_ = pais_id_ = 0;
    db::Statement insert(transaction, kInsert);
    insert.set("DIR_CLI_ID", *DIR_CLI_ID);
    insert.set("CLIENTE_ID", CLIENTE_ID);
    insert.execute();
}

void NewConsignee::store(db::Transaction& transaction, const NewConsigneeFields& fields) {
    if (!DIR_CLI_ID)
        begin(transaction, CLIENTE_ID);
    if (fields.city) {
        copy_above_zero(fields.city->CIUDAD_ID, ciudad_id_);
        copy_above_zero(fields.city->ESTADO_ID, estado_id_);
        copy_above_zero(fields.city->PAIS_ID, pais_id_);
    } else {
        // No city chosen is no city, not the first one of the list.
        ciudad_id_ = estado_id_ = pais_id_ = 0;
    }
    db::Statement update(transaction, kUpdate);
    update.set("NOMBRE_CONSIG", text_or_null(fields.NOMBRE_CONSIG));
    update.set("CONTACTO", text_or_null(fields.CONTACTO));
    update.set("RFC_CURP", text_or_null(fields.RFC_CURP));
    update.set("USAR_PARA_FACTURAR", fields.USAR_PARA_FACTURAR ? "S" : "N");
    update.set("USAR_PARA_ENVIOS", fields.USAR_PARA_ENVIOS ? "S" : "N");
    if (fields.city)
        update.set("CIUD_EST_PAIS", text_or_null(stored_city_text(*fields.city)));
    else
        update.set_null("CIUD_EST_PAIS");
    update.set("COLONIA", text_or_null(fields.COLONIA));
    update.set("CODIGO_POSTAL", text_or_null(fields.CODIGO_POSTAL));
    update.set("NOMBRE_CALLE", text_or_null(fields.NOMBRE_CALLE));
    update.set("TELEFONO1", text_or_null(fields.TELEFONO1));
    update.set("NUM_EXTERIOR", text_or_null(fields.NUM_EXTERIOR));
    update.set("NUM_INTERIOR", text_or_null(fields.NUM_INTERIOR));
    update.set("REFERENCIA", text_or_null(fields.REFERENCIA));
    // Needs no text_or_null, since three separators remain even when all four parts are empty.
    update.set("CALLE", calle_text(fields));
    update.set("CIUDAD_ID", ciudad_id_);
    update.set("ESTADO_ID", estado_id_);
    update.set("PAIS_ID", pais_id_);
    update.set("DIR_CLI_ID", *DIR_CLI_ID);
    update.execute();
}

SaveOutcome NewConsignee::save(db::Transaction& transaction, const NewConsigneeFields& fields) {
    store(transaction, fields);
    if (is_blank(fields.NOMBRE_CALLE))
        return {false, std::string(kStreetRequired), FormField::NombreCalle};
    if (is_blank(fields.NOMBRE_CONSIG))
        return {false, std::string(kConsigneeNameRequired), FormField::Nombre};
    db::Statement query(transaction, kSameName);
    query.set("NOMBRE_CONSIG", text_or_null(fields.NOMBRE_CONSIG));
    query.set("CLIENTE_ID", CLIENTE_ID);
    query.open();
    bool found = false;
    // Stops at the first id of 1 or more; a null id reads as 0 and is passed over.
    while (!found && query.fetch())
        found = query.get_int64(0).value_or(0) >= 1;
    query.close();
    if (found)
        return {false, std::string(kConsigneeNameExists), FormField::Nombre};
    transaction.commit();
    return {true, std::nullopt, FormField::None};
}

}  // namespace velmor::client

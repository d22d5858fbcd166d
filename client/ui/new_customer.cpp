/*
 * Creates and fills the database row of a new customer, and supplies the id generator and the
 * blank test that the address code uses too. begin inserts a bare row under a generated id, store
 * updates it from the form, and save stores first, then checks, then commits. The transaction
 * belongs to the caller; a refused save returns without committing or rolling back. CLIENTE_ID
 * tells whether an id was obtained, and both the update and the duplicate checks need it.
 */
#include "client/ui/new_customer.h"

namespace velmor::client {
namespace {

constexpr std::string_view kInsert =
    "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, CIUDAD_ID, ESTADO_ID, PAIS_ID, ES_NUEVO) "
    "VALUES (:CLIENTE_ID, 0, 0, 0, 'S')";

constexpr std::string_view kUpdate =
    "UPDATE KXRUTA_CLIENTES SET NOMBRE = :NOMBRE, CONTACTO1 = :CONTACTO1, "
    "RFC_CURP = :RFC_CURP, CIUD_EST_PAIS = :CIUD_EST_PAIS, COLONIA = :COLONIA, "
    "CODIGO_POSTAL = :CODIGO_POSTAL, NOMBRE_CALLE = :NOMBRE_CALLE, TELEFONO1 = :TELEFONO1, "
    "NUM_EXTERIOR = :NUM_EXTERIOR, NUM_INTERIOR = :NUM_INTERIOR, REFERENCIA = :REFERENCIA, "
    "CLAVE_CLIENTE = :CLAVE_CLIENTE, CIUDAD_ID = :CIUDAD_ID, ESTADO_ID = :ESTADO_ID, "
    "PAIS_ID = :PAIS_ID, ES_NUEVO = 'S' "
    "WHERE CLIENTE_ID = :CLIENTE_ID";

// Excluding the own id matters because save stores before it checks: the new row already carries
// the name and would otherwise match itself.
constexpr std::string_view kSameName =
    "SELECT CLIENTE_ID FROM KXRUTA_CLIENTES WHERE NOMBRE = :NOMBRE AND CLIENTE_ID <> :CLIENTE_ID";
constexpr std::string_view kSameKey =
    "SELECT CLIENTE_ID FROM KXRUTA_CLIENTES WHERE CLAVE_CLIENTE = :CLAVE_CLIENTE AND "
    "CLIENTE_ID <> :CLIENTE_ID";

std::optional<std::string> text_or_null(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

// Another customer found by the check (id above 0).
bool other_found(db::Transaction& transaction, std::string_view sql, std::string_view field,
                 const std::string& value, std::int64_t id) {
    db::Statement query(transaction, sql);
    // An empty value becomes null, and in SQL a comparison with null matches no row; save turns
    // blank values away before it gets here.
    query.set(field, text_or_null(value));
    query.set("CLIENTE_ID", id);
    query.open();
    bool found = false;
    while (!found && query.fetch())
        found = query.get_int64(0).value_or(0) > 0;
    query.close();
    return found;
}

}  // namespace

// Empty text counts as blank too, since the search finds nothing in it. A space followed by a tab
// gives true; " a" gives false because the search stops at position 1.
bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::int64_t gen_docto_id(db::Transaction& transaction) {
    db::Statement procedure(transaction, "EXECUTE PROCEDURE KXRUTA_GEN_DOCTO_ID");
    procedure.execute();
    // A null result comes back as 0, not as an error.
    return procedure.get_int64(0).value_or(0);
}

void NewCustomer::begin(db::Transaction& transaction) {
    CLIENTE_ID = gen_docto_id(transaction);
    db::Statement insert(transaction, kInsert);
    insert.set("CLIENTE_ID", *CLIENTE_ID);
    insert.execute();
}

void NewCustomer::store(db::Transaction& transaction, const NewCustomerFields& fields) {
    // Covers the case where an earlier begin failed before it got an id.
    if (!CLIENTE_ID)
        begin(transaction);
    db::Statement update(transaction, kUpdate);
    update.set("NOMBRE", text_or_null(fields.NOMBRE));
    update.set("CONTACTO1", text_or_null(fields.CONTACTO1));
    update.set("RFC_CURP", text_or_null(fields.RFC_CURP));
    update.set("COLONIA", text_or_null(fields.COLONIA));
    update.set("CODIGO_POSTAL", text_or_null(fields.CODIGO_POSTAL));
    update.set("NOMBRE_CALLE", text_or_null(fields.NOMBRE_CALLE));
    update.set("TELEFONO1", text_or_null(fields.TELEFONO1));
    update.set("NUM_EXTERIOR", text_or_null(fields.NUM_EXTERIOR));
    update.set("NUM_INTERIOR", text_or_null(fields.NUM_INTERIOR));
    update.set("REFERENCIA", text_or_null(fields.REFERENCIA));
    update.set("CLAVE_CLIENTE", text_or_null(fields.CLAVE_CLIENTE));
    if (fields.city) {
        update.set("CIUD_EST_PAIS", text_or_null(stored_city_text(*fields.city)));
        // The ids go in as the city holds them, whereas NewConsignee::store copies only those
        // above 0.
        update.set("CIUDAD_ID", fields.city->CIUDAD_ID);
        update.set("ESTADO_ID", fields.city->ESTADO_ID);
        update.set("PAIS_ID", fields.city->PAIS_ID);
    } else {
        // No city chosen is no city, not the first one of the list.
        update.set_null("CIUD_EST_PAIS");
        update.set("CIUDAD_ID", std::int64_t{0});
        update.set("ESTADO_ID", std::int64_t{0});
        update.set("PAIS_ID", std::int64_t{0});
    }
    update.set("CLIENTE_ID", *CLIENTE_ID);
    update.execute();
}

SaveOutcome NewCustomer::save(db::Transaction& transaction, const NewCustomerFields& fields) {
    // A store the database refuses (the unique index on the name) is told by the check that
    // fails; the refusal stands when none does. The failed statement leaves the row as it was.
    std::optional<db::Error> refused;
    try {
        store(transaction, fields);
    } catch (const db::Error& e) {
        // Without an id the checks below would dereference an empty optional, so the error goes
        // straight to the caller.
        if (!CLIENTE_ID)
            throw;
        refused = e;
    }
    // The first failing check decides the answer: with street and name both blank, only the street
    // is reported.
    if (is_blank(fields.NOMBRE_CALLE))
        return {false, std::string(kStreetRequired), FormField::NombreCalle};
    if (is_blank(fields.CLAVE_CLIENTE))
        return {false, std::string(kCustomerKeyRequired), FormField::ClaveCliente};
    if (is_blank(fields.NOMBRE))
        return {false, std::string(kCustomerNameRequired), FormField::Nombre};
    if (other_found(transaction, kSameName, "NOMBRE", fields.NOMBRE, *CLIENTE_ID))
        return {false, std::string(kCustomerNameExists), FormField::Nombre};
    if (other_found(transaction, kSameKey, "CLAVE_CLIENTE", fields.CLAVE_CLIENTE, *CLIENTE_ID))
        return {false, std::string(kCustomerKeyExists), FormField::ClaveCliente};
    // Reached only when no check explains the error; throwing here also skips the commit.
    if (refused)
        throw *refused;
    transaction.commit();
    return {true, std::nullopt, FormField::None};
}

}  // namespace velmor::client

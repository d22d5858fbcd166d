#include "client/shell/new_customer.h"

#include "client/database_server.h"
#include "client/shell/tables.h"

namespace velmor::client {

void NewCustomer::begin(db::Transaction& transaction) {
    CLIENTE_ID = new_docto_id(transaction);
    tables::clientes::insert_new(transaction, *CLIENTE_ID);
}

void NewCustomer::store(db::Transaction& transaction, const NewCustomerFields& fields) {
    if (!CLIENTE_ID)
        begin(transaction);
    // No city chosen is no city, not the first one of the list.
    CityIds ids;
    if (fields.city)
        ids = {fields.city->CIUDAD_ID, fields.city->ESTADO_ID, fields.city->PAIS_ID};
    tables::clientes::update_new(transaction, *CLIENTE_ID, fields, ids);
}

SaveOutcome NewCustomer::save(db::Transaction& transaction, const NewCustomerFields& fields) {
    // A store the database refuses (the unique index on the name) is told by the check that
    // fails; the refusal stands when none does. The failed statement leaves the row as it was.
    std::optional<db::Error> refusal;
    try {
        store(transaction, fields);
    } catch (const db::Error& e) {
        if (!CLIENTE_ID)
            throw;
        refusal = e;
    }
    if (is_blank(fields.NOMBRE_CALLE))
        return refused(kStreetRequired, FormField::NombreCalle);
    if (is_blank(fields.CLAVE_CLIENTE))
        return refused(kCustomerKeyRequired, FormField::ClaveCliente);
    if (is_blank(fields.NOMBRE))
        return refused(kCustomerNameRequired, FormField::Nombre);
    if (tables::clientes::other_with_name(transaction, *CLIENTE_ID, fields.NOMBRE))
        return refused(kCustomerNameExists, FormField::Nombre);
    if (tables::clientes::other_with_key(transaction, *CLIENTE_ID, fields.CLAVE_CLIENTE))
        return refused(kCustomerKeyExists, FormField::ClaveCliente);
    if (refusal)
        throw *refusal;
    transaction.commit();
    return {true, std::nullopt, FormField::None};
}

}  // namespace velmor::client

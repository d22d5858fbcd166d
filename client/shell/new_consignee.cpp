/*
 * Takes one delivery address through the caller's transaction: begin inserts a bare row, store
 * overwrites it with the captured fields, and save stores, checks and commits. The city, state and
 * country ids stay in the object between calls, so a later store builds on an earlier one.
 */
#include "client/shell/new_consignee.h"

#include "client/database_server.h"
#include "client/shell/tables.h"

namespace velmor::client {
namespace {

// A missing id or one of 0 or less leaves kept alone: with kept at 5, a chosen 0 still gives 5.
void copy_above_zero(const std::optional<std::int64_t>& chosen, std::int64_t& kept) {
    if (chosen.value_or(0) > 0)
        kept = *chosen;
}

}  // namespace

void NewConsignee::begin(db::Transaction& transaction, std::int64_t id_cliente) {
    CLIENTE_ID = id_cliente;
    DIR_CLI_ID = new_docto_id(transaction);
    ciudad_id_ = estado_id_ = pais_id_ = 0;
    tables::dirs_clientes::insert_new(transaction, *DIR_CLI_ID, CLIENTE_ID);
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
    tables::dirs_clientes::update_new(transaction, *DIR_CLI_ID, fields,
                                      {ciudad_id_, estado_id_, pais_id_});
}

SaveOutcome NewConsignee::save(db::Transaction& transaction, const NewConsigneeFields& fields) {
    // Storing before the checks means a refused save has already written the row in the open
    // transaction. DIR_CLI_ID is kept, so the next try updates that row.
    store(transaction, fields);
    if (is_blank(fields.NOMBRE_CALLE))
        return refused(kStreetRequired, FormField::NombreCalle);
    if (is_blank(fields.NOMBRE_CONSIG))
        return refused(kConsigneeNameRequired, FormField::Nombre);
    if (tables::dirs_clientes::other_customer_with_name(transaction, CLIENTE_ID,
                                                        fields.NOMBRE_CONSIG))
        return refused(kConsigneeNameExists, FormField::Nombre);
    transaction.commit();
    return {true, std::nullopt, FormField::None};
}

}  // namespace velmor::client

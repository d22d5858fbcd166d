/*
 * Declares three customer record lists as typed views over an XML tree, each built from a field
 * table that the macros below expand into an item type, a collection and a document getter. The
 * records hold no copy of their own: reading a field looks up the child element at that moment,
 * and writing it changes the tree. CliArt and CliLinGru rows carry the same cliente_id tag as
 * Cliente, but nothing here checks that a matching customer exists.
 */
#pragma once
// Customer catalogue documents: Clientes, CliArts and CliLinGrus.
#include "messages/documents/binding.h"
#include "messages/documents/field_macros.h"

namespace velmor::documents {

// Ventas, cobros, saldo_vencido and the other amounts are Text, so callers get the string as it
// stands in the document and must convert it themselves before any arithmetic. Only cliente_id,
// dias_atraso and diaVisita pass through the integer conversion. XML names are case-sensitive, so
// the capital V in diaVisita has to stay.
#define VELMOR_CLIENTE_FIELDS(X)                      \
    X(Int, Cliente_id, "cliente_id")                  \
    X(Text, Nombre, "nombre")                         \
    X(Text, Clave, "clave")                           \
    X(Text, Contacto1, "contacto1")                   \
    X(Text, Estatus, "estatus")                       \
    X(Text, Causa_susp, "causa_susp")                 \
    X(Text, Condicion_pago, "condicion_pago")         \
    X(Text, Tipo_cliente, "tipo_cliente")             \
    X(Text, Zona_cliente, "zona_cliente")             \
    X(Text, Cobrador, "cobrador")                     \
    X(Text, Vendedor, "vendedor")                     \
    X(Text, Notas, "notas")                           \
    X(Text, Ventas, "ventas")                         \
    X(Text, Cobros, "cobros")                         \
    X(Text, Telefono1, "telefono1")                   \
    X(Text, Email, "email")                           \
    X(Text, Descuento, "descuento")                   \
    X(Text, Direccion, "direccion")                   \
    X(Text, Anticipos, "anticipos")                   \
    X(Text, Credito_disponible, "credito_disponible") \
    X(Text, Saldo_vencido, "saldo_vencido")           \
    X(Text, Saldo_por_vencer, "saldo_por_vencer")     \
    X(Text, Nombre_precio, "nombre_precio")           \
    X(Text, Via_embarque, "via_embarque")             \
    X(Text, Ciud_est_pais, "ciud_est_pais")           \
    X(Text, Es_exclusivo, "es_exclusivo")             \
    X(Int, Dias_atraso, "dias_atraso")                \
    X(Int, DiaVisita, "diaVisita")                    \
    X(Text, Clave_cliente, "clave_cliente")

// Both ids are Int but descuento is Text: for <descuento>5</descuento> the caller receives the
// string "5", not a number.
#define VELMOR_CLI_ART_FIELDS(X)       \
    X(Int, Cliente_id, "cliente_id")   \
    X(Int, Articulo_id, "articulo_id") \
    X(Text, Descuento, "descuento")    \
    X(Text, Es_exclusivo, "es_exclusivo")

// Unlike articulo_id in the table above, grupoLinea is Text, so a group code need not be numeric.
#define VELMOR_CLI_LIN_GRU_FIELDS(X)  \
    X(Int, Cliente_id, "cliente_id")  \
    X(Text, GrupoLinea, "grupoLinea") \
    X(Text, Descuento, "descuento")   \
    X(Text, Es_exclusivo, "es_exclusivo")

VELMOR_ITEM_TYPE(Cliente, VELMOR_CLIENTE_FIELDS)
VELMOR_COLLECTION_TYPE(Clientes, Cliente, "Cliente", Cliente)
VELMOR_DOCUMENT_GETTER(Clientes, Clientes)

VELMOR_ITEM_TYPE(CliArt, VELMOR_CLI_ART_FIELDS)
VELMOR_COLLECTION_TYPE(CliArts, CliArt, "CliArt", CliArt)
VELMOR_DOCUMENT_GETTER(CliArts, CliArts)

VELMOR_ITEM_TYPE(CliLinGru, VELMOR_CLI_LIN_GRU_FIELDS)
VELMOR_COLLECTION_TYPE(CliLinGrus, CliLinGru, "CliLinGru", CliLinGru)
VELMOR_DOCUMENT_GETTER(CliLinGrus, CliLinGrus)

}  // namespace velmor::documents

#undef VELMOR_CLIENTE_FIELDS
#undef VELMOR_CLI_ART_FIELDS
#undef VELMOR_CLI_LIN_GRU_FIELDS
#include "messages/documents/field_macros_end.h"

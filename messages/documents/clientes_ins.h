/*
 * Declares two upload record lists as typed views over an XML tree, where setting a field writes
 * the child element and creates it if it is missing. A field that is never set leaves no element
 * behind, so a record contains just what the caller wrote. As in the other catalogues, each field
 * table feeds an item type, then its collection and document getter.
 */
#pragma once
// New customer and new consignee upload documents: ClientesIns and DirsClientesIns.
#include "messages/documents/binding.h"
#include "messages/documents/field_macros.h"

namespace velmor::documents {

// The tag strings are the wire names and their case matters: ciudad_Id, estado_Id and pais_Id have
// a capital I, while cliente_id does not. The city appears twice, as free text in ciudad and as an
// integer in ciudad_Id, and setting one leaves the other unchanged.
#define VELMOR_CLIENTE_INS_FIELDS(X)        \
    X(Int, Cliente_id, "cliente_id")        \
    X(Text, Nombre, "nombre")               \
    X(Text, Contacto1, "contacto1")         \
    X(Text, Nombre_calle, "nombre_calle")   \
    X(Text, No_ext, "no_ext")               \
    X(Text, No_int, "no_int")               \
    X(Text, Colonia, "colonia")             \
    X(Text, Referencia, "referencia")       \
    X(Text, Ciudad, "ciudad")               \
    X(Text, Telefono1, "telefono1")         \
    X(Text, Codigo_postal, "codigo_postal") \
    X(Text, Rfc, "rfc")                     \
    X(Text, Clave_cliente, "clave_cliente") \
    X(Int, Ciudad_Id, "ciudad_Id")          \
    X(Int, Estado_Id, "estado_Id")          \
    X(Int, Pais_Id, "pais_Id")

// Here the customer id is tagged Cliente_id with a capital C, whereas the table above uses
// cliente_id; the two are different elements in XML, so the tables can't share that row.
// UsarEnvios and UsarFacturar are Text, so no boolean conversion takes place.
#define VELMOR_DIRS_CLIENTE_INS_FIELDS(X)   \
    X(Int, DirCli_id, "DirCli_id")          \
    X(Int, Cliente_id, "Cliente_id")        \
    X(Text, Cliente, "Cliente")             \
    X(Text, ClaveCliente, "ClaveCliente")   \
    X(Text, Nombre, "nombre")               \
    X(Text, Contacto1, "contacto1")         \
    X(Text, Nombre_calle, "nombre_calle")   \
    X(Text, No_ext, "no_ext")               \
    X(Text, No_int, "no_int")               \
    X(Text, Colonia, "colonia")             \
    X(Text, Referencia, "referencia")       \
    X(Text, Ciudad, "ciudad")               \
    X(Text, Telefono1, "telefono1")         \
    X(Text, Codigo_postal, "codigo_postal") \
    X(Text, Rfc, "rfc")                     \
    X(Int, Ciudad_Id, "ciudad_Id")          \
    X(Int, Estado_Id, "estado_Id")          \
    X(Int, Pais_Id, "pais_Id")              \
    X(Text, UsarEnvios, "UsarEnvios")       \
    X(Text, UsarFacturar, "UsarFacturar")

VELMOR_ITEM_TYPE(ClienteIns, VELMOR_CLIENTE_INS_FIELDS)
VELMOR_COLLECTION_TYPE(ClientesIns, ClienteIns, "ClienteIns", ClienteIns)
VELMOR_DOCUMENT_GETTER(ClientesIns, ClientesIns)

VELMOR_ITEM_TYPE(DirsClienteIns, VELMOR_DIRS_CLIENTE_INS_FIELDS)
VELMOR_COLLECTION_TYPE(DirsClientesIns, DirsClienteIns, "DirsClienteIns", DirsClienteIns)
VELMOR_DOCUMENT_GETTER(DirsClientesIns, DirsClientesIns)

}  // namespace velmor::documents

#undef VELMOR_CLIENTE_INS_FIELDS
#undef VELMOR_DIRS_CLIENTE_INS_FIELDS
#include "messages/documents/field_macros_end.h"

/*
 * Binds two independent lists, each with its own root getter, GetDirsClientes and GetCiudades. A
 * DirCliente gives its ciudad as text and has no city id, so only that text can relate it to a
 * Ciudad. The accessors hand out SIN VALOR like any other text; comparing with kSinValor is left
 * to the caller.
 */
#pragma once
// Consignee address and city catalogue documents: DirsClientes and Ciudades.
#include "messages/documents/binding.h"
#include "messages/documents/field_macros.h"

namespace velmor::documents {

// "SIN VALOR" stands for no value in calle, via_embarque, telefono1 and email.
inline constexpr std::string_view kSinValor = "SIN VALOR";

#define VELMOR_DIR_CLIENTE_FIELDS(X)        \
    X(Int, Dir_cli_id, "dir_cli_id")        \
    X(Int, Cliente_id, "cliente_id")        \
    X(Text, Nombre_consig, "nombre_consig") \
    X(Text, Calle, "calle")                 \
    X(Text, Codigo_postal, "codigo_postal") \
    X(Text, Rfc_curp, "rfc_curp")           \
    X(Text, Via_embarque, "via_embarque")   \
    X(Text, Ciudad, "ciudad")               \
    X(Text, Telefono1, "telefono1")         \
    X(Text, Email, "email")

// The id tags mix cases, as in ciudad_Id, and lookup is case-sensitive: ciudad_id would find
// nothing.
#define VELMOR_CIUDAD_FIELDS(X)    \
    X(Text, Ciudad, "ciudad")      \
    X(Text, Estado, "estado")      \
    X(Text, Pais, "pais")          \
    X(Int, Ciudad_Id, "ciudad_Id") \
    X(Int, Estado_Id, "estado_Id") \
    X(Int, Pais_Id, "pais_Id")

VELMOR_ITEM_TYPE(DirCliente, VELMOR_DIR_CLIENTE_FIELDS)
VELMOR_COLLECTION_TYPE(DirsClientes, DirCliente, "DirCliente", DirCliente)
VELMOR_DOCUMENT_GETTER(DirsClientes, DirsClientes)

VELMOR_ITEM_TYPE(Ciudad, VELMOR_CIUDAD_FIELDS)
VELMOR_COLLECTION_TYPE(Ciudades, Ciudad, "Ciudad", Ciudad)
VELMOR_DOCUMENT_GETTER(Ciudades, Ciudades)

}  // namespace velmor::documents

#undef VELMOR_DIR_CLIENTE_FIELDS
#undef VELMOR_CIUDAD_FIELDS
#include "messages/documents/field_macros_end.h"

/*
 * Binds a flat list of Cobro elements to typed accessors: GetCobros wraps the document root,
 * Get_Cobro picks an item by index, and each Get_/Set_ pair works on one child element of that
 * item. Importe and Anticipo go in and out as text, so no numeric conversion touches their digits.
 */
#pragma once
// Collection upload document: Cobros > Cobro.
#include "messages/documents/binding.h"
#include "messages/documents/field_macros.h"

namespace velmor::documents {

#define VELMOR_COBRO_FIELDS(X)               \
    X(Int, Cobro_id, "cobro_id")             \
    X(Text, Fecha, "fecha")                  \
    X(Text, Aplicacion, "aplicacion")        \
    X(Text, Folio, "folio")                  \
    X(Int, Cliente_id, "cliente_id")         \
    X(Text, Importe, "importe")              \
    X(Int, Forma_cobro_id, "forma_cobro_id") \
    X(Text, Descripcion, "descripcion")      \
    X(Text, Anticipo, "anticipo")            \
    X(Text, Estatus, "estatus")              \
    X(Int, Visita_id, "visita_id")           \
    X(Text, Folio_factura, "folio_factura")  \
    X(Text, Referencia, "referencia")        \
    X(Text, Banco, "banco")                  \
    X(Text, No_cheque, "no_cheque")

VELMOR_ITEM_TYPE(Cobro, VELMOR_COBRO_FIELDS)
VELMOR_COLLECTION_TYPE(Cobros, Cobro, "Cobro", Cobro)
VELMOR_DOCUMENT_GETTER(Cobros, Cobros)

}  // namespace velmor::documents

#undef VELMOR_COBRO_FIELDS
#include "messages/documents/field_macros_end.h"

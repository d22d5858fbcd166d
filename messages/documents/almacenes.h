/*
 * Builds the typed view of the warehouse catalogue from one table of fields: the table feeds the
 * item type, the collection is built on that item, and the getter hands out the collection as the
 * document's root. The table macro is undefined at the end, so it cannot leak into files that
 * include this one.
 */
#pragma once
// Warehouse catalogue document: ALMACENES > ALMACEN, every name upper case.
#include "messages/documents/binding.h"
#include "messages/documents/field_macros.h"

namespace velmor::documents {

// Only the two ids are Int. CODIGO_POSTAL is Text, so a code such as "01000" keeps its leading
// zero.
#define VELMOR_ALMACEN_FIELDS(X)            \
    X(Int, ALMACEN_ID, "ALMACEN_ID")        \
    X(Text, NOMBRE, "NOMBRE")               \
    X(Text, NOMBRE_ABREV, "NOMBRE_ABREV")   \
    X(Text, ES_PPAL, "ES_PPAL")             \
    X(Text, ES_PREDET, "ES_PREDET")         \
    X(Text, CALLE, "CALLE")                 \
    X(Text, NOMBRE_CALLE, "NOMBRE_CALLE")   \
    X(Text, NUM_EXTERIOR, "NUM_EXTERIOR")   \
    X(Text, NUM_INTERIOR, "NUM_INTERIOR")   \
    X(Text, COLONIA, "COLONIA")             \
    X(Text, POBLACION, "POBLACION")         \
    X(Text, REFERENCIA, "REFERENCIA")       \
    X(Int, CIUDAD_ID, "CIUDAD_ID")          \
    X(Text, CODIGO_POSTAL, "CODIGO_POSTAL") \
    X(Text, TELEFONO1, "TELEFONO1")         \
    X(Text, TELEFONO2, "TELEFONO2")         \
    X(Text, CIUDAD, "CIUDAD")               \
    X(Text, ESTADO, "ESTADO")               \
    X(Text, PAIS, "PAIS")

VELMOR_ITEM_TYPE(ALMACEN, VELMOR_ALMACEN_FIELDS)
VELMOR_COLLECTION_TYPE(ALMACENES, ALMACEN, "ALMACEN", ALMACEN)
VELMOR_DOCUMENT_GETTER(ALMACENES, ALMACENES)

}  // namespace velmor::documents

#undef VELMOR_ALMACEN_FIELDS
#include "messages/documents/field_macros_end.h"

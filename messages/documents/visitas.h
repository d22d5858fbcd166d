/*
 * Declares the typed XML binding of a visit upload: a Visitas collection whose items are Visita
 * elements, each with the fields of one table. The table drives the item class, the collection
 * names that class and the getter names the collection, so the three macros keep this order. The
 * table macro can be undefined only after its last use.
 */
#pragma once
// Visit upload document: Visitas > Visita.
#include "messages/documents/binding.h"
#include "messages/documents/field_macros.h"

namespace velmor::documents {

// Only VisitaId is an Int; the date, hours, totals and coordinates are Text and carry no numeric
// type here.
#define VELMOR_VISITA_FIELDS(X)                                     \
    X(Int, VisitaId, "VisitaId")                                    \
    X(Text, Fecha, "Fecha")                                         \
    X(Text, Agente, "Agente")                                       \
    X(Text, Cliente, "Cliente")                                     \
    X(Text, TotalCobros, "TotalCobros")                             \
    X(Text, TotalPedidos, "TotalPedidos")                           \
    X(Text, MotivoVisitaInefectivaCob, "MotivoVisitaInefectivaCob") \
    X(Text, MotivoVisitaInefectivaPed, "MotivoVisitaInefectivaPed") \
    X(Text, HoraInicio, "HoraInicio")                               \
    X(Text, HoraFin, "HoraFin")                                     \
    X(Text, Observaciones, "Observaciones")                         \
    X(Text, Latitud, "Latitud")                                     \
    X(Text, Longitud, "Longitud")                                   \
    X(Text, Altura, "Altura")

VELMOR_ITEM_TYPE(Visita, VELMOR_VISITA_FIELDS)
VELMOR_COLLECTION_TYPE(Visitas, Visita, "Visita", Visita)
VELMOR_DOCUMENT_GETTER(Visitas, Visitas)

}  // namespace velmor::documents

#undef VELMOR_VISITA_FIELDS
#include "messages/documents/field_macros_end.h"

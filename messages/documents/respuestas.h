/*
 * Binds two flat replies whose item type is itself the root, so GetRespuestaClaAgente and
 * GetRespuestaGenerica return the field accessors directly, with no collection or index in
 * between. Every field is text, flags and counters included, so reading one involves no numeric
 * conversion.
 */
#pragma once
// Reply documents of the handshake and of the verifications (no XML declaration).
#include "messages/documents/binding.h"
#include "messages/documents/field_macros.h"

namespace velmor::documents {

#define VELMOR_RESPUESTA_CLA_AGENTE_FIELDS(X)     \
    X(Text, ClaveAgente, "ClaveAgente")           \
    X(Text, SerieP, "SerieP")                     \
    X(Text, SerieC, "SerieC")                     \
    X(Text, ConsecutivoP, "ConsecutivoP")         \
    X(Text, BaseDatos, "BaseDatos")               \
    X(Text, AutCobros, "AutCobros")               \
    X(Text, ActivarDepositos, "ActivarDepositos") \
    X(Text, SincronizarAlmacenes, "SincronizarAlmacenes")

// An absent Error and an empty one both read as the empty string, so Get_Error alone cannot tell
// them apart.
#define VELMOR_RESPUESTA_GENERICA_FIELDS(X) \
    X(Text, Mensaje1, "Mensaje1")           \
    X(Text, Mensaje2, "Mensaje2")           \
    X(Text, Mensaje3, "Mensaje3")           \
    X(Text, Mensaje4, "Mensaje4")           \
    X(Text, Error, "Error")

VELMOR_ITEM_TYPE(RespuestaClaAgente, VELMOR_RESPUESTA_CLA_AGENTE_FIELDS)
VELMOR_ITEM_TYPE(RespuestaGenerica, VELMOR_RESPUESTA_GENERICA_FIELDS)

VELMOR_DOCUMENT_GETTER(RespuestaClaAgente, RespuestaClaAgente)
VELMOR_DOCUMENT_GETTER(RespuestaGenerica, RespuestaGenerica)

}  // namespace velmor::documents

#undef VELMOR_RESPUESTA_CLA_AGENTE_FIELDS
#undef VELMOR_RESPUESTA_GENERICA_FIELDS
#include "messages/documents/field_macros_end.h"

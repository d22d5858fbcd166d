/*
 * Declares three small catalogues as typed views over an XML tree. For each one, a field table
 * pairs an accessor name with a child element tag and a value kind, and the macros below turn it
 * into an item type, a collection and a document getter. The tables must stay defined until the
 * item types have used them, and are undefined at the end so they don't reach includers.
 */
#pragma once
// Payment-form, visit-reason and bank-account catalogue documents.
#include "messages/documents/binding.h"
#include "messages/documents/field_macros.h"

namespace velmor::documents {

// Int goes through the integer conversion, while Text hands over the element's string unconverted;
// a missing moneda_id therefore reads as empty text, which the integer reader treats as Null.
#define VELMOR_FORMA_COBRO_FIELDS(X)         \
    X(Int, Forma_cobro_id, "forma_cobro_id") \
    X(Text, Nombre, "nombre")                \
    X(Int, Moneda_id, "moneda_id")           \
    X(Text, Manejo_refer, "manejo_refer")    \
    X(Text, Refer_obligatoria, "refer_obligatoria")

#define VELMOR_MOTIVO_VISITA_INEFECTIVA_FIELDS(X)        \
    X(Int, Motivo_inefectiva_id, "motivo_inefectiva_id") \
    X(Text, Motivo, "motivo")                            \
    X(Text, Tipo, "tipo")

#define VELMOR_CUENTA_BANCARIA_FIELDS(X)   \
    X(Int, Cuenta_ban_id, "cuenta_ban_id") \
    X(Text, Nombre, "nombre")

// The item type comes before its collection, which names it as the element type.
VELMOR_ITEM_TYPE(FormaCobro, VELMOR_FORMA_COBRO_FIELDS)
VELMOR_COLLECTION_TYPE(FormasCobro, FormaCobro, "FormaCobro", FormaCobro)
VELMOR_DOCUMENT_GETTER(FormasCobro, FormasCobro)

VELMOR_ITEM_TYPE(MotivoVisitaInefectiva, VELMOR_MOTIVO_VISITA_INEFECTIVA_FIELDS)
VELMOR_COLLECTION_TYPE(MotivosVisitasInefectivas, MotivoVisitaInefectiva, "MotivoVisitaInefectiva",
                       MotivoVisitaInefectiva)
VELMOR_DOCUMENT_GETTER(MotivosVisitasInefectivas, MotivosVisitasInefectivas)

VELMOR_ITEM_TYPE(CuentaBancaria, VELMOR_CUENTA_BANCARIA_FIELDS)
VELMOR_COLLECTION_TYPE(CuentasBancarias, CuentaBancaria, "CuentaBancaria", CuentaBancaria)
VELMOR_DOCUMENT_GETTER(CuentasBancarias, CuentasBancarias)

}  // namespace velmor::documents

#undef VELMOR_FORMA_COBRO_FIELDS
#undef VELMOR_MOTIVO_VISITA_INEFECTIVA_FIELDS
#undef VELMOR_CUENTA_BANCARIA_FIELDS
#include "messages/documents/field_macros_end.h"

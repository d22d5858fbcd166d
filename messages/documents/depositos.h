/*
 * Binds a two-level list: GetDepositos wraps the root, and each Deposito carries its own fields
 * plus a nested DepositosDet collection whose items refer to a cobro_id. The detail types are
 * declared first because TXMLDepositoType returns their collection by value.
 */
#pragma once
// Deposit upload document: Depositos > Deposito > DepositosDet > DepositoDet.
#include "messages/documents/binding.h"
#include "messages/documents/field_macros.h"

namespace velmor::documents {

#define VELMOR_DEPOSITO_DET_FIELDS(X)                \
    X(Int, Deposito_cc_det_id, "deposito_cc_det_id") \
    X(Text, Folio, "folio")                          \
    X(Int, Cobro_id, "cobro_id")

#define VELMOR_DEPOSITO_FIELDS(X)            \
    X(Int, Deposito_cc_id, "deposito_cc_id") \
    X(Text, Fecha, "fecha")                  \
    X(Int, Forma_cobro_id, "forma_cobro_id") \
    X(Int, Cuenta_ban_id, "cuenta_ban_id")   \
    X(Text, Referencia, "referencia")        \
    X(Text, Descripcion, "descripcion")      \
    X(Text, Importe, "importe")

VELMOR_ITEM_TYPE(DepositoDet, VELMOR_DEPOSITO_DET_FIELDS)
VELMOR_COLLECTION_TYPE(DepositosDet, DepositoDet, "DepositoDet", DepositoDet)

class TXMLDepositoType : public XmlNode {
  public:
    using XmlNode::XmlNode;
    // The nested DepositosDet is not part of the table, so ForEachField visits only the value
    // elements; code that walks a whole item has to take the details separately.
    VELMOR_FIELDS(TXMLDepositoType, VELMOR_DEPOSITO_FIELDS)
    TXMLDepositosDetType Get_DepositosDet() const {
        return GetNested<TXMLDepositosDetType>("DepositosDet");
    }
};
using IXMLDepositoType = TXMLDepositoType;
VELMOR_COLLECTION_TYPE(Depositos, Deposito, "Deposito", Deposito)
VELMOR_DOCUMENT_GETTER(Depositos, Depositos)

}  // namespace velmor::documents

#undef VELMOR_DEPOSITO_DET_FIELDS
#undef VELMOR_DEPOSITO_FIELDS
#include "messages/documents/field_macros_end.h"

/*
 * Binds an order to nested handles: GetPedidos wraps the root, Get_Pedido picks an item, and from
 * there Get_Enc and Get_Detalles lead to its two branches, with SubDetalles below each Det. Types
 * are declared from the innermost level outwards, because a nested getter returns its type by
 * value. Such a getter gives a handle even when the element is absent: reading through it leaves
 * the document as it is, and the first write creates the missing levels.
 */
#pragma once
// Order upload document: Pedidos > Pedido > Enc, Detalles > Det (attribute posicion) >
// SubDetalles > SubDet.
#include "messages/documents/binding.h"
#include "messages/documents/field_macros.h"

namespace velmor::documents {

#define VELMOR_ENC_FIELDS(X)                        \
    X(Int, PedidoId, "PedidoId")                    \
    X(Text, Fecha, "Fecha")                         \
    X(Text, Folio, "Folio")                         \
    X(Int, ClienteId, "ClienteId")                  \
    X(Text, OrdenCompra, "OrdenCompra")             \
    X(Text, FechaEntrega, "FechaEntrega")           \
    X(Int, MonedaId, "MonedaId")                    \
    X(Text, Descripcion, "Descripcion")             \
    X(Text, ImporteNeto, "ImporteNeto")             \
    X(Text, TotalImpuestos, "TotalImpuestos")       \
    X(Text, Estatus, "Estatus")                     \
    X(Int, VisitaId, "VisitaId")                    \
    X(Text, SustituirImpuesto, "SustituirImpuesto") \
    X(Int, AlmacenId, "AlmacenId")                  \
    X(Int, DirConsigId, "DirConsigId")

// Posicion is the one attribute in this table and is read from the Det tag itself, while the other
// fields are child elements. The Kind decides this: with Int in place of AttrInt the accessor
// would look for a child element named posicion.
#define VELMOR_DET_FIELDS(X)                        \
    X(AttrInt, Posicion, "posicion")                \
    X(Int, PedidoDetId, "PedidoDetId")              \
    X(Int, PedidoId, "PedidoId")                    \
    X(Text, ClaveArticulo, "ClaveArticulo")         \
    X(Int, ArticuloId, "ArticuloId")                \
    X(Text, PrecioUnitario, "PrecioUnitario")       \
    X(Text, PrecioUnitarioImp, "PrecioUnitarioImp") \
    X(Text, PctjeDsctoPromo, "PctjeDsctoPromo")     \
    X(Text, PctjeDsctoVol, "PctjeDsctoVol")         \
    X(Text, PctjeDsctoCli, "PctjeDsctoCli")         \
    X(Text, PctjeDscto, "PctjeDscto")               \
    X(Text, PrecioTotalNeto, "PrecioTotalNeto")     \
    X(Text, PrecioTotalImp, "PrecioTotalImp")       \
    X(Text, Notas, "Notas")                         \
    X(Text, Unidades, "Unidades")

#define VELMOR_SUB_DET_FIELDS(X)              \
    X(Int, PedidoSubDetId, "PedidoSubDetId")  \
    X(Int, PedidoDetId, "PedidoDetId")        \
    X(Text, ClaveArticulo, "ClaveArticulo")   \
    X(Int, ArticuloId, "ArticuloId")          \
    X(Text, Unidades, "Unidades")             \
    X(Text, EsReemplazable, "EsReemplazable") \
    X(Text, ModUnidades, "ModUnidades")

VELMOR_ITEM_TYPE(SubDet, VELMOR_SUB_DET_FIELDS)
VELMOR_COLLECTION_TYPE(SubDetalles, SubDet, "SubDet", SubDet)

class TXMLDetType : public XmlNode {
  public:
    using XmlNode::XmlNode;
    // SubDetalles stays out of the table, so ForEachField does not report it and Get_SubDetalles
    // is the way to reach it.
    VELMOR_FIELDS(TXMLDetType, VELMOR_DET_FIELDS)
    TXMLSubDetallesType Get_SubDetalles() const {
        return GetNested<TXMLSubDetallesType>("SubDetalles");
    }
};
using IXMLDetType = TXMLDetType;
VELMOR_COLLECTION_TYPE(Detalles, Det, "Det", Det)

VELMOR_ITEM_TYPE(Enc, VELMOR_ENC_FIELDS)

class TXMLPedidoType : public XmlNode {
  public:
    using XmlNode::XmlNode;
    // Pedido has no value fields of its own, hence no field table and no ForEachField; everything
    // is reached through these two handles.
    TXMLEncType Get_Enc() const { return GetNested<TXMLEncType>("Enc"); }
    TXMLDetallesType Get_Detalles() const { return GetNested<TXMLDetallesType>("Detalles"); }
};
using IXMLPedidoType = TXMLPedidoType;
VELMOR_COLLECTION_TYPE(Pedidos, Pedido, "Pedido", Pedido)
VELMOR_DOCUMENT_GETTER(Pedidos, Pedidos)

}  // namespace velmor::documents

#undef VELMOR_ENC_FIELDS
#undef VELMOR_DET_FIELDS
#undef VELMOR_SUB_DET_FIELDS
#include "messages/documents/field_macros_end.h"

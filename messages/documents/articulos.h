/*
 * Maps the article catalogue onto typed nodes, three levels deep: the root collection holds
 * articles, and an article reaches its own collection of components through a nested getter. Two
 * field tables drive the simple values, each row pairing a value kind and a member name with the
 * exact tag in the XML. The types are declared from the inside out, because each level names the
 * one below it.
 */
#pragma once
// Article catalogue document: Articulos > articulo > Componentes > Componente. Written without
// an XML declaration.
#include "messages/documents/binding.h"
#include "messages/documents/field_macros.h"

namespace velmor::documents {

// Here the id's tag is "Articulo_id", with a capital, while the article's own table uses
// "articulo_id". Tags are compared case-sensitively, so the two spellings cannot be swapped.
#define VELMOR_COMPONENTE_FIELDS(X)           \
    X(Int, Articulo_id, "Articulo_id")        \
    X(Int, Componente_id, "Componente_id")    \
    X(Float, Unidades, "Unidades")            \
    X(Text, EsReemplazable, "EsReemplazable") \
    X(Text, PermitirModifUnid, "PermitirModifUnid")

// The member names start with a capital, but most tags do not; the rows from Estatus on, and only
// those, have capitalised tags. Copying a member name into the tag column would make the value
// read as empty, since a missing child reads as empty text. Contenido_unidad_compra is Text
// although its neighbours among the prices and units are Float, so its characters pass through
// unconverted.
#define VELMOR_ARTICULO_FIELDS(X)                                 \
    X(Int, Articulo_id, "articulo_id")                            \
    X(Text, Nombre, "nombre")                                     \
    X(Text, Unidad_venta, "unidad_venta")                         \
    X(Text, Unidad_compra, "unidad_compra")                       \
    X(Text, Contenido_unidad_compra, "contenido_unidad_compra")   \
    X(Text, Notas_compras, "notas_compras")                       \
    X(Text, Notas_ventas, "notas_ventas")                         \
    X(Text, Clave_articulo_principal, "clave_articulo_principal") \
    X(Text, Clave_articulo_alterna, "clave_articulo_alterna")     \
    X(Float, Precio_1, "precio_1")                                \
    X(Float, Precio_2, "precio_2")                                \
    X(Float, Precio_3, "precio_3")                                \
    X(Float, Precio_4, "precio_4")                                \
    X(Float, Precio_5, "precio_5")                                \
    X(Float, Precio_1_imp, "precio_1_imp")                        \
    X(Float, Precio_2_imp, "precio_2_imp")                        \
    X(Float, Precio_3_imp, "precio_3_imp")                        \
    X(Float, Precio_4_imp, "precio_4_imp")                        \
    X(Float, Precio_5_imp, "precio_5_imp")                        \
    X(Float, Descuento_promo, "descuento_promo")                  \
    X(Float, Descuento_vol_1, "descuento_vol_1")                  \
    X(Float, Descuento_vol_2, "descuento_vol_2")                  \
    X(Float, Descuento_vol_3, "descuento_vol_3")                  \
    X(Float, Unidades_vol_1, "unidades_vol_1")                    \
    X(Float, Unidades_vol_2, "unidades_vol_2")                    \
    X(Float, Unidades_vol_3, "unidades_vol_3")                    \
    X(Float, Existencia_alm_1, "existencia_alm_1")                \
    X(Text, Nombre_almacen_1, "nombre_almacen_1")                 \
    X(Float, Existencia_alm_2, "existencia_alm_2")                \
    X(Text, Nombre_almacen_2, "nombre_almacen_2")                 \
    X(Float, Existencia_alm_3, "existencia_alm_3")                \
    X(Text, Nombre_almacen_3, "nombre_almacen_3")                 \
    X(Float, Descuento_maximo, "descuento_maximo")                \
    X(Text, Dscto_vol_es_exclusivo, "dscto_vol_es_exclusivo")     \
    X(Text, Dscto_pro_es_exclusivo, "dscto_pro_es_exclusivo")     \
    X(Text, Linea_articulo, "linea_articulo")                     \
    X(Text, Grupo_linea, "grupo_linea")                           \
    X(Text, Nombre_precio_1, "nombre_precio_1")                   \
    X(Text, Nombre_precio_2, "nombre_precio_2")                   \
    X(Text, Nombre_precio_3, "nombre_precio_3")                   \
    X(Text, Nombre_precio_4, "nombre_precio_4")                   \
    X(Text, Nombre_precio_5, "nombre_precio_5")                   \
    X(Float, Precio_1_imp2, "precio_1_imp2")                      \
    X(Float, Precio_2_imp2, "precio_2_imp2")                      \
    X(Float, Precio_3_imp2, "precio_3_imp2")                      \
    X(Float, Precio_4_imp2, "precio_4_imp2")                      \
    X(Float, Precio_5_imp2, "precio_5_imp2")                      \
    X(Text, Estatus, "Estatus")                                   \
    X(Float, Umv, "Umv")                                          \
    X(Text, EsJuego, "EsJuego")                                   \
    X(Text, EsAlmacenable, "EsAlmacenable")                       \
    X(Text, AplicarFactorVenta, "AplicarFactorVenta")             \
    X(Float, FactorVenta, "FactorVenta")

// The component and its collection must come before the article class, whose getter returns
// TXMLComponentesType by value and so needs the complete type.
VELMOR_ITEM_TYPE(Componente, VELMOR_COMPONENTE_FIELDS)
VELMOR_COLLECTION_TYPE(Componentes, Componente, "Componente", Componente)

class TXMLArticuloType : public XmlNode {
  public:
    using XmlNode::XmlNode;
    // The simple fields come from the table, as in the other items; the class is written out
    // because it also needs a getter for a nested list, which the field table has no row for.
    VELMOR_FIELDS(TXMLArticuloType, VELMOR_ARTICULO_FIELDS)
    TXMLComponentesType Get_Componentes() const {
        // The name is the tag of the list element inside the article, not the tag of its items,
        // which is "Componente".
        return GetNested<TXMLComponentesType>("Componentes");
    }
};
using IXMLArticuloType = TXMLArticuloType;
// The item tag is the lower-case "articulo", while the root tag "Articulos" is capitalised; both
// must match the document exactly.
VELMOR_COLLECTION_TYPE(Articulos, Articulo, "articulo", Articulo)
VELMOR_DOCUMENT_GETTER(Articulos, Articulos)

}  // namespace velmor::documents

#undef VELMOR_COMPONENTE_FIELDS
#undef VELMOR_ARTICULO_FIELDS
#include "messages/documents/field_macros_end.h"

/*
 * Binds each article packet to typed classes, one namespace per packet. In each namespace an
 * attribute table generates the row class, Unit pairs that class with the shape of the metadata,
 * and the aliases instantiate the shared templates for Unit. A reader calls the namespace's
 * GetDATAPACKET on a document, goes through Get_ROWDATA to the rows and reads columns by name.
 * Table, row class, Unit and aliases must stay in that order, since each names the one before.
 * Every table carries ARTICULO_ID, by which rows of different packets can be matched.
 */
#pragma once
// Packets of the article catalogue: articles, keys, prices, stock, discounts and kit
// components.
#include "messages/packets/packet_binding.h"
#include "messages/packets/packet_macros.h"

namespace velmor::packets::ArticulosIO {
// One entry yields a getter, a setter and a kAttributes element: X(Int, ARTICULO_ID) gives
// Get_ARTICULO_ID and Set_ARTICULO_ID. The name is also the attribute looked up in the XML, so
// renaming an entry changes what is read. The ES_ columns are Text, so callers get strings, not
// booleans.
#define VELMOR_ARTICULOS_ROW(X)     \
    X(Int, ARTICULO_ID)             \
    X(Text, NOMBRE)                 \
    X(Text, UNIDAD_VENTA)           \
    X(Text, UNIDAD_COMPRA)          \
    X(Int, CONTENIDO_UNIDAD_COMPRA) \
    X(Text, NOTAS_COMPRAS)          \
    X(Text, NOTAS_VENTAS)           \
    X(Text, LINEA)                  \
    X(Text, GRUPO)                  \
    X(Text, ESTATUS)                \
    X(Text, ES_JUEGO)               \
    X(Text, ES_ALMACENABLE)         \
    X(Text, APLICAR_FACTOR_VENTA)   \
    X(Float, FACTOR_VENTA)
VELMOR_PACKET_ROW(TXMLROWType, VELMOR_ARTICULOS_ROW)
struct Unit {
    using Row = TXMLROWType;
    // With params_collection set, Get_PARAMS returns a collection and Set_PARAMS is not available.
    // As decimals stays false, a call to Get_DECIMALS on this unit's fields does not compile.
    static constexpr MetadataShape kShape{
        .params_collection = true, .width = true, .subtype = true};
    // ReadLastKey<Unit> reads this attribute from the last row, so it must match a name in the row
    // table.
    static constexpr std::string_view kKey = "ARTICULO_ID";
};
// The empty suffix gives names such as TXMLROWDATAType. TXMLPARAMType is thereby taken by the
// PARAM under FIELD, so the item of PARAMS needs the separate, longer name below.
VELMOR_PACKET_NAMES()
using TXMLPARAMSType = Params<Unit>;
using IXMLPARAMSType = TXMLPARAMSType;
using TXMLPARAMType22222222222222 = ParamsItem<Unit>;
using IXMLPARAMType22222222222222 = TXMLPARAMType22222222222222;
}  // namespace velmor::packets::ArticulosIO

namespace velmor::packets::ClaArticulosIO {
// CLAVE_ARTICULO is AnsiText: its getter converts through the 8-bit code page while its setter
// stores the text unchanged, so a value set and read back can differ.
#define VELMOR_CLA_ARTICULOS_ROW(X) \
    X(Int, ARTICULO_ID)             \
    X(AnsiText, CLAVE_ARTICULO)     \
    X(Int, ROL_CLAVE_ART_ID)
VELMOR_PACKET_ROW(TXMLROW1Type, VELMOR_CLA_ARTICULOS_ROW)
struct Unit {
    using Row = TXMLROW1Type;
    static constexpr MetadataShape kShape{.width = true};
};
// The suffix must match the row class: the macro forms IXMLROW1Type from TXMLROW1Type, which has
// to exist already.
VELMOR_PACKET_NAMES(1)
}  // namespace velmor::packets::ClaArticulosIO

namespace velmor::packets::PreArticulosIO {
// Five name and price pairs lie flat in one row, so reading price n means calling the accessor
// with that number; there is no indexed access.
#define VELMOR_PRE_ARTICULOS_ROW(X) \
    X(Int, ARTICULO_ID)             \
    X(Text, NOMBRE1)                \
    X(Float, PRECIO1)               \
    X(Text, NOMBRE2)                \
    X(Float, PRECIO2)               \
    X(Text, NOMBRE3)                \
    X(Float, PRECIO3)               \
    X(Text, NOMBRE4)                \
    X(Float, PRECIO4)               \
    X(Text, NOMBRE5)                \
    X(Float, PRECIO5)
VELMOR_PACKET_ROW(TXMLROW2Type, VELMOR_PRE_ARTICULOS_ROW)
struct Unit {
    using Row = TXMLROW2Type;
    static constexpr MetadataShape kShape{.width = true};
};
VELMOR_PACKET_NAMES(2)
}  // namespace velmor::packets::PreArticulosIO

namespace velmor::packets::PreArticuloscImptoIO {
// Has the price columns of the previous packet without their names; a caller that needs the names
// takes them from there by ARTICULO_ID.
#define VELMOR_PRE_ARTICULOS_IMPTO_ROW(X) \
    X(Int, ARTICULO_ID)                   \
    X(Float, PRECIO1)                     \
    X(Float, PRECIO2)                     \
    X(Float, PRECIO3)                     \
    X(Float, PRECIO4)                     \
    X(Float, PRECIO5)
VELMOR_PACKET_ROW(TXMLROW3Type, VELMOR_PRE_ARTICULOS_IMPTO_ROW)
struct Unit {
    using Row = TXMLROW3Type;
    // With every flag false, FIELD offers neither WIDTH, DECIMALS nor SUBTYPE, and PARAMS is read
    // and set as plain text.
    static constexpr MetadataShape kShape{};
};
VELMOR_PACKET_NAMES(3)
}  // namespace velmor::packets::PreArticuloscImptoIO

namespace velmor::packets::PreArticuloscImpto2IO {
// The _IMP2 ending is part of the attribute names, so these rows cannot be read through the
// previous row class.
#define VELMOR_PRE_ARTICULOS_IMPTO2_ROW(X) \
    X(Int, ARTICULO_ID)                    \
    X(Float, PRECIO1_IMP2)                 \
    X(Float, PRECIO2_IMP2)                 \
    X(Float, PRECIO3_IMP2)                 \
    X(Float, PRECIO4_IMP2)                 \
    X(Float, PRECIO5_IMP2)
VELMOR_PACKET_ROW(TXMLROW4Type, VELMOR_PRE_ARTICULOS_IMPTO2_ROW)
struct Unit {
    using Row = TXMLROW4Type;
    static constexpr MetadataShape kShape{};
};
VELMOR_PACKET_NAMES(4)
}  // namespace velmor::packets::PreArticuloscImpto2IO

namespace velmor::packets::DsctosPromoArticulosIO {
#define VELMOR_DSCTOS_PROMO_ROW(X) \
    X(Int, ARTICULO_ID)            \
    X(Text, ES_EXCLUSIVO)          \
    X(Float, DESCUENTO)
VELMOR_PACKET_ROW(TXMLROW5Type, VELMOR_DSCTOS_PROMO_ROW)
struct Unit {
    using Row = TXMLROW5Type;
    static constexpr MetadataShape kShape{};
};
VELMOR_PACKET_NAMES(5)
}  // namespace velmor::packets::DsctosPromoArticulosIO

namespace velmor::packets::DsctosVolArticulosIO {
// DESCUENTO precedes ES_EXCLUSIVO here and follows it in the table above. Accessors look up by
// name, so the order shows only in kAttributes and ForEachGetter.
#define VELMOR_DSCTOS_VOL_ROW(X) \
    X(Int, ARTICULO_ID)          \
    X(Float, DESCUENTO)          \
    X(Text, ES_EXCLUSIVO)        \
    X(Float, E_UNIDADES)
VELMOR_PACKET_ROW(TXMLROW6Type, VELMOR_DSCTOS_VOL_ROW)
struct Unit {
    using Row = TXMLROW6Type;
    static constexpr MetadataShape kShape{};
};
VELMOR_PACKET_NAMES(6)
}  // namespace velmor::packets::DsctosVolArticulosIO

namespace velmor::packets::DsctosMaxArticulosIO {
#define VELMOR_DSCTOS_MAX_ROW(X) \
    X(Int, ARTICULO_ID)          \
    X(Float, DESCUENTO_MAXIMO)
VELMOR_PACKET_ROW(TXMLROW7Type, VELMOR_DSCTOS_MAX_ROW)
struct Unit {
    using Row = TXMLROW7Type;
    static constexpr MetadataShape kShape{};
};
VELMOR_PACKET_NAMES(7)
}  // namespace velmor::packets::DsctosMaxArticulosIO

namespace velmor::packets::ExistenciasArticulosIO {
#define VELMOR_EXISTENCIAS_ROW(X) \
    X(Int, ARTICULO_ID)           \
    X(Text, ALMACEN)              \
    X(Float, EXIS_DISP)
VELMOR_PACKET_ROW(TXMLROW8Type, VELMOR_EXISTENCIAS_ROW)
struct Unit {
    using Row = TXMLROW8Type;
    static constexpr MetadataShape kShape{.width = true};
};
VELMOR_PACKET_NAMES(8)
}  // namespace velmor::packets::ExistenciasArticulosIO

// Classes without suffix; the root interface is IXMLDATAPACKET10Type.
namespace velmor::packets::JuegosArtIO {
// UNIDADES is Text, unlike the Float quantities of the other tables, so a caller that calculates
// with it must convert it.
#define VELMOR_JUEGOS_ROW(X) \
    X(Int, ARTICULO_ID)      \
    X(Int, COMPONENTE_ID)    \
    X(Text, UNIDADES)        \
    X(Text, ES_REEMPLAZABLE) \
    X(Text, PERMITIR_MODIF_UNID)
// Reuses the class name TXMLROWType of ArticulosIO; the separate namespaces keep the two apart.
VELMOR_PACKET_ROW(TXMLROWType, VELMOR_JUEGOS_ROW)
struct Unit {
    using Row = TXMLROWType;
    static constexpr MetadataShape kShape{.params_collection = true, .width = true};
};
using TXMLDATAPACKETType = DataPacket<Unit>;
using IXMLDATAPACKET10Type = TXMLDATAPACKETType;
using TXMLMETADATAType = Metadata<Unit>;
using IXMLMETADATAType = TXMLMETADATAType;
using TXMLROWDATAType = RowData<Unit>;
using IXMLROWDATAType = TXMLROWDATAType;
using IXMLROWType = TXMLROWType;
// The aliases above are written out because the macro would name the root interface
// IXMLDATAPACKETType, without the 10. The packets:: qualifier is needed: unqualified lookup would
// stop at this function and miss the template.
inline TXMLDATAPACKETType GetDATAPACKET(XmlDocument& doc) {
    return packets::GetDATAPACKET<Unit>(doc);
}
VELMOR_PACKET_FIELD_NAMES()
using TXMLPARAMSType = Params<Unit>;
using IXMLPARAMSType = TXMLPARAMSType;
using TXMLPARAMType22222 = ParamsItem<Unit>;
using IXMLPARAMType22222 = TXMLPARAMType22222;
}  // namespace velmor::packets::JuegosArtIO

#undef VELMOR_ARTICULOS_ROW
#undef VELMOR_CLA_ARTICULOS_ROW
#undef VELMOR_PRE_ARTICULOS_ROW
#undef VELMOR_PRE_ARTICULOS_IMPTO_ROW
#undef VELMOR_PRE_ARTICULOS_IMPTO2_ROW
#undef VELMOR_DSCTOS_PROMO_ROW
#undef VELMOR_DSCTOS_VOL_ROW
#undef VELMOR_DSCTOS_MAX_ROW
#undef VELMOR_EXISTENCIAS_ROW
#undef VELMOR_JUEGOS_ROW
#include "messages/packets/packet_macros_end.h"

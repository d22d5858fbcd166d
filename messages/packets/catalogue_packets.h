/*
 * Binds the small catalogue packets to typed classes, one namespace per packet. Each namespace
 * turns its attribute table into a row class, describes the packet in Unit and names the shared
 * templates with a letter as suffix. Every unit here gives a kKey, so ReadLastKey can be used on
 * each of them as well as the ordinary path from GetDATAPACKET to the rows.
 */
#pragma once
// Packets of the small catalogues: cities, warehouses, payment forms, bank accounts and
// reasons of ineffective visits.
#include "messages/packets/packet_binding.h"
#include "messages/packets/packet_macros.h"

namespace velmor::packets::CiudadesIO {
// The three names come before the three ids, yet the key is still found, because attributes are
// looked up by name and not by position.
#define VELMOR_CIUDADES_ROW(X) \
    X(Text, CIUDAD)            \
    X(Text, ESTADO)            \
    X(Text, PAIS)              \
    X(Int, CIUDAD_ID)          \
    X(Int, ESTADO_ID)          \
    X(Int, PAIS_ID)
VELMOR_PACKET_ROW(TXMLROWUType, VELMOR_CIUDADES_ROW)
struct Unit {
    using Row = TXMLROWUType;
    static constexpr MetadataShape kShape{.width = true};
    // ReadLastKey returns this attribute of the last row without comparing rows; with rows 7, 9
    // and 4 it gives 4, so a reply of several rows must end with the largest key.
    static constexpr std::string_view kKey = "CIUDAD_ID";
};
VELMOR_PACKET_NAMES(U)
}  // namespace velmor::packets::CiudadesIO

namespace velmor::packets::AlmacenesIO {
// Only the two ids are Int. Codes, house numbers, telephones and the ES_ columns stay Text, which
// keeps leading zeros such as those of a postal code 01000.
#define VELMOR_ALMACENES_ROW(X)     \
    X(Int, ALMACEN_ID)              \
    X(Text, NOMBRE)                 \
    X(Text, NOMBRE_ABREV)           \
    X(Text, ES_PPAL)                \
    X(Text, ES_SUCURSAL)            \
    X(Text, ES_PREDET)              \
    X(Text, CALLE)                  \
    X(Text, NOMBRE_CALLE)           \
    X(Text, NUM_EXTERIOR)           \
    X(Text, NUM_INTERIOR)           \
    X(Text, COLONIA)                \
    X(Text, COLONIA_CLAVE_FISCAL)   \
    X(Text, POBLACION)              \
    X(Text, POBLACION_CLAVE_FISCAL) \
    X(Text, REFERENCIA)             \
    X(Int, CIUDAD_ID)               \
    X(Text, CODIGO_POSTAL)          \
    X(Text, TELEFONO1)              \
    X(Text, TELEFONO2)              \
    X(Text, CIUDAD)                 \
    X(Text, ESTADO)                 \
    X(Text, PAIS)
VELMOR_PACKET_ROW(TXMLROWAType, VELMOR_ALMACENES_ROW)
struct Unit {
    using Row = TXMLROWAType;
    static constexpr MetadataShape kShape{.params_collection = true, .width = true};
    static constexpr std::string_view kKey = "ALMACEN_ID";
};
// TXMLPARAMAType becomes the PARAM under FIELD, so the item of the PARAMS collection gets its own
// name with digits below.
VELMOR_PACKET_NAMES(A)
using TXMLPARAMSAType = Params<Unit>;
using IXMLPARAMSAType = TXMLPARAMSAType;
using TXMLPARAMAType222222 = ParamsItem<Unit>;
using IXMLPARAMAType222222 = TXMLPARAMAType222222;
}  // namespace velmor::packets::AlmacenesIO

namespace velmor::packets::FormasCobroIO {
#define VELMOR_FORMAS_COBRO_ROW(X) \
    X(Int, FORMA_COBRO_CC_ID)      \
    X(Text, NOMBRE)                \
    X(Int, MONEDA_ID)              \
    X(Text, MANEJO_REFER)          \
    X(Text, REFER_OBLIGATORIA)
VELMOR_PACKET_ROW(TXMLROWFType, VELMOR_FORMAS_COBRO_ROW)
struct Unit {
    using Row = TXMLROWFType;
    // The collection form of PARAMS is what makes the Params and ParamsItem aliases below fit this
    // unit's Get_PARAMS.
    static constexpr MetadataShape kShape{.params_collection = true, .width = true};
    static constexpr std::string_view kKey = "FORMA_COBRO_CC_ID";
};
VELMOR_PACKET_NAMES(F)
using TXMLPARAMSFType = Params<Unit>;
using IXMLPARAMSFType = TXMLPARAMSFType;
using TXMLPARAMFType22222 = ParamsItem<Unit>;
using IXMLPARAMFType22222 = TXMLPARAMFType22222;
}  // namespace velmor::packets::FormasCobroIO

namespace velmor::packets::CuentasBancariasIO {
#define VELMOR_CUENTAS_BANCARIAS_ROW(X) \
    X(Int, CUENTA_BAN_ID)               \
    X(Text, NOMBRE)
VELMOR_PACKET_ROW(TXMLROWBType, VELMOR_CUENTAS_BANCARIAS_ROW)
struct Unit {
    using Row = TXMLROWBType;
    static constexpr MetadataShape kShape{.width = true};
    // Must be spelled exactly as in the table: a row without the named attribute gives key 0, the
    // same result as an empty reply.
    static constexpr std::string_view kKey = "CUENTA_BAN_ID";
};
VELMOR_PACKET_NAMES(B)
}  // namespace velmor::packets::CuentasBancariasIO

namespace velmor::packets::MotivosIO {
#define VELMOR_MOTIVOS_ROW(X)    \
    X(Int, MOTIVO_INEFECTIVA_ID) \
    X(Text, MOTIVO)              \
    X(Text, TIPO)
VELMOR_PACKET_ROW(TXMLROWMType, VELMOR_MOTIVOS_ROW)
struct Unit {
    using Row = TXMLROWMType;
    static constexpr MetadataShape kShape{.width = true};
    static constexpr std::string_view kKey = "MOTIVO_INEFECTIVA_ID";
};
// The suffix M has to agree with TXMLROWMType, from which the macro derives the row interface.
VELMOR_PACKET_NAMES(M)
}  // namespace velmor::packets::MotivosIO

#undef VELMOR_CIUDADES_ROW
#undef VELMOR_ALMACENES_ROW
#undef VELMOR_FORMAS_COBRO_ROW
#undef VELMOR_CUENTAS_BANCARIAS_ROW
#undef VELMOR_MOTIVOS_ROW
#include "messages/packets/packet_macros_end.h"

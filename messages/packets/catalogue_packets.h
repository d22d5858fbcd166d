#pragma once
// Packets of the small catalogues: cities, warehouses, payment forms, bank accounts and
// reasons of ineffective visits.
#include "messages/packets/packet_binding.h"

namespace velmor::packets::CiudadesIO {
#define VELMOR_CIUDADES_ROW(X) \
    X(Text, CIUDAD)            \
    X(Text, ESTADO)            \
    X(Text, PAIS)              \
    X(Int, CIUDAD_ID)          \
    X(Int, ESTADO_ID)          \
    X(Int, PAIS_ID)
VELMOR_PACKET_ROW(TXMLROWUType, VELMOR_CIUDADES_ROW)
VELMOR_PACKET_KEYED_UNIT(TXMLROWUType, false, true, false, false, "CIUDAD_ID")
VELMOR_PACKET_NAMES(U)
}  // namespace velmor::packets::CiudadesIO

namespace velmor::packets::AlmacenesIO {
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
VELMOR_PACKET_KEYED_UNIT(TXMLROWAType, true, true, false, false, "ALMACEN_ID")
VELMOR_PACKET_NAMES(A)
VELMOR_PACKET_PARAMS_NAMES(A, XMLPARAMAType222222)
}  // namespace velmor::packets::AlmacenesIO

namespace velmor::packets::FormasCobroIO {
#define VELMOR_FORMAS_COBRO_ROW(X) \
    X(Int, FORMA_COBRO_CC_ID)      \
    X(Text, NOMBRE)                \
    X(Int, MONEDA_ID)              \
    X(Text, MANEJO_REFER)          \
    X(Text, REFER_OBLIGATORIA)
VELMOR_PACKET_ROW(TXMLROWFType, VELMOR_FORMAS_COBRO_ROW)
VELMOR_PACKET_KEYED_UNIT(TXMLROWFType, true, true, false, false, "FORMA_COBRO_CC_ID")
VELMOR_PACKET_NAMES(F)
VELMOR_PACKET_PARAMS_NAMES(F, XMLPARAMFType22222)
}  // namespace velmor::packets::FormasCobroIO

namespace velmor::packets::CuentasBancariasIO {
#define VELMOR_CUENTAS_BANCARIAS_ROW(X) \
    X(Int, CUENTA_BAN_ID)               \
    X(Text, NOMBRE)
VELMOR_PACKET_ROW(TXMLROWBType, VELMOR_CUENTAS_BANCARIAS_ROW)
VELMOR_PACKET_KEYED_UNIT(TXMLROWBType, false, true, false, false, "CUENTA_BAN_ID")
VELMOR_PACKET_NAMES(B)
}  // namespace velmor::packets::CuentasBancariasIO

namespace velmor::packets::MotivosIO {
#define VELMOR_MOTIVOS_ROW(X)    \
    X(Int, MOTIVO_INEFECTIVA_ID) \
    X(Text, MOTIVO)              \
    X(Text, TIPO)
VELMOR_PACKET_ROW(TXMLROWMType, VELMOR_MOTIVOS_ROW)
VELMOR_PACKET_KEYED_UNIT(TXMLROWMType, false, true, false, false, "MOTIVO_INEFECTIVA_ID")
VELMOR_PACKET_NAMES(M)
}  // namespace velmor::packets::MotivosIO

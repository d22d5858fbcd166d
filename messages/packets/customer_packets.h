/*
 * Splits the customer data over several packets, each bound in its own namespace to a row class, a
 * Unit and a set of aliases. CLIENTE_ID is in every table and is what joins the rows of one
 * customer across packets. Data is read from GetDATAPACKET through Get_ROWDATA to the row getters.
 * Only the units that give a kKey can be passed to ReadLastKey. Two units depart from the uniform
 * suffix rule and build their names differently.
 */
#pragma once
// Packets of the customer catalogue: general data, visit days, main address, days overdue, key,
// balances, price list, discount policies and consignees.
#include "messages/packets/packet_binding.h"
#include "messages/packets/packet_macros.h"

namespace velmor::packets::ClientesIO {
// LIMITE_CREDITO is the one Float; the descriptive columns such as ZONA_CLIENTE and VENDEDOR are
// Text and hold no ids to look up.
#define VELMOR_CLIENTES_ROW(X) \
    X(Int, CLIENTE_ID)         \
    X(Text, NOMBRE)            \
    X(Text, CONTACTO1)         \
    X(Text, ESTATUS)           \
    X(Text, CAUSA_SUSP)        \
    X(Text, NOTAS)             \
    X(Float, LIMITE_CREDITO)   \
    X(Text, CONDICION_PAGO)    \
    X(Text, TIPO_CLIENTE)      \
    X(Text, ZONA_CLIENTE)      \
    X(Text, COBRADOR)          \
    X(Text, VENDEDOR)
VELMOR_PACKET_ROW(TXMLROWC1Type, VELMOR_CLIENTES_ROW)
struct Unit {
    using Row = TXMLROWC1Type;
    // The only unit here that binds DECIMALS, so Get_DECIMALS and Set_DECIMALS compile for its
    // fields and not for those of the other customer packets.
    static constexpr MetadataShape kShape{
        .params_collection = true, .width = true, .decimals = true};
    // Names the attribute ReadLastKey takes from the last row; it must be one of the table's
    // names.
    static constexpr std::string_view kKey = "CLIENTE_ID";
};
VELMOR_PACKET_NAMES(C1)
using TXMLPARAMSC1Type = Params<Unit>;
using IXMLPARAMSC1Type = TXMLPARAMSC1Type;
using TXMLPARAMC1Type22222 = ParamsItem<Unit>;
using IXMLPARAMC1Type22222 = TXMLPARAMC1Type22222;
}  // namespace velmor::packets::ClientesIO

namespace velmor::packets::LCClientesIO {
// Both columns are Int, and a row holds a single DIA_DE_VISITA, so several days for one customer
// would need several rows.
#define VELMOR_LC_CLIENTES_ROW(X) \
    X(Int, CLIENTE_ID)            \
    X(Int, DIA_DE_VISITA)
VELMOR_PACKET_ROW(TXMLROWC2Type, VELMOR_LC_CLIENTES_ROW)
struct Unit {
    using Row = TXMLROWC2Type;
    // The default shape: FIELD offers attrname, fieldtype and its PARAM, and PARAMS is text. A
    // packet may still be read for its rows, which do not depend on the shape.
    static constexpr MetadataShape kShape{};
};
VELMOR_PACKET_NAMES(C2)
}  // namespace velmor::packets::LCClientesIO

namespace velmor::packets::DirClientesIO {
// Some columns recur in ODirsClientesIO, but this table has no DIR_CLI_ID, so its rows are
// identified by customer alone.
#define VELMOR_DIR_CLIENTES_ROW(X) \
    X(Int, CLIENTE_ID)             \
    X(Text, CALLE)                 \
    X(Text, VIA_EMBARQUE)          \
    X(Text, CIUDAD)                \
    X(Text, TELEFONO1)             \
    X(Text, EMAIL)
VELMOR_PACKET_ROW(TXMLROWC3Type, VELMOR_DIR_CLIENTES_ROW)
struct Unit {
    using Row = TXMLROWC3Type;
    static constexpr MetadataShape kShape{};
};
VELMOR_PACKET_NAMES(C3)
}  // namespace velmor::packets::DirClientesIO

namespace velmor::packets::DAtrasoIO {
#define VELMOR_DATRASO_ROW(X) \
    X(Int, CLIENTE_ID)        \
    X(Int, TATRASO)
VELMOR_PACKET_ROW(TXMLROWC4Type, VELMOR_DATRASO_ROW)
struct Unit {
    using Row = TXMLROWC4Type;
    static constexpr MetadataShape kShape{};
};
VELMOR_PACKET_NAMES(C4)
}  // namespace velmor::packets::DAtrasoIO

namespace velmor::packets::ClaClientesIO {
#define VELMOR_CLA_CLIENTES_ROW(X) \
    X(Int, CLIENTE_ID)             \
    X(Text, CLAVE_CLIENTE)
VELMOR_PACKET_ROW(TXMLROWC5Type, VELMOR_CLA_CLIENTES_ROW)
struct Unit {
    using Row = TXMLROWC5Type;
    static constexpr MetadataShape kShape{};
};
VELMOR_PACKET_NAMES(C5)
}  // namespace velmor::packets::ClaClientesIO

namespace velmor::packets::SaldosClientesIO {
// The two balances are separate Float columns; no total is bound, so a caller that wants one adds
// them.
#define VELMOR_SALDOS_CLIENTES_ROW(X) \
    X(Int, CLIENTE_ID)                \
    X(Float, SALDO_VENCIDO)           \
    X(Float, SALDO_VENCER)
VELMOR_PACKET_ROW(TXMLROWC6Type, VELMOR_SALDOS_CLIENTES_ROW)
struct Unit {
    using Row = TXMLROWC6Type;
    static constexpr MetadataShape kShape{};
};
VELMOR_PACKET_NAMES(C6)
}  // namespace velmor::packets::SaldosClientesIO

namespace velmor::packets::PreciosClientesIO {
#define VELMOR_PRECIOS_CLIENTES_ROW(X) \
    X(Int, CLIENTE_ID)                 \
    X(Text, NOMBRE_PRECIO)
VELMOR_PACKET_ROW(TXMLROWC7Type, VELMOR_PRECIOS_CLIENTES_ROW)
struct Unit {
    using Row = TXMLROWC7Type;
    static constexpr MetadataShape kShape{};
};
VELMOR_PACKET_NAMES(C7)
}  // namespace velmor::packets::PreciosClientesIO

// Classes without suffix, interfaces with C8.
namespace velmor::packets::DsctosClientesIO1 {
// ID is Text while ID2 is Int, so the two getters return different types and the values cannot be
// compared directly.
#define VELMOR_DSCTOS_CLIENTES_ROW(X) \
    X(Int, CLIENTE_ID)                \
    X(Text, ID)                       \
    X(Int, ID2)                       \
    X(Float, DESCUENTO)               \
    X(Text, ES_EXCLUSIVO)
// Without a suffix on the class, the interface alias IXMLROWC8Type has to be written by hand
// below: the naming macros put one suffix on both class and interface.
VELMOR_PACKET_ROW(TXMLROWType, VELMOR_DSCTOS_CLIENTES_ROW)
struct Unit {
    using Row = TXMLROWType;
    static constexpr MetadataShape kShape{};
};
using TXMLDATAPACKETType = DataPacket<Unit>;
using IXMLDATAPACKETC8Type = TXMLDATAPACKETType;
using TXMLMETADATAType = Metadata<Unit>;
using IXMLMETADATAC8Type = TXMLMETADATAType;
using TXMLFIELDSType = Fields<Unit>;
using IXMLFIELDSC8Type = TXMLFIELDSType;
using TXMLFIELDType = Field<Unit>;
using IXMLFIELDC8Type = TXMLFIELDType;
using TXMLPARAMType = FieldParam<Unit>;
using IXMLPARAMC8Type = TXMLPARAMType;
using TXMLROWDATAType = RowData<Unit>;
using IXMLROWDATAC8Type = TXMLROWDATAType;
using IXMLROWC8Type = TXMLROWType;
// Keeps the same entry point as the macro-named units. The packets:: qualifier reaches the
// template, which this function's own name would otherwise hide.
inline TXMLDATAPACKETType GetDATAPACKET(XmlDocument& doc) {
    return packets::GetDATAPACKET<Unit>(doc);
}
}  // namespace velmor::packets::DsctosClientesIO1

// FIELDS, FIELD and their PARAM without suffix.
namespace velmor::packets::ODirsClientesIO {
// A customer may appear in several rows, one per DIR_CLI_ID, so CLIENTE_ID alone does not single
// out a row.
#define VELMOR_ODIRS_CLIENTES_ROW(X) \
    X(Int, CLIENTE_ID)               \
    X(Int, DIR_CLI_ID)               \
    X(Text, NOMBRE_CONSIG)           \
    X(Text, CALLE)                   \
    X(Text, CODIGO_POSTAL)           \
    X(Text, RFC_CURP)                \
    X(Text, VIA_EMBARQUE)            \
    X(Text, CIUDAD)                  \
    X(Text, TELEFONO1)               \
    X(Text, EMAIL)
VELMOR_PACKET_ROW(TXMLROWC9Type, VELMOR_ODIRS_CLIENTES_ROW)
struct Unit {
    using Row = TXMLROWC9Type;
    static constexpr MetadataShape kShape{.width = true};
    // The key is the address id, not the customer id, so ReadLastKey on this unit returns a
    // DIR_CLI_ID.
    static constexpr std::string_view kKey = "DIR_CLI_ID";
};
// The two halves of VELMOR_PACKET_NAMES are called apart to give them different suffixes:
// TXMLROWDATAC9Type, but TXMLFIELDSType.
VELMOR_PACKET_ELEMENT_NAMES(C9)
VELMOR_PACKET_FIELD_NAMES()
}  // namespace velmor::packets::ODirsClientesIO

#undef VELMOR_CLIENTES_ROW
#undef VELMOR_LC_CLIENTES_ROW
#undef VELMOR_DIR_CLIENTES_ROW
#undef VELMOR_DATRASO_ROW
#undef VELMOR_CLA_CLIENTES_ROW
#undef VELMOR_SALDOS_CLIENTES_ROW
#undef VELMOR_PRECIOS_CLIENTES_ROW
#undef VELMOR_DSCTOS_CLIENTES_ROW
#undef VELMOR_ODIRS_CLIENTES_ROW
#include "messages/packets/packet_macros_end.h"

/*
 * Wraps each packet unit in a struct so that gtest's typed tests can run one test body over all of
 * them. UNIT_CASE makes the struct, the type lists choose which units a suite covers, and
 * CaseNames labels each run. A new unit needs both its UNIT_CASE line and an entry in UnitCases:
 * with the line alone it compiles, but no suite built on the list runs it.
 */
#pragma once
// The packet units as gtest type parameters: Case::Unit, Case::kName (the unit's name, also the
// name of its fixture) and Case::root(doc), the unit's own document getter.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "messages/packets/article_packets.h"
#include "messages/packets/catalogue_packets.h"
#include "messages/packets/customer_packets.h"

namespace velmor::packets::testing {

using documents::XmlDocument;

// UNIT_CASE(CiudadesIO) defines CiudadesIOCase with kName "CiudadesIO". The name given must offer
// Unit and GetDATAPACKET(XmlDocument&), or the build fails. The return type of root is deduced, so
// each unit can have a root type of its own.
#define UNIT_CASE(NS)                                                         \
    struct NS##Case {                                                         \
        using Unit = NS::Unit;                                                \
        static constexpr std::string_view kName = #NS;                        \
        static auto root(XmlDocument& doc) { return NS::GetDATAPACKET(doc); } \
    };
UNIT_CASE(CiudadesIO)
UNIT_CASE(AlmacenesIO)
UNIT_CASE(FormasCobroIO)
UNIT_CASE(CuentasBancariasIO)
UNIT_CASE(MotivosIO)
UNIT_CASE(DirClientesIO)
UNIT_CASE(DAtrasoIO)
UNIT_CASE(ClaClientesIO)
UNIT_CASE(SaldosClientesIO)
UNIT_CASE(PreciosClientesIO)
UNIT_CASE(DsctosClientesIO1)
UNIT_CASE(ODirsClientesIO)
UNIT_CASE(JuegosArtIO)
UNIT_CASE(LCClientesIO)
UNIT_CASE(ClientesIO)
UNIT_CASE(ExistenciasArticulosIO)
UNIT_CASE(DsctosMaxArticulosIO)
UNIT_CASE(DsctosVolArticulosIO)
UNIT_CASE(DsctosPromoArticulosIO)
UNIT_CASE(PreArticuloscImpto2IO)
UNIT_CASE(PreArticuloscImptoIO)
UNIT_CASE(PreArticulosIO)
UNIT_CASE(ClaArticulosIO)
UNIT_CASE(ArticulosIO)

using UnitCases = ::testing::Types<
    CiudadesIOCase, AlmacenesIOCase, FormasCobroIOCase, CuentasBancariasIOCase, MotivosIOCase,
    DirClientesIOCase, DAtrasoIOCase, ClaClientesIOCase, SaldosClientesIOCase,
    PreciosClientesIOCase, DsctosClientesIO1Case, ODirsClientesIOCase, JuegosArtIOCase,
    LCClientesIOCase, ClientesIOCase, ExistenciasArticulosIOCase, DsctosMaxArticulosIOCase,
    DsctosVolArticulosIOCase, DsctosPromoArticulosIOCase, PreArticuloscImpto2IOCase,
    PreArticuloscImptoIOCase, PreArticulosIOCase, ClaArticulosIOCase, ArticulosIOCase>;
// Passed as the name generator of a typed suite; without it gtest labels the runs by their index.
// The index is ignored because kName already differs from unit to unit.
class CaseNames {
  public:
    template <class Case>
    static std::string GetName(int) {
        return std::string(Case::kName);
    }
};

// The units whose catalogue is probed for its largest key.
using KeyedUnitCases =
    ::testing::Types<CiudadesIOCase, AlmacenesIOCase, FormasCobroIOCase, CuentasBancariasIOCase,
                     MotivosIOCase, ODirsClientesIOCase, ClientesIOCase, ArticulosIOCase>;

}  // namespace velmor::packets::testing

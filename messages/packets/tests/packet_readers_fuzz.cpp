// Any text through the packet readers: parse, bind every unit, read metadata and PARAMS, every
// row getter and the probe key. Failures must be exceptions, never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "messages/packets/article_packets.h"
#include "messages/packets/catalogue_packets.h"
#include "messages/packets/customer_packets.h"

namespace {

using velmor::documents::XmlDocument;
namespace pk = velmor::packets;

template <class U>
void read_unit(std::string_view text) {
    XmlDocument doc;
    try {
        doc.LoadXML(text);
    } catch (const std::exception&) {
        return;
    }
    try {
        const auto root = pk::GetDATAPACKET<U>(doc);
        (void)root.Get_Version();
        const auto fields = root.Get_METADATA().Get_FIELDS();
        for (int i = 0; i < fields.GetCount() && i < 64; ++i) {
            const auto f = fields.Get_FIELD(i);
            (void)f.Get_attrname();
            (void)f.Get_fieldtype();
            (void)f.Get_PARAM().Get_Value();
        }
        const auto params = root.Get_METADATA().Get_PARAMS();
        if constexpr (U::kParamsCollection) {
            for (int i = 0; i < params.GetCount() && i < 64; ++i) {
                (void)params.Get_PARAM(i).Get_Type();
            }
        }
        const auto rows = root.Get_ROWDATA();
        for (int i = 0; i < rows.GetCount() && i < 64; ++i) {
            const auto row = rows.Get_ROW(i);
            U::Row::ForEachGetter([&](std::string_view, auto getter) {
                try {
                    (void)(row.*getter)();
                } catch (const std::exception&) {
                }
            });
        }
        (void)doc.GetXML();
    } catch (const std::exception&) {
    }
    if constexpr (requires { U::kKey; }) {
        try {
            (void)pk::ReadLastKey<U>(doc);
        } catch (const std::exception&) {
        }
    }
}

template <class... Units>
void read_units(std::string_view text) {
    (read_unit<Units>(text), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read_units<pk::CiudadesIO::Unit, pk::AlmacenesIO::Unit, pk::FormasCobroIO::Unit,
               pk::CuentasBancariasIO::Unit, pk::MotivosIO::Unit, pk::DirClientesIO::Unit,
               pk::DAtrasoIO::Unit, pk::ClaClientesIO::Unit, pk::SaldosClientesIO::Unit,
               pk::PreciosClientesIO::Unit, pk::DsctosClientesIO1::Unit, pk::ODirsClientesIO::Unit,
               pk::JuegosArtIO::Unit, pk::LCClientesIO::Unit, pk::ClientesIO::Unit,
               pk::ExistenciasArticulosIO::Unit, pk::DsctosMaxArticulosIO::Unit,
               pk::DsctosVolArticulosIO::Unit, pk::DsctosPromoArticulosIO::Unit,
               pk::PreArticuloscImpto2IO::Unit, pk::PreArticuloscImptoIO::Unit,
               pk::PreArticulosIO::Unit, pk::ClaArticulosIO::Unit, pk::ArticulosIO::Unit>(text);
    return 0;
}

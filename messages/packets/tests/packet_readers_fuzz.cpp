// Any text through the packet readers: parse, bind every unit, read metadata, every row getter
// and the probe key. Failures must be exceptions, never crashes.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    read_unit<pk::CiudadesIO::Unit>(text);
    read_unit<pk::AlmacenesIO::Unit>(text);
    read_unit<pk::ODirsClientesIO::Unit>(text);
    read_unit<pk::ClientesIO::Unit>(text);
    read_unit<pk::SaldosClientesIO::Unit>(text);
    read_unit<pk::DsctosClientesIO1::Unit>(text);
    read_unit<pk::ClaArticulosIO::Unit>(text);
    read_unit<pk::ArticulosIO::Unit>(text);
    read_unit<pk::JuegosArtIO::Unit>(text);
    return 0;
}

// Any text through the packet readers: parse, bind every unit, read metadata and PARAMS, every
// row getter and the probe key. Failures must be exceptions, never crashes, and no read may
// change the document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "messages/packets/article_packets.h"
#include "messages/packets/catalogue_packets.h"
#include "messages/packets/customer_packets.h"

namespace {

using velmor::documents::XmlDocument;
namespace pk = velmor::packets;

// Each unit parses the text into a document of its own, so nothing one unit does can affect the
// next. Only std::exception counts as an expected failure; anything else thrown escapes and ends
// the run.
template <class U>
void read_unit(std::string_view text) {
    XmlDocument doc;
    try {
        doc.LoadXML(std::string(text));
    } catch (const std::exception&) {
        return;
    }
    // Taken from the loaded document, not from the input, so that differences made by parsing and
    // serializing do not count as changes.
    const std::string before = doc.GetXML();
    try {
        const auto root = pk::GetDATAPACKET<U>(doc);
        (void)root.Get_Version();
        for (const auto f : root.Get_METADATA().Get_FIELDS()) {
            (void)f.Get_attrname();
            (void)f.Get_fieldtype();
            (void)f.Get_PARAM().Get_Value();
        }
        const auto params = root.Get_METADATA().Get_PARAMS();
        // Some units read PARAMS as plain text, which has no elements to loop over, so the loop is
        // compiled only for the collection shape.
        if constexpr (U::kShape.params_collection) {
            for (const auto param : params) {
                (void)param.Get_Type();
            }
        }
        for (const auto row : root.Get_ROWDATA()) {
            // Each getter has its own try: a value that fails to convert must not keep the
            // remaining getters of the row from running.
            U::Row::ForEachGetter([&](std::string_view, auto getter) {
                try {
                    (void)(row.*getter)();
                } catch (const std::exception&) {
                }
            });
        }
    } catch (const std::exception&) {
    }
    // Outside the block above, so the probe also runs on a document that failed to bind. Units
    // without kKey have no probe.
    if constexpr (requires { U::kKey; }) {
        try {
            (void)pk::ReadLastKey<U>(doc);
        } catch (const std::exception&) {
        }
    }
    // Reached after failed reads too, since a read that throws must also leave the document as it
    // was.
    if (doc.GetXML() != before) {
        __builtin_trap();  // a read changed the document
    }
}

template <class... Units>
void read_units(std::string_view text) {
    (read_unit<Units>(text), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is not null-terminated and may contain zero bytes, so its length has to travel
    // with it.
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

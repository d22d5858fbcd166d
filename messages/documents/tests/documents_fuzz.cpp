// Arbitrary bytes as an order upload: the root getters of every document and every getter of
// the order document must fail cleanly or succeed, never crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "messages/documents/documents.h"

using namespace velmor::documents;

namespace {

template <class Item>
void read_all(const Item& item) {
    Item::ForEachField([&](std::string_view, auto getter) {
        try {
            static_cast<void>((item.*getter)());
        } catch (const std::exception&) {
        }
    });
}

template <class Getter>
void try_root(XmlDocument& doc, Getter get) {
    try {
        static_cast<void>(get(doc).GetCount());
    } catch (const std::exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    XmlDocument doc;
    try {
        doc.LoadXML(text);
    } catch (const std::exception&) {
        return 0;
    }
    try_root(doc, GetIDS);
    try_root(doc, GetClientes);
    try_root(doc, GetArticulos);
    try_root(doc, GetCobros);
    try_root(doc, GetVisitas);
    try_root(doc, GetDepositos);
    try_root(doc, GetALMACENES);
    try {
        const auto pedidos = GetPedidos(doc);
        const int count = pedidos.GetCount();
        for (int i = 0; i < count && i < 16; ++i) {
            const auto pedido = pedidos.Get_Pedido(i);
            read_all(pedido.Get_Enc());
            const auto detalles = pedido.Get_Detalles();
            for (int j = 0; j < detalles.GetCount() && j < 16; ++j) {
                const auto det = detalles.Get_Det(j);
                read_all(det);
                const auto subs = det.Get_SubDetalles();
                for (int k = 0; k < subs.GetCount() && k < 16; ++k) {
                    read_all(subs.Get_SubDet(k));
                }
            }
        }
        // What was read must serialise to XML that parses again.
        XmlDocument again(doc.GetXML());
        static_cast<void>(GetPedidos(again).GetCount());
    } catch (const DocumentError& e) {
        if (std::string_view(e.what()) != kInterfaceNotSupported) {
            __builtin_trap();  // nothing else may fail here
        }
    }
    return 0;
}

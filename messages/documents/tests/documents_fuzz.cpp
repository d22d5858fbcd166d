// Arbitrary bytes as an order upload: the root getters of every document and every getter of
// the order document must fail cleanly or succeed, never crash; the document parsed with its
// texts kept in the elements serialises as the one with text nodes.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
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
        doc.LoadXML(std::string(text));
    } catch (const std::exception&) {
        return 0;
    }
    // Kept in their elements, the texts parse and serialise alike.
    try {
        const XmlDocument own(std::string(text), TextForm::kInElement);
        if (own.GetXML() != doc.GetXML()) {
            __builtin_trap();
        }
    } catch (const std::exception&) {
        __builtin_trap();
    }
    try_root(doc, GetIDS);
    try_root(doc, GetClientes);
    try_root(doc, GetArticulos);
    try_root(doc, GetCobros);
    try_root(doc, GetVisitas);
    try_root(doc, GetDepositos);
    try_root(doc, GetALMACENES);
    const std::string before = doc.GetXML();
    try {
        for (const auto pedido : GetPedidos(doc)) {
            read_all(pedido.Get_Enc());
            for (const auto det : pedido.Get_Detalles()) {
                read_all(det);
                for (const auto sub : det.Get_SubDetalles()) {
                    read_all(sub);
                }
            }
        }
        // Reading changes nothing, and what was read serialises to XML that parses again.
        if (doc.GetXML() != before) {
            __builtin_trap();
        }
        XmlDocument again(before);
        static_cast<void>(GetPedidos(again).GetCount());
    } catch (const DocumentError& e) {
        if (std::string_view(e.what()) != kInterfaceNotSupported) {
            __builtin_trap();  // nothing else may fail here
        }
    }
    return 0;
}

#pragma once
// Change list: root IDS, a value collection of RegistroID integers.
#include "messages/documents/binding.h"
#include "messages/documents/field_macros.h"

namespace velmor::documents {

class TXMLIDSType : public XmlIntCollection {
  public:
    static constexpr std::string_view kItemTag = "RegistroID";
    TXMLIDSType() = default;
    explicit TXMLIDSType(pugi::xml_node node) : XmlIntCollection(node, kItemTag) {}
    std::int32_t Get_RegistroID(int index) const { return GetValue(index); }
};
using IXMLIDSType = TXMLIDSType;

VELMOR_DOCUMENT_GETTER(IDS, IDS)

}  // namespace velmor::documents

#include "messages/documents/field_macros_end.h"

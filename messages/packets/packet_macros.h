// Macros of the packet units. A header that declares units includes this after its other
// includes and packet_macros_end.h at its end, which undefines them again; so no include guard.
#include "messages/packets/packet_binding.h"

// Attribute tables. A table is a macro ATTRS(X) that calls X(Kind, NAME) once per attribute in
// interface order; Kind is Int, Float, Text or AnsiText and NAME the attribute's name exactly
// as the packet spells it (the accessors are Get_NAME and Set_NAME).
#define VELMOR_PACKET_GETTER(Kind, Name)                         \
    ::velmor::packets::attr::Kind::type Get_##Name() const {     \
        return ::velmor::packets::attr::Kind::get(*this, #Name); \
    }
#define VELMOR_PACKET_SETTER(Kind, Name)                              \
    void Set_##Name(::velmor::packets::attr::Kind::arg value) const { \
        ::velmor::packets::attr::Kind::set(*this, #Name, value);      \
    }
#define VELMOR_PACKET_SPEC(Kind, Name) \
    ::velmor::packets::AttributeSpec{#Name, ::velmor::packets::attr::Kind::kind},
#define VELMOR_PACKET_VISIT(Kind, Name) visit(#Name, &Self::Get_##Name);

// A row class over an attribute table: every getter, then every setter; kAttributes, the table
// itself, and ForEachGetter(visit), which calls visit("NAME", &Class::Get_NAME) in table order.
#define VELMOR_PACKET_ROW(Class, ATTRS)                                        \
    class Class : public ::velmor::documents::XmlNode {                        \
      public:                                                                  \
        using XmlNode::XmlNode;                                                \
        ATTRS(VELMOR_PACKET_GETTER)                                            \
        ATTRS(VELMOR_PACKET_SETTER)                                            \
        static constexpr std::array kAttributes = {ATTRS(VELMOR_PACKET_SPEC)}; \
        template <class Visit>                                                 \
        static void ForEachGetter(Visit&& visit) {                             \
            using Self = Class;                                                \
            ATTRS(VELMOR_PACKET_VISIT)                                         \
        }                                                                      \
    };

// The names of a unit's classes and interfaces by the rule TXML<element><suffix>Type and
// IXML<element><suffix>Type, in the unit's namespace, after its struct Unit and its row class.
// DATAPACKET, METADATA, ROWDATA (and the ROW interface) with the document getter:
#define VELMOR_PACKET_ELEMENT_NAMES(S)                                                    \
    using TXMLDATAPACKET##S##Type = ::velmor::packets::DataPacket<Unit>;                  \
    using IXMLDATAPACKET##S##Type = TXMLDATAPACKET##S##Type;                              \
    using TXMLMETADATA##S##Type = ::velmor::packets::Metadata<Unit>;                      \
    using IXMLMETADATA##S##Type = TXMLMETADATA##S##Type;                                  \
    using TXMLROWDATA##S##Type = ::velmor::packets::RowData<Unit>;                        \
    using IXMLROWDATA##S##Type = TXMLROWDATA##S##Type;                                    \
    using IXMLROW##S##Type = TXMLROW##S##Type;                                            \
    inline TXMLDATAPACKET##S##Type GetDATAPACKET(::velmor::documents::XmlDocument& doc) { \
        return ::velmor::packets::GetDATAPACKET<Unit>(doc);                               \
    }
// FIELDS, FIELD and the PARAM under FIELD:
#define VELMOR_PACKET_FIELD_NAMES(S)                                \
    using TXMLFIELDS##S##Type = ::velmor::packets::Fields<Unit>;    \
    using IXMLFIELDS##S##Type = TXMLFIELDS##S##Type;                \
    using TXMLFIELD##S##Type = ::velmor::packets::Field<Unit>;      \
    using IXMLFIELD##S##Type = TXMLFIELD##S##Type;                  \
    using TXMLPARAM##S##Type = ::velmor::packets::FieldParam<Unit>; \
    using IXMLPARAM##S##Type = TXMLPARAM##S##Type;
// Both, for a unit whose every class carries the suffix.
#define VELMOR_PACKET_NAMES(S)     \
    VELMOR_PACKET_ELEMENT_NAMES(S) \
    VELMOR_PACKET_FIELD_NAMES(S)

// Macros of the field tables. A header that declares bindings includes this after its other
// includes and field_macros_end.h at its end, which undefines them again; so no include guard.
//
// A table is a macro FIELDS(X) that calls X(Kind, Name, "tag") once per value element or
// attribute, in interface order: Kind is Int, Float, Text, AttrInt, AttrFloat or AttrText
// (velmor::documents::field), Name the accessor suffix (Get_Name / Set_Name) and "tag" the
// name exactly as the document writes it. The header undefines its tables at its end.
#include "messages/documents/binding.h"

#define VELMOR_FIELD_ACCESSORS(Kind, Name, Tag)                          \
    ::velmor::documents::field::Kind::type Get_##Name() const {          \
        return ::velmor::documents::field::Kind::get(*this, Tag);        \
    }                                                                    \
    void Set_##Name(::velmor::documents::field::Kind::arg value) const { \
        ::velmor::documents::field::Kind::set(*this, Tag, value);        \
    }

#define VELMOR_FIELD_VISIT(Kind, Name, Tag) visit(Tag, &Self::Get_##Name);

// Inside an item class: the accessors of a table, and ForEachField(visit), which calls
// visit("tag", &Class::Get_Name) for every field in table order.
#define VELMOR_FIELDS(Class, FIELDS)                           \
    FIELDS(VELMOR_FIELD_ACCESSORS)                             \
    template <class Visit>                                     \
    static void ForEachField([[maybe_unused]] Visit&& visit) { \
        using Self = Class;                                    \
        static_cast<void>(sizeof(Self));                       \
        FIELDS(VELMOR_FIELD_VISIT)                             \
    }

// An item class that holds only the fields of its table. An item with nested elements is
// written out as a class of its own, with VELMOR_FIELDS inside.
#define VELMOR_ITEM(Class, FIELDS)                      \
    class Class : public ::velmor::documents::XmlNode { \
      public:                                           \
        using XmlNode::XmlNode;                         \
        VELMOR_FIELDS(Class, FIELDS)                    \
    };

// A collection class with its item getter Get_<Accessor>(index).
#define VELMOR_COLLECTION(Class, ItemClass, ItemTag, Accessor)                            \
    class Class : public ::velmor::documents::XmlCollection<ItemClass> {                  \
      public:                                                                             \
        static constexpr std::string_view kItemTag = ItemTag;                             \
        Class() = default;                                                                \
        explicit Class(pugi::xml_node node) : XmlCollection<ItemClass>(node, kItemTag) {} \
        Class(const XmlNode& parent, std::string_view name)                               \
            : XmlCollection<ItemClass>(parent, name, kItemTag) {}                         \
        ItemClass Get_##Accessor(int index) const { return GetItem(index); }              \
    };

// The same by stem: VELMOR_ITEM_TYPE(Cliente, ...) declares TXMLClienteType and its interface
// name IXMLClienteType; VELMOR_COLLECTION_TYPE(Clientes, Cliente, "Cliente", Cliente) likewise.
#define VELMOR_ITEM_TYPE(Stem, FIELDS)    \
    VELMOR_ITEM(TXML##Stem##Type, FIELDS) \
    using IXML##Stem##Type = TXML##Stem##Type;

#define VELMOR_COLLECTION_TYPE(Stem, ItemStem, ItemTag, Accessor)                \
    VELMOR_COLLECTION(TXML##Stem##Type, TXML##ItemStem##Type, ItemTag, Accessor) \
    using IXML##Stem##Type = TXML##Stem##Type;

// The document getter Get<RootTag>(document) of a unit.
#define VELMOR_DOCUMENT_GETTER(RootTag, Stem)                                     \
    inline TXML##Stem##Type Get##RootTag(::velmor::documents::XmlDocument& doc) { \
        return ::velmor::documents::GetRoot<TXML##Stem##Type>(doc, #RootTag);     \
    }

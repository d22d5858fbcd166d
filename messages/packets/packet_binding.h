#pragma once
// Bindings of the data packets the client reads: DATAPACKET with METADATA (FIELDS, PARAMS)
// and ROWDATA, one ROW per record with one attribute per column. One template per element,
// instantiated per unit; each unit gives its row table and the shape of its metadata.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "messages/documents/binding.h"

namespace velmor::packets {

using documents::XmlCollection;
using documents::XmlDocument;
using documents::XmlNode;

// Value kinds of row and metadata attributes.
enum class AttributeKind { Int, Float, Text, AnsiText };

struct AttributeSpec {
    std::string_view name;
    AttributeKind kind;
};

// The text as the Windows-1252 code page holds it: characters it lacks become "?".
std::string to_ansi(std::string_view text);

// The attribute kinds of the row tables: the documents' own, with their kind.
namespace attr {
struct Int : documents::field::AttrInt {
    static constexpr AttributeKind kind = AttributeKind::Int;
};
struct Float : documents::field::AttrFloat {
    static constexpr AttributeKind kind = AttributeKind::Float;
};
struct Text : documents::field::AttrText {
    static constexpr AttributeKind kind = AttributeKind::Text;
};
// Narrow text: read through the 8-bit code page, stored as given.
struct AnsiText : documents::field::AttrText {
    static constexpr AttributeKind kind = AttributeKind::AnsiText;
    static type get(const XmlNode& n, std::string_view name) {
        return to_ansi(n.GetAttribute(name));
    }
};
}  // namespace attr

}  // namespace velmor::packets

namespace velmor::packets {

// The shape of a unit's METADATA.
struct MetadataShape {
    bool params_collection = false;  // PARAMS is a collection of PARAM items, else a text element
    bool width = false;              // FIELD binds WIDTH
    bool decimals = false;           // FIELD binds DECIMALS
    bool subtype = false;            // FIELD binds SUBTYPE
};

// The elements of a packet, for a unit U that gives:
//   Row      its row class (VELMOR_PACKET_ROW)
//   kShape   its MetadataShape
//   kKey     (units probed for their largest key) the key attribute's name

// The Name and Value attributes of a PARAM element.
class NamedValue : public XmlNode {
  public:
    using XmlNode::XmlNode;
    std::string Get_Name() const { return GetAttribute("Name"); }
    std::string Get_Value() const { return GetAttribute("Value"); }
    void Set_Name(std::string_view v) const { SetAttribute("Name", v); }
    void Set_Value(std::string_view v) const { SetAttribute("Value", v); }
};

// PARAM under FIELD.
template <class U>
class FieldParam : public NamedValue {
  public:
    using NamedValue::NamedValue;
    std::string Get_Roundtrip() const { return GetAttribute("Roundtrip"); }
    void Set_Roundtrip(std::string_view v) const { SetAttribute("Roundtrip", v); }
};

template <class U>
class Field : public XmlNode {
  public:
    using XmlNode::XmlNode;
    std::string Get_attrname() const { return GetAttribute("attrname"); }
    std::string Get_fieldtype() const { return GetAttribute("fieldtype"); }
    std::int32_t Get_WIDTH() const requires(U::kShape.width) { return GetAttributeInt("WIDTH"); }
    std::int32_t Get_DECIMALS() const requires(U::kShape.decimals) {
        return GetAttributeInt("DECIMALS");
    }
    std::string Get_SUBTYPE() const requires(U::kShape.subtype) { return GetAttribute("SUBTYPE"); }
    FieldParam<U> Get_PARAM() const { return GetNested<FieldParam<U>>("PARAM"); }
    void Set_attrname(std::string_view v) const { SetAttribute("attrname", v); }
    void Set_fieldtype(std::string_view v) const { SetAttribute("fieldtype", v); }
    void Set_WIDTH(std::int32_t v) const requires(U::kShape.width) { SetAttributeInt("WIDTH", v); }
    void Set_DECIMALS(std::int32_t v) const requires(U::kShape.decimals) {
        SetAttributeInt("DECIMALS", v);
    }
    void Set_SUBTYPE(std::string_view v) const requires(U::kShape.subtype) {
        SetAttribute("SUBTYPE", v);
    }
};

template <class U>
class Fields : public XmlCollection<Field<U>> {
  public:
    static constexpr std::string_view kItemTag = "FIELD";
    Fields() = default;
    explicit Fields(pugi::xml_node node) : XmlCollection<Field<U>>(node, kItemTag) {}
    Fields(const XmlNode& parent, std::string_view name)
        : XmlCollection<Field<U>>(parent, name, kItemTag) {}
    Field<U> Get_FIELD(int index) const { return this->GetItem(index); }
};

// PARAM item of a PARAMS collection.
template <class U>
class ParamsItem : public NamedValue {
  public:
    using NamedValue::NamedValue;
    std::string Get_Type() const { return GetAttribute("Type"); }
    void Set_Type(std::string_view v) const { SetAttribute("Type", v); }
};

template <class U>
class Params : public XmlCollection<ParamsItem<U>> {
  public:
    static constexpr std::string_view kItemTag = "PARAM";
    Params() = default;
    explicit Params(pugi::xml_node node) : XmlCollection<ParamsItem<U>>(node, kItemTag) {}
    Params(const XmlNode& parent, std::string_view name)
        : XmlCollection<ParamsItem<U>>(parent, name, kItemTag) {}
    ParamsItem<U> Get_PARAM(int index) const { return this->GetItem(index); }
};

template <class U>
class Metadata : public XmlNode {
  public:
    using XmlNode::XmlNode;
    Fields<U> Get_FIELDS() const { return GetNested<Fields<U>>("FIELDS"); }
    // The PARAMS collection, or the text of the PARAMS element.
    auto Get_PARAMS() const {
        if constexpr (U::kShape.params_collection) {
            return GetNested<Params<U>>("PARAMS");
        } else {
            return GetChildValue("PARAMS");
        }
    }
    void Set_PARAMS(std::string_view text) const requires(!U::kShape.params_collection) {
        SetChildValue("PARAMS", text);
    }
};

template <class U>
class RowData : public XmlCollection<typename U::Row> {
  public:
    static constexpr std::string_view kItemTag = "ROW";
    RowData() = default;
    explicit RowData(pugi::xml_node node) : XmlCollection<typename U::Row>(node, kItemTag) {}
    RowData(const XmlNode& parent, std::string_view name)
        : XmlCollection<typename U::Row>(parent, name, kItemTag) {}
    typename U::Row Get_ROW(int index) const { return this->GetItem(index); }
};

template <class U>
class DataPacket : public XmlNode {
  public:
    using XmlNode::XmlNode;
    std::string Get_Version() const { return GetAttribute("Version"); }
    Metadata<U> Get_METADATA() const { return GetNested<Metadata<U>>("METADATA"); }
    RowData<U> Get_ROWDATA() const { return GetNested<RowData<U>>("ROWDATA"); }
    void Set_Version(std::string_view v) const { SetAttribute("Version", v); }
};

inline constexpr std::string_view kRootTag = "DATAPACKET";

// Binds the document element "DATAPACKET" (created in an empty document); another root fails
// with "Interface not supported".
template <class U>
DataPacket<U> GetDATAPACKET(XmlDocument& doc) {
    return documents::GetRoot<DataPacket<U>>(doc, kRootTag);
}

// The key of the last row of a probe reply (U::kKey names it), 0 when the packet has no row or
// when that row lacks the key or holds it empty: the largest key of an empty selection is NULL.
std::int32_t last_key(const documents::XmlNodeCollection& rows, std::string_view key);

template <class U>
std::int32_t ReadLastKey(XmlDocument& doc) {
    return last_key(GetDATAPACKET<U>(doc).Get_ROWDATA(), U::kKey);
}

}  // namespace velmor::packets

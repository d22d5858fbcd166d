#pragma once
// Typed bindings over pugixml: a node handle is a cheap view over the document that owns the
// nodes, and every accessor reads or writes the tree at the moment it is called.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "platform/text/numbers.h"

namespace velmor::documents {

// Failure of a binding or of the parser; the conversions throw velmor::text::ConversionError.
class DocumentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kInterfaceNotSupported = "Interface not supported";
inline constexpr std::string_view kNotSingleTextNode =
    "Element does not contain a single text node";

// "List index out of bounds (<index>)".
DocumentError list_index_error(int index);

// The text without the characters that XML 1.0 does not allow (tab, LF and CR stay); malformed
// UTF-8 becomes U+FFFD.
std::string strip_invalid_xml_chars(std::string_view text);

// Readers of a value text by the document rules: empty text is no value (Null).
std::int32_t read_int(std::string_view text);
double read_float(std::string_view text);
// Writers: decimal digits; the general 15-digit form.
std::string write_int(std::int32_t value);
std::string write_float(double value);

enum class Declaration { kWith, kWithout };

// How a parsed document keeps the text of an element: as a text node below it, or, when the
// text comes first in the element, in the element itself (half the nodes of a data document,
// for the large uploads). The bindings read, write and serialise both forms alike.
enum class TextForm { kNodes, kInElement };

// Owner of one DOM tree. Movable; handles stay valid while the document lives and is not
// loaded again.
class XmlDocument {
  public:
    // An empty document: no text, no document element.
    XmlDocument();
    // Parses text (UTF-8, whatever the declaration says); throws DocumentError on bad XML. The
    // tree is built inside the text's own buffer, which the document keeps: a text passed by
    // move is not copied.
    explicit XmlDocument(std::string text, TextForm form = TextForm::kNodes);

    // A document to build: optional declaration (version "1.0", encoding "UTF-8") and an
    // empty root element.
    static XmlDocument with_root(std::string_view root_tag,
                                 Declaration declaration = Declaration::kWith);

    // Replaces the tree with the parsed text; on failure throws with the parser's message and
    // leaves the document empty. A character reference of U+0000 in a text or an attribute
    // value is left out (as the writer leaves out the other characters XML forbids), where the
    // parser would end the text at it.
    void LoadXML(std::string text, TextForm form = TextForm::kNodes);
    // The serialised tree: no indentation, no line breaks, characters XML forbids left out.
    std::string GetXML() const;

    // The document element, or a null node when there is none.
    pugi::xml_node document_element() const;
    pugi::xml_document& dom() { return *doc_; }
    const pugi::xml_document& dom() const { return *doc_; }

  private:
    // The parsed text: the tree's names and values point into it (declared first, so it goes
    // after the tree).
    std::unique_ptr<std::string> buffer_;
    std::unique_ptr<pugi::xml_document> doc_;
};

// Element binding: a view over one DOM element, or over the place of a child element that is
// not written yet. Reads never change the document: an absent element or attribute reads as
// pugixml's null handle reads (empty text). Writes create what they need, where it is missing.
class XmlNode {
  public:
    XmlNode() = default;
    explicit XmlNode(pugi::xml_node node) : node_(node) {}
    // The child element of that name below parent (first match by name or local name), created
    // as parent's last child by the first write when it is absent. The name must outlive the
    // handle (the bindings pass string literals).
    XmlNode(const XmlNode& parent, std::string_view name);

    // The element, or a null node while it is absent.
    pugi::xml_node GetDOMNode() const { return bound(); }
    std::string GetNodeName() const;
    bool GetHasChildNodes() const;
    // Number of child nodes of every kind.
    int GetChildNodeCount() const;
    // Creates the element when it is absent (an element that is written even empty).
    void Ensure() const { created(); }

    // Text of this element; empty when the element is absent or has no children.
    std::string GetText() const;
    void SetText(std::string_view text) const;

    // Values of child elements; a missing child reads as the empty text.
    std::string GetChildValue(std::string_view name) const;
    void SetChildValue(std::string_view name, std::string_view text) const;
    std::int32_t GetChildInt(std::string_view name) const;
    void SetChildInt(std::string_view name, std::int32_t value) const;
    double GetChildFloat(std::string_view name) const;
    void SetChildFloat(std::string_view name, double value) const;

    // Attributes, looked up by exact name; a missing attribute reads as the empty text.
    bool HasAttribute(std::string_view name) const;
    std::string GetAttribute(std::string_view name) const;
    void SetAttribute(std::string_view name, std::string_view text) const;
    std::int32_t GetAttributeInt(std::string_view name) const;
    void SetAttributeInt(std::string_view name, std::int32_t value) const;
    double GetAttributeFloat(std::string_view name) const;
    void SetAttributeFloat(std::string_view name, double value) const;

    // A nested record or collection bound to its class; created by its first write.
    template <class Binding>
    Binding GetNested(std::string_view name) const {
        return Binding(*this, name);
    }

    friend bool operator==(const XmlNode& a, const XmlNode& b) { return a.bound() == b.bound(); }

  protected:
    // The element for reading: null while absent.
    pugi::xml_node bound() const;
    // The element for writing: created, with the missing elements above it, when absent.
    pugi::xml_node created() const;

  private:
    static constexpr std::size_t kMaxPending = 4;
    // Bound element; while path_ is not empty, the element is the path below base_ instead.
    mutable pugi::xml_node node_;
    pugi::xml_node base_;
    std::array<std::string_view, kMaxPending> path_{};
    mutable std::uint8_t pending_ = 0;
};

// The first item at or after n, a null node when there is none.
pugi::xml_node first_item_from(pugi::xml_node n, std::string_view item_tag);

// Forward iterator over the items of a collection, each bound to Item as a view.
template <class Item>
class ItemIterator {
  public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;

    ItemIterator() = default;
    ItemIterator(pugi::xml_node item, std::string_view item_tag)
        : item_(item), item_tag_(item_tag) {}

    Item operator*() const { return Item(item_); }
    ItemIterator& operator++() {
        item_ = first_item_from(item_.next_sibling(), item_tag_);
        return *this;
    }
    ItemIterator operator++(int) {
        ItemIterator before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const ItemIterator& a, const ItemIterator& b) {
        return a.item_ == b.item_;
    }

  private:
    pugi::xml_node item_;
    std::string_view item_tag_;
};

// Shared part of the collections: items are the child elements named by the item tag (by name
// or local name). A collection is a range of its items, walked in document order; GetCount and
// the index operations walk the list from its start, so loops iterate instead.
class XmlNodeCollection : public XmlNode {
  public:
    XmlNodeCollection() = default;
    XmlNodeCollection(pugi::xml_node node, std::string_view item_tag)
        : XmlNode(node), item_tag_(item_tag) {}
    XmlNodeCollection(const XmlNode& parent, std::string_view name, std::string_view item_tag)
        : XmlNode(parent, name), item_tag_(item_tag) {}

    std::string_view ItemTag() const { return item_tag_; }
    int GetCount() const;
    bool IsEmpty() const { return !first_item(); }
    // The item at index as a plain node; throws list_index_error outside 0..count-1.
    XmlNode GetNode(int index) const;
    void Clear() const;
    void Delete(int index) const;
    // Removes the item and returns the index it had; -1 when it is no item here.
    int Remove(const XmlNode& item) const;

    ItemIterator<XmlNode> begin() const { return {first_item(), item_tag_}; }
    ItemIterator<XmlNode> end() const { return {}; }

  protected:
    pugi::xml_node first_item() const;
    pugi::xml_node item_at(int index) const;
    pugi::xml_node append_item() const;
    // At that child position (all child nodes counted); appended when past the end or < 0.
    pugi::xml_node insert_item(int index) const;

  private:
    std::string_view item_tag_;  // a string literal of the binding class
};

// Collection whose items are bound to Item.
template <class Item>
class XmlCollection : public XmlNodeCollection {
  public:
    using XmlNodeCollection::XmlNodeCollection;
    Item GetItem(int index) const { return Item(item_at(index)); }
    Item Add() const { return Item(append_item()); }
    Item Insert(int index) const { return Item(insert_item(index)); }

    ItemIterator<Item> begin() const { return {first_item(), ItemTag()}; }
    ItemIterator<Item> end() const { return {}; }
};

// Item of a value collection: a plain element holding one integer.
class XmlIntItem : public XmlNode {
  public:
    using XmlNode::XmlNode;
    std::int32_t GetValue() const;
};

// Value collection: items are plain elements holding one integer each.
class XmlIntCollection : public XmlCollection<XmlIntItem> {
  public:
    using XmlCollection<XmlIntItem>::XmlCollection;
    std::int32_t GetValue(int index) const;
    XmlNode Add(std::int32_t value) const;
    XmlNode Insert(int index, std::int32_t value) const;
};

// Binds the document element to Root: creates it when the document has none; fails with
// "Interface not supported", leaving the document as it was, when it has another name.
pugi::xml_node bind_root(XmlDocument& doc, std::string_view root_tag);

template <class Root>
Root GetRoot(XmlDocument& doc, std::string_view root_tag) {
    return Root(bind_root(doc, root_tag));
}

// Value kinds of the field tables.
namespace field {
struct Int {
    using type = std::int32_t;
    using arg = std::int32_t;
    static type get(const XmlNode& n, std::string_view tag) { return n.GetChildInt(tag); }
    static void set(const XmlNode& n, std::string_view tag, arg v) { n.SetChildInt(tag, v); }
};
struct Float {
    using type = double;
    using arg = double;
    static type get(const XmlNode& n, std::string_view tag) { return n.GetChildFloat(tag); }
    static void set(const XmlNode& n, std::string_view tag, arg v) { n.SetChildFloat(tag, v); }
};
struct Text {
    using type = std::string;
    using arg = std::string_view;
    static type get(const XmlNode& n, std::string_view tag) { return n.GetChildValue(tag); }
    static void set(const XmlNode& n, std::string_view tag, arg v) { n.SetChildValue(tag, v); }
};
struct AttrInt {
    using type = std::int32_t;
    using arg = std::int32_t;
    static type get(const XmlNode& n, std::string_view tag) { return n.GetAttributeInt(tag); }
    static void set(const XmlNode& n, std::string_view tag, arg v) { n.SetAttributeInt(tag, v); }
};
struct AttrFloat {
    using type = double;
    using arg = double;
    static type get(const XmlNode& n, std::string_view tag) { return n.GetAttributeFloat(tag); }
    static void set(const XmlNode& n, std::string_view tag, arg v) { n.SetAttributeFloat(tag, v); }
};
struct AttrText {
    using type = std::string;
    using arg = std::string_view;
    static type get(const XmlNode& n, std::string_view tag) { return n.GetAttribute(tag); }
    static void set(const XmlNode& n, std::string_view tag, arg v) { n.SetAttribute(tag, v); }
};
}  // namespace field

}  // namespace velmor::documents

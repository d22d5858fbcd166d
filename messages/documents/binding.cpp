#include "messages/documents/binding.h"

#include <sstream>

#include "platform/text/codepage.h"

namespace velmor::documents {

namespace {

constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;
constexpr unsigned kFormat =
    pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags;

bool is_xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool needs_stripping(std::string_view text) {
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x80 || (byte < 0x20 && byte != 0x9 && byte != 0xA && byte != 0xD)) {
            return true;
        }
    }
    return false;
}

bool is_text_node(pugi::xml_node n) {
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

bool name_matches(pugi::xml_node n, std::string_view name) {
    const std::string_view full = n.name();
    if (full == name) {
        return true;
    }
    const auto colon = full.find(':');
    return colon != std::string_view::npos && full.substr(colon + 1) == name;
}

// The single text node of an element, created when it has no children.
pugi::xml_node single_text_node(pugi::xml_node element) {
    const pugi::xml_node first = element.first_child();
    if (!first) {
        return element.append_child(pugi::node_pcdata);
    }
    if (first.next_sibling() || !is_text_node(first)) {
        throw DocumentError(std::string(kNotSingleTextNode));
    }
    return first;
}

std::string read_text(pugi::xml_node element) {
    return single_text_node(element).value();
}

void write_text(pugi::xml_node element, std::string_view text) {
    const std::string clean = strip_invalid_xml_chars(text);
    single_text_node(element).set_value(clean.c_str());
}

pugi::xml_attribute attribute(pugi::xml_node element, std::string_view name) {
    const std::string key(name);
    pugi::xml_attribute a = element.attribute(key.c_str());
    if (!a) {
        a = element.append_attribute(key.c_str());
    }
    return a;
}

// Calls visit(node) for every node below root in document order, without recursion (a deep
// tree must not exhaust the stack); stops early when visit returns false.
template <class Visit>
bool every_descendant(pugi::xml_node root, Visit&& visit) {
    pugi::xml_node n = root.first_child();
    while (n) {
        if (!visit(n)) {
            return false;
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != root && !n.next_sibling()) {
            n = n.parent();
        }
        n = n == root ? pugi::xml_node() : n.next_sibling();
    }
    return true;
}

bool is_clean(std::string_view text) {
    return !needs_stripping(text) || strip_invalid_xml_chars(text) == text;
}

bool node_is_clean(pugi::xml_node n) {
    if (is_text_node(n) && !is_clean(n.value())) {
        return false;
    }
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        if (!is_clean(a.value())) {
            return false;
        }
    }
    return true;
}

void strip_node(pugi::xml_node n) {
    if (is_text_node(n) && needs_stripping(n.value())) {
        n.set_value(strip_invalid_xml_chars(n.value()).c_str());
    }
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        if (needs_stripping(a.value())) {
            a.set_value(strip_invalid_xml_chars(a.value()).c_str());
        }
    }
}

std::string save(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", kFormat, pugi::encoding_utf8);
    return std::move(out).str();
}

}  // namespace

DocumentError list_index_error(int index) {
    return DocumentError("List index out of bounds (" + std::to_string(index) + ")");
}

std::string strip_invalid_xml_chars(std::string_view text) {
    if (!needs_stripping(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text::utf8_to_utf32(text)) {
        if (is_xml_char(c)) {
            text::append_utf8(out, c);
        }
    }
    return out;
}

std::int32_t read_int(std::string_view text) {
    return text::parse_document_int(text);
}
double read_float(std::string_view text) {
    return text::parse_document_float(text);
}
std::string write_int(std::int32_t value) {
    return text::format_int(value);
}
std::string write_float(double value) {
    return text::format_general(value);
}

// XmlDocument

XmlDocument::XmlDocument() : doc_(std::make_unique<pugi::xml_document>()) {}

XmlDocument::XmlDocument(std::string_view text) : XmlDocument() {
    LoadXML(text);
}

XmlDocument XmlDocument::with_root(std::string_view root_tag, Declaration declaration) {
    XmlDocument doc;
    if (declaration == Declaration::kWith) {
        pugi::xml_node decl = doc.doc_->append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
    }
    doc.doc_->append_child(std::string(root_tag).c_str());
    return doc;
}

void XmlDocument::LoadXML(std::string_view text) {
    const pugi::xml_parse_result result =
        doc_->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    if (!result) {
        doc_->reset();
        throw DocumentError(result.description());
    }
}

std::string XmlDocument::GetXML() const {
    if (every_descendant(*doc_, node_is_clean)) {
        return save(*doc_);
    }
    pugi::xml_document copy;
    copy.reset(*doc_);
    every_descendant(copy, [](pugi::xml_node n) {
        strip_node(n);
        return true;
    });
    return save(copy);
}

pugi::xml_node XmlDocument::document_element() const {
    return doc_->document_element();
}

pugi::xml_node bind_root(XmlDocument& doc, std::string_view root_tag) {
    pugi::xml_node root = doc.document_element();
    if (!root) {
        return doc.dom().append_child(std::string(root_tag).c_str());
    }
    if (std::string_view(root.name()) != root_tag) {
        throw DocumentError(std::string(kInterfaceNotSupported));
    }
    return root;
}

// XmlNode

std::string XmlNode::GetNodeName() const {
    return node_.name();
}

bool XmlNode::GetHasChildNodes() const {
    return static_cast<bool>(node_.first_child());
}

int XmlNode::GetChildNodeCount() const {
    int count = 0;
    for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling()) {
        ++count;
    }
    return count;
}

std::string XmlNode::GetText() const {
    return read_text(node_);
}

void XmlNode::SetText(std::string_view text) const {
    write_text(node_, text);
}

pugi::xml_node XmlNode::ChildElement(std::string_view name) const {
    for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element && name_matches(n, name)) {
            return n;
        }
    }
    return GetDOMNode().append_child(std::string(name).c_str());
}

std::string XmlNode::GetChildValue(std::string_view name) const {
    return read_text(ChildElement(name));
}

void XmlNode::SetChildValue(std::string_view name, std::string_view text) const {
    write_text(ChildElement(name), text);
}

std::int32_t XmlNode::GetChildInt(std::string_view name) const {
    return read_int(GetChildValue(name));
}

void XmlNode::SetChildInt(std::string_view name, std::int32_t value) const {
    SetChildValue(name, write_int(value));
}

double XmlNode::GetChildFloat(std::string_view name) const {
    return read_float(GetChildValue(name));
}

void XmlNode::SetChildFloat(std::string_view name, double value) const {
    SetChildValue(name, write_float(value));
}

bool XmlNode::HasAttribute(std::string_view name) const {
    return static_cast<bool>(node_.attribute(std::string(name).c_str()));
}

std::string XmlNode::GetAttribute(std::string_view name) const {
    return attribute(node_, name).value();
}

void XmlNode::SetAttribute(std::string_view name, std::string_view text) const {
    attribute(node_, name).set_value(strip_invalid_xml_chars(text).c_str());
}

std::int32_t XmlNode::GetAttributeInt(std::string_view name) const {
    return read_int(GetAttribute(name));
}

void XmlNode::SetAttributeInt(std::string_view name, std::int32_t value) const {
    SetAttribute(name, write_int(value));
}

double XmlNode::GetAttributeFloat(std::string_view name) const {
    return read_float(GetAttribute(name));
}

void XmlNode::SetAttributeFloat(std::string_view name, double value) const {
    SetAttribute(name, write_float(value));
}

// XmlNodeCollection

namespace {

bool is_item(pugi::xml_node n, std::string_view tag) {
    return n.type() == pugi::node_element && name_matches(n, tag);
}

}  // namespace

int XmlNodeCollection::GetCount() const {
    int count = 0;
    for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling()) {
        if (is_item(n, item_tag_)) {
            ++count;
        }
    }
    return count;
}

pugi::xml_node XmlNodeCollection::item_at(int index) const {
    if (index >= 0) {
        int i = 0;
        for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling()) {
            if (is_item(n, item_tag_) && i++ == index) {
                return n;
            }
        }
    }
    throw list_index_error(index);
}

XmlNode XmlNodeCollection::GetNode(int index) const {
    return XmlNode(item_at(index));
}

void XmlNodeCollection::Clear() const {
    pugi::xml_node n = node_.first_child();
    while (n) {
        const pugi::xml_node next = n.next_sibling();
        if (is_item(n, item_tag_)) {
            GetDOMNode().remove_child(n);
        }
        n = next;
    }
}

void XmlNodeCollection::Delete(int index) const {
    GetDOMNode().remove_child(item_at(index));
}

int XmlNodeCollection::Remove(const XmlNode& item) const {
    int i = 0;
    for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling()) {
        if (is_item(n, item_tag_)) {
            if (n == item.GetDOMNode()) {
                GetDOMNode().remove_child(n);
                return i;
            }
            ++i;
        }
    }
    return -1;
}

pugi::xml_node XmlNodeCollection::append_item() const {
    return GetDOMNode().append_child(std::string(item_tag_).c_str());
}

pugi::xml_node XmlNodeCollection::insert_item(int index) const {
    if (index >= 0) {
        int i = 0;
        for (pugi::xml_node n = node_.first_child(); n; n = n.next_sibling()) {
            if (i++ == index) {
                return GetDOMNode().insert_child_before(std::string(item_tag_).c_str(), n);
            }
        }
    }
    return append_item();
}

// XmlIntCollection

std::int32_t XmlIntCollection::GetValue(int index) const {
    return read_int(read_text(item_at(index)));
}

XmlNode XmlIntCollection::Add(std::int32_t value) const {
    const XmlNode item(append_item());
    item.SetText(write_int(value));
    return item;
}

XmlNode XmlIntCollection::Insert(int index, std::int32_t value) const {
    const XmlNode item(insert_item(index));
    item.SetText(write_int(value));
    return item;
}

}  // namespace velmor::documents

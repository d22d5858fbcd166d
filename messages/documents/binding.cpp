/*
 * Reads and writes XML documents through light node handles over a pugixml tree. Loading cleans
 * the text, parses it in place and keeps the buffer for as long as the tree points into it; saving
 * filters out characters that XML does not allow. A handle to a missing element remembers the path
 * to it: reads see it as empty, and the first write creates the elements on that path. Collections
 * are views of the children with one item tag and search the tree on each call. Handles do not own
 * the tree, so the XmlDocument must outlive them.
 */
#include "messages/documents/binding.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "platform/text/codepage.h"

namespace velmor::documents {

namespace {

// Whitespace is kept only when it is the sole content of an element: "<A> </A>" reads as one
// space, while the indentation between child elements is dropped. The declaration is kept as a
// node so that it can be saved again.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;
// format_no_declaration only stops pugixml from adding a declaration by itself; one present in the
// tree is still written. An empty element is written as "<A></A>", not "<A/>".
constexpr unsigned kFormat =
    pugi::format_raw | pugi::format_no_declaration | pugi::format_no_empty_element_tags;

// The characters XML 1.0 allows: surrogates, U+FFFE, U+FFFF and the control characters other than
// tab, line feed and carriage return are left out.
bool is_xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A cheap first test on bytes. False means plain ASCII with nothing to remove; true only means
// that the text must be decoded to know, as for "é", whose bytes are above 0x7F.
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

// The text an element keeps in itself (TextForm::kInElement); empty when it has none.
std::string_view element_text(pugi::xml_node n) {
    return n.type() == pugi::node_element ? std::string_view(n.value()) : std::string_view();
}

// A node holding text of its own: a text node, or an element that keeps its text.
bool holds_text(pugi::xml_node n) {
    return is_text_node(n) || !element_text(n).empty();
}

// A prefix in the document is ignored: "ns:Total" matches "Total", and so does "Total" itself.
bool name_matches(pugi::xml_node n, std::string_view name) {
    const std::string_view full = n.name();
    if (full == name) {
        return true;
    }
    const auto colon = full.find(':');
    return colon != std::string_view::npos && full.substr(colon + 1) == name;
}

// The first child element of that name (by name or local name), a null node when none.
pugi::xml_node find_child(pugi::xml_node element, std::string_view name) {
    for (pugi::xml_node n = element.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element && name_matches(n, name)) {
            return n;
        }
    }
    return {};
}

// A new child goes after the existing ones, under the name as given.
pugi::xml_node find_or_append_child(pugi::xml_node element, std::string_view name) {
    const pugi::xml_node found = find_child(element, name);
    return found ? found : element.append_child(std::string(name).c_str());
}

// Text of an element: a null element and one without children read as empty.
std::string read_text(pugi::xml_node element) {
    const pugi::xml_node first = element.first_child();
    // Text kept in the element together with any child is mixed content, which has no single value
    // to return.
    if (const std::string_view own = element_text(element); !own.empty()) {
        if (first) {
            throw DocumentError(std::string(kNotSingleTextNode));
        }
        return std::string(own);
    }
    if (!first) {
        return {};
    }
    // Throws for a child element, and also for text split over several nodes, rather than
    // returning only a part of it.
    if (first.next_sibling() || !is_text_node(first)) {
        throw DocumentError(std::string(kNotSingleTextNode));
    }
    return first.value();
}

// Writes the single text node of an element, created when the element has no children.
void write_text(pugi::xml_node element, std::string_view text) {
    // Replacing with an empty text leaves the element without text of its own; the next write then
    // takes the path below and adds a text node. read_text understands both forms.
    if (!element_text(element).empty()) {
        if (element.first_child()) {
            throw DocumentError(std::string(kNotSingleTextNode));
        }
        element.text().set(strip_invalid_xml_chars(text).c_str());
        return;
    }
    pugi::xml_node node = element.first_child();
    if (!node) {
        node = element.append_child(pugi::node_pcdata);
    } else if (node.next_sibling() || !is_text_node(node)) {
        throw DocumentError(std::string(kNotSingleTextNode));
    }
    node.set_value(strip_invalid_xml_chars(text).c_str());
}

// Attributes match by their full name, prefix included, unlike child elements. A missing attribute
// reads as empty.
std::string read_attribute(pugi::xml_node element, std::string_view name) {
    return element.attribute(std::string(name).c_str()).value();
}

void write_attribute(pugi::xml_node element, std::string_view name, std::string_view text) {
    const std::string key(name);
    pugi::xml_attribute a = element.attribute(key.c_str());
    if (!a) {
        a = element.append_attribute(key.c_str());
    }
    a.set_value(strip_invalid_xml_chars(text).c_str());
}

// Calls visit(node) for every node below root in document order, without recursion (a deep
// tree must not exhaust the stack); stops early when visit returns false.
template <class Visit>
bool every_descendant(pugi::xml_node root, Visit&& visit) {
    // The root itself is not visited. visit may change values but must not remove its node,
    // because the walk goes on from it.
    pugi::xml_node n = root.first_child();
    while (n) {
        if (!visit(n)) {
            return false;
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        // After a leaf, climb to the nearest ancestor with a next sibling, stopping at root so
        // that the walk stays in its subtree. With A holding B and D, and B holding C, it goes
        // from C up to B and on to D.
        while (n != root && !n.next_sibling()) {
            n = n.parent();
        }
        n = n == root ? pugi::xml_node() : n.next_sibling();
    }
    return true;
}

// Accented text fails the byte test but equals its stripped form, so it still counts as clean and
// does not force GetXML to copy the tree.
bool is_clean(std::string_view text) {
    return !needs_stripping(text) || strip_invalid_xml_chars(text) == text;
}

bool node_is_clean(pugi::xml_node n) {
    if (holds_text(n) && !is_clean(n.value())) {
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
    } else if (!element_text(n).empty() && needs_stripping(n.value())) {
        // set_value does not work on an element, so text kept in one is replaced through text().
        n.text().set(strip_invalid_xml_chars(n.value()).c_str());
    }
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        if (needs_stripping(a.value())) {
            a.set_value(strip_invalid_xml_chars(a.value()).c_str());
        }
    }
}

// The length of the character reference at text[at] ("&#" and digits, or "&#x" and hex
// digits, then ";") when the parser decodes it to U+0000 (its value taken, like the parser
// takes it, modulo 2^32); 0 otherwise.
std::size_t nul_reference(std::string_view text, std::size_t at) {
    // Skips "&#". "&#0;" gives 4 and "&#x00;" gives 6, while "&#48;" gives 0 because its value is
    // 48. "&#4294967296;" is 2^32, which wraps to 0 in the 32-bit value, and gives 13.
    std::size_t i = at + 2;
    const bool hex = i < text.size() && text[i] == 'x';
    i += hex ? 1 : 0;
    const std::size_t digits = i;
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] != ';'; ++i) {
        const char c = text[i];
        // Setting bit 0x20 turns 'A' to 'F' into 'a' to 'f', so hex digits of either case are
        // accepted.
        const char lower = static_cast<char>(c | ' ');
        if (c >= '0' && c <= '9') {
            value = value * (hex ? 16U : 10U) + static_cast<std::uint32_t>(c - '0');
        } else if (hex && lower >= 'a' && lower <= 'f') {
            value = value * 16U + static_cast<std::uint32_t>(lower - 'a' + 10);
        } else {
            return 0;
        }
    }
    // Needs the closing ';' and at least one digit, so "&#;" is no reference.
    return i < text.size() && i > digits && value == 0 ? i + 1 - at : 0;
}

// Removes the references of U+0000 where the parser decodes references: in character data and
// in quoted attribute values, not in comments, CDATA sections or processing instructions.
void drop_nul_references(std::string& xml) {
    // A scan that ignores context, so that the usual text is left untouched. A hit inside a
    // comment only costs a pass that copies everything as it was.
    const auto has_one = [&] {
        for (auto at = xml.find("&#"); at != std::string::npos; at = xml.find("&#", at + 2)) {
            if (nul_reference(xml, at) != 0) {
                return true;
            }
        }
        return false;
    };
    if (!has_one()) {
        return;
    }
    // Read at r, written at w <= r: what lies from r on is still the text as given.
    std::size_t r = 0;
    std::size_t w = 0;
    // Keeps everything from r through the end mark, or the rest of the text when the mark is
    // missing. The ranges may overlap, which std::copy allows here because it moves data towards
    // the front.
    const auto keep_through = [&](std::string_view end) {
        const std::size_t found = xml.find(end, r);
        const std::size_t to = found == std::string::npos ? xml.size() : found + end.size();
        std::copy(xml.begin() + static_cast<std::ptrdiff_t>(r),
                  xml.begin() + static_cast<std::ptrdiff_t>(to),
                  xml.begin() + static_cast<std::ptrdiff_t>(w));
        w += to - r;
        r = to;
    };
    const auto at = [&](std::string_view mark) { return xml.compare(r, mark.size(), mark) == 0; };
    bool in_tag = false;
    char quote = 0;  // of the attribute value being read
    while (r < xml.size()) {
        const char c = xml[r];
        // References count in character data and inside quotes, not among the names of a tag.
        const bool decoded = !in_tag || quote != 0;
        if (decoded && c == '&') {
            if (const std::size_t length = nul_reference(xml, r); length != 0) {
                // Only r moves, so the reference is overwritten by what follows: "a&#0;b" ends as
                // "ab" with w at 2.
                r += length;
                continue;
            }
        }
        if (!in_tag && c == '<') {
            if (at("<!--")) {
                keep_through("-->");
                continue;
            }
            if (at("<![CDATA[")) {
                keep_through("]]>");
                continue;
            }
            if (at("<?")) {
                keep_through("?>");
                continue;
            }
            in_tag = true;
        } else if (in_tag && quote != 0) {
            // Only the quote that opened the value closes it, so the apostrophe in "it's" and a
            // '>' inside quotes do not end anything.
            quote = c == quote ? 0 : quote;
        } else if (in_tag && (c == '"' || c == '\'')) {
            quote = c;
        } else if (in_tag && c == '>') {
            in_tag = false;
        }
        xml[w++] = xml[r++];
    }
    xml.resize(w);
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

// Removes the characters and puts nothing in their place: "A", U+0001, "B" becomes "AB".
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

XmlDocument::XmlDocument(std::string text, TextForm form) : XmlDocument() {
    LoadXML(std::move(text), form);
}

XmlDocument XmlDocument::with_root(std::string_view root_tag, Declaration declaration) {
    XmlDocument doc;
    // The declaration is appended before the root because XML requires it to come first.
    if (declaration == Declaration::kWith) {
        pugi::xml_node decl = doc.doc_->append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
    }
    doc.doc_->append_child(std::string(root_tag).c_str());
    return doc;
}

void XmlDocument::LoadXML(std::string text, TextForm form) {
    // Must run before parsing: pugixml keeps values as null-terminated strings, so a decoded
    // U+0000 would cut a value short.
    drop_nul_references(text);
    // The parsed tree points into these characters. Holding the string on the heap keeps their
    // address fixed when the XmlDocument is moved, which a short string held by value would not.
    auto buffer = std::make_unique<std::string>(std::move(text));
    const unsigned options =
        kParseOptions | (form == TextForm::kInElement ? pugi::parse_embed_pcdata : 0U);
    const pugi::xml_parse_result result =
        doc_->load_buffer_inplace(buffer->data(), buffer->size(), options, pugi::encoding_utf8);
    // The tree of the previous text is gone: so may its buffer.
    buffer_ = std::move(buffer);
    // A failed load leaves the document empty; the previous content is not restored. The tree is
    // reset before the buffer it points into is freed.
    if (!result) {
        doc_->reset();
        buffer_.reset();
        throw DocumentError(result.description());
    }
}

std::string XmlDocument::GetXML() const {
    if (every_descendant(*doc_, node_is_clean)) {
        return save(*doc_);
    }
    // The filtering is done on a copy, so saving does not change the tree or the handles into it.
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

// An empty document gets the root created. An existing root must match exactly; here a prefix is
// not ignored.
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

XmlNode::XmlNode(const XmlNode& parent, std::string_view name) {
    const pugi::xml_node at = parent.bound();
    // With a resolved parent, the child is looked up now, and only a miss makes this node pending,
    // with the parent as base and a path of one name. A null parent that is not pending gives a
    // null node, which nothing will create later.
    if (at || parent.pending_ == 0) {
        node_ = find_child(at, name);
        if (node_ || !at) {
            return;
        }
        base_ = at;
    } else {
        // The parent is missing too: continue its path from the same base, so that one write can
        // create the whole chain.
        base_ = parent.base_;
        path_ = parent.path_;
        pending_ = parent.pending_;
    }
    if (pending_ == kMaxPending) {
        throw DocumentError("Nesting too deep below a missing element");
    }
    path_[pending_++] = name;
}

// Resolves a pending path without creating anything. A miss leaves the path in place, so a later
// call finds the element if another handle has created it since; a hit is cached and ends the
// pending state.
pugi::xml_node XmlNode::bound() const {
    if (pending_ == 0) {
        return node_;
    }
    pugi::xml_node n = base_;
    for (std::size_t i = 0; i < pending_; ++i) {
        n = find_child(n, path_[i]);
        if (!n) {
            return {};
        }
    }
    node_ = n;
    pending_ = 0;
    return n;
}

pugi::xml_node XmlNode::created() const {
    if (pending_ == 0) {
        return node_;
    }
    pugi::xml_node n = base_;
    for (std::size_t i = 0; i < pending_; ++i) {
        // Finding before appending lets two handles below the same missing parent share it: the
        // first write creates the parent and the second reuses it.
        n = find_or_append_child(n, path_[i]);
    }
    node_ = n;
    pending_ = 0;
    return n;
}

std::string XmlNode::GetNodeName() const {
    return bound().name();
}

// Text kept in the element counts as a child, so the answer is the same in both text forms.
bool XmlNode::GetHasChildNodes() const {
    return static_cast<bool>(bound().first_child()) || !element_text(bound()).empty();
}

int XmlNode::GetChildNodeCount() const {
    int count = element_text(bound()).empty() ? 0 : 1;
    for (pugi::xml_node n = bound().first_child(); n; n = n.next_sibling()) {
        ++count;
    }
    return count;
}

std::string XmlNode::GetText() const {
    return read_text(bound());
}

void XmlNode::SetText(std::string_view text) const {
    write_text(created(), text);
}

// A missing child reads as empty, the same as one present without text.
std::string XmlNode::GetChildValue(std::string_view name) const {
    return read_text(find_child(bound(), name));
}

// Creates this node first if it is pending, then the child.
void XmlNode::SetChildValue(std::string_view name, std::string_view text) const {
    write_text(find_or_append_child(created(), name), text);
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

// Tells a missing attribute from an empty one, which GetAttribute cannot.
bool XmlNode::HasAttribute(std::string_view name) const {
    return static_cast<bool>(bound().attribute(std::string(name).c_str()));
}

std::string XmlNode::GetAttribute(std::string_view name) const {
    return read_attribute(bound(), name);
}

void XmlNode::SetAttribute(std::string_view name, std::string_view text) const {
    write_attribute(created(), name, text);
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

// Returns n itself when it is an item, so callers that want the next one pass its next sibling.
// Null when no item is left.
pugi::xml_node first_item_from(pugi::xml_node n, std::string_view item_tag) {
    while (n && !is_item(n, item_tag)) {
        n = n.next_sibling();
    }
    return n;
}

pugi::xml_node XmlNodeCollection::first_item() const {
    return first_item_from(bound().first_child(), item_tag_);
}

int XmlNodeCollection::GetCount() const {
    int count = 0;
    for (pugi::xml_node n = first_item(); n; n = first_item_from(n.next_sibling(), item_tag_)) {
        ++count;
    }
    return count;
}

// Counts items only, from 0, by walking the list, so a loop over indexes takes quadratic time.
// With 3 items, index 3 and index -1 both throw.
pugi::xml_node XmlNodeCollection::item_at(int index) const {
    if (index >= 0) {
        int i = 0;
        for (const XmlNode item : *this) {
            if (i++ == index) {
                return item.GetDOMNode();
            }
        }
    }
    throw list_index_error(index);
}

XmlNode XmlNodeCollection::GetNode(int index) const {
    return XmlNode(item_at(index));
}

void XmlNodeCollection::Clear() const {
    pugi::xml_node list = bound();
    pugi::xml_node n = first_item();
    while (n) {
        // Taken before the removal, which destroys n and its link to the next sibling. Children
        // with other tags stay.
        const pugi::xml_node next = first_item_from(n.next_sibling(), item_tag_);
        list.remove_child(n);
        n = next;
    }
}

void XmlNodeCollection::Delete(int index) const {
    // item_at throws on a bad index before anything is removed.
    bound().remove_child(item_at(index));
}

// Returns the index the item had, or -1 when it is not in this list. It returns straight after the
// removal because the loop cannot advance from a removed node.
int XmlNodeCollection::Remove(const XmlNode& item) const {
    int i = 0;
    for (const XmlNode n : *this) {
        if (n == item) {
            bound().remove_child(n.GetDOMNode());
            return i;
        }
        ++i;
    }
    return -1;
}

pugi::xml_node XmlNodeCollection::append_item() const {
    // A list element that does not exist yet is created by the first item added.
    return created().append_child(std::string(item_tag_).c_str());
}

pugi::xml_node XmlNodeCollection::insert_item(int index) const {
    pugi::xml_node list = created();
    if (index >= 0) {
        int i = 0;
        for (pugi::xml_node n = list.first_child(); n; n = n.next_sibling()) {
            // The index counts children of every kind here, while item_at counts items only. A
            // negative index, or one past the last child, appends.
            if (i++ == index) {
                return list.insert_child_before(std::string(item_tag_).c_str(), n);
            }
        }
    }
    return append_item();
}

// XmlIntCollection

std::int32_t XmlIntItem::GetValue() const {
    return read_int(GetText());
}

std::int32_t XmlIntCollection::GetValue(int index) const {
    return GetItem(index).GetValue();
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

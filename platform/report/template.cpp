/*
 * Turns the XML of a report template into a Template value and checks it on the way, so that a
 * caller gets a complete result or a ReportError. load_template reads the file and hands its bytes
 * to parse_template, which takes page, font, queries and bands in that order with the help of the
 * small node readers above it. Texts and barcode values go through parse_expression, and the SQL
 * of each query through is_select. No state is kept between calls.
 */
#include "platform/report/template.h"

#include <pugixml.hpp>

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/text/ascii.h"
#include "platform/text/numbers.h"

namespace velmor::report {

namespace {

// The checks here report through this one function, so callers have one exception type to catch.
// Being noreturn, it lets band_type end in it without a return value.
[[noreturn]] void fail(const std::string& what) {
    throw ReportError(what);
}

// A missing attribute gives the fallback, but one that is present must parse and lie from -10000
// to 10000, both ends included. The message names element and attribute, as in text/width.
double number(const pugi::xml_node& node, const char* name, double fallback) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a) {
        return fallback;
    }
    const auto value = text::parse_double(a.value());
    if (!value || *value < -10000 || *value > 10000) {
        fail(std::string("Valor no válido en ") + node.name() + "/" + name + ": \"" + a.value() +
             "\"");
    }
    return *value;
}

// A missing attribute reads as an empty string and so as false. The match is exact: "TRUE" or "s"
// is false as well.
bool flag(const pugi::xml_node& node, const char* name) {
    const std::string_view v = node.attribute(name).value();
    return v == "true" || v == "1" || v == "S";
}

Rect rect_of(const pugi::xml_node& node) {
    return Rect{number(node, "x", 0), number(node, "y", 0), number(node, "width", 0),
                number(node, "height", 0)};
}

// A left-out family or size stays recognisable as "" or 0; a left-out bold cannot be told from
// bold="false".
FontSpec font_of(const pugi::xml_node& node) {
    return FontSpec{node.attribute("family").value(), number(node, "size", 0), flag(node, "bold")};
}

// Names match in lower case only. A missing type attribute arrives as "" and is refused like an
// unknown word.
BandType band_type(std::string_view name) {
    struct Entry {
        std::string_view name;
        BandType type;
    };
    static constexpr Entry kTypes[] = {
        {"title", BandType::Title},   {"header", BandType::Header}, {"master", BandType::Master},
        {"detail", BandType::Detail}, {"footer", BandType::Footer}, {"summary", BandType::Summary},
    };
    for (const Entry& e : kTypes) {
        if (e.name == name) {
            return e.type;
        }
    }
    fail("Tipo de banda desconocido: \"" + std::string(name) + "\"");
}

Band band_of(const pugi::xml_node& node) {
    Band band;
    band.type = band_type(node.attribute("type").value());
    band.dataset = node.attribute("dataset").value();
    band.height = number(node, "height", 0);
    // Only the presence of a name is checked, not that a query has it, because the rows may also
    // come from datasets the caller supplies.
    if ((band.type == BandType::Master || band.type == BandType::Detail) && band.dataset.empty()) {
        fail("Una banda de datos no indica su dataset");
    }
    for (const pugi::xml_node& child : node.children()) {
        const std::string_view name = child.name();
        // Loose text between the objects is a child node with an empty name; without this skip it
        // would reach the last branch and reject the band.
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (name == "text") {
            TextObject t;
            t.rect = rect_of(child);
            t.parts = parse_expression(child.text().get());
            t.font = font_of(child);
            const std::string_view align = child.attribute("align").value();
            // Any other value, a misspelling included, means left and is no error.
            t.align = align == "right"    ? Align::Right
                      : align == "center" ? Align::Center
                                          : Align::Left;
            t.wrap = flag(child, "wrap");
            t.hide_blank = flag(child, "hide-blank");
            band.texts.push_back(std::move(t));
        } else if (name == "line") {
            band.lines.push_back(LineObject{number(child, "x1", 0), number(child, "y1", 0),
                                            number(child, "x2", 0), number(child, "y2", 0),
                                            number(child, "thickness", 0.2)});
        } else if (name == "picture") {
            band.pictures.push_back(PictureObject{rect_of(child), child.attribute("file").value()});
        } else if (name == "barcode") {
            // The value is parsed like a text, so it may mix literals and references. The format
            // name is passed on unchecked.
            band.barcodes.push_back(
                BarcodeObject{rect_of(child), child.attribute("format").as_string("Code128"),
                              parse_expression(child.attribute("value").value())});
        } else {
            fail("Objeto desconocido en una banda: <" + std::string(name) + ">");
        }
    }
    return band;
}

// Skips blanks and SQL comments from position i.
std::size_t skip_blanks(std::string_view sql, std::size_t i) {
    while (i < sql.size()) {
        if (std::isspace(static_cast<unsigned char>(sql[i]))) {
            ++i;
        } else if (sql.substr(i, 2) == "--") {
            const auto end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else if (sql.substr(i, 2) == "/*") {
            const auto end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    return i;
}

}  // namespace

// ASCII letter case is ignored, and the first of two queries with the same name wins. The pointer
// leads into the queries vector, so it is valid only while that vector is unchanged.
const Query* Template::query(std::string_view name) const {
    for (const Query& q : queries) {
        if (text::ascii_iequal(q.name, name)) {
            return &q;
        }
    }
    return nullptr;
}

// One pass collects plain characters and emits parts in reading order: "Folio: [P.FOLIO|0]" gives
// the literal "Folio: " and a field with dataset P, field FOLIO and format 0. An empty text gives
// no parts.
std::vector<TextPart> parse_expression(std::string_view s) {
    std::vector<TextPart> parts;
    std::string literal;
    const auto flush = [&] {
        if (!literal.empty()) {
            parts.push_back(TextPart{TextPart::Kind::Literal, literal, {}, {}, {}});
            literal.clear();
        }
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '[') {
            literal += s[i];
            continue;
        }
        // Only the opening bracket needs doubling; a "]" outside a reference is plain text, so
        // "[[A]" gives the literal "[A]".
        if (i + 1 < s.size() && s[i + 1] == '[') {
            literal += '[';
            ++i;
            continue;
        }
        const auto end = s.find(']', i);
        if (end == std::string_view::npos) {
            fail("Falta \"]\" en \"" + std::string(s) + "\"");
        }
        std::string_view ref = s.substr(i + 1, end - i - 1);
        TextPart part;
        // The format comes off first, so that the dot in [L.A|0.00] after the bar is not taken for
        // the one between dataset and field.
        if (const auto bar = ref.find('|'); bar != std::string_view::npos) {
            part.format = std::string(ref.substr(bar + 1));
            ref = ref.substr(0, bar);
        }
        if (!ref.empty() && ref.front() == '$') {
            part.kind = TextPart::Kind::Variable;
            // Variable names are stored in upper case, so [$titulo] and [$TITULO] are the same;
            // dataset and field names keep their spelling.
            part.text = text::ascii_upper(ref.substr(1));
        } else {
            // The first dot divides the two names, and neither may be empty: [A.B.C] is field B.C
            // of dataset A, while [A.] and [.B] fail.
            const auto dot = ref.find('.');
            if (dot == std::string_view::npos || dot == 0 || dot + 1 == ref.size()) {
                fail("Referencia no válida: [" + std::string(ref) + "]");
            }
            part.kind = TextPart::Kind::Field;
            part.dataset = std::string(ref.substr(0, dot));
            part.field = std::string(ref.substr(dot + 1));
        }
        // The literal gathered so far stands before this reference, so it has to be stored first.
        flush();
        parts.push_back(std::move(part));
        i = end;
    }
    flush();
    return parts;
}

// Judges by the first word and by what follows the first semicolon. The word ends at the first
// non-letter, so "select*" counts as SELECT; an empty text gives an empty word and is refused.
bool is_select(std::string_view sql) {
    const std::size_t start = skip_blanks(sql, 0);
    std::size_t end = start;
    while (end < sql.size() && std::isalpha(static_cast<unsigned char>(sql[end]))) {
        ++end;
    }
    const std::string word = text::ascii_upper(sql.substr(start, end - start));
    if (word != "SELECT" && word != "WITH") {
        return false;
    }
    // One statement: nothing but blanks after a terminating ";".
    const auto semicolon = sql.find(';');
    return semicolon == std::string_view::npos || skip_blanks(sql, semicolon + 1) == sql.size();
}

Template parse_template(std::string_view xml) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) {
        fail(std::string("La plantilla no es un XML válido: ") + parsed.description());
    }
    const pugi::xml_node root = doc.child("report");
    if (!root) {
        fail("La plantilla no tiene el elemento <report>");
    }
    Template t;
    t.description = root.attribute("description").value();
    if (const pugi::xml_node page = root.child("page")) {
        t.page_width = number(page, "width", t.page_width);
        t.page_height = number(page, "height", t.page_height);
        // The common margin is the fallback of each side: margin="5" margin-left="2" gives 2 on
        // the left and 5 elsewhere.
        const double margin = number(page, "margin", 10);
        t.margin_left = number(page, "margin-left", margin);
        t.margin_top = number(page, "margin-top", margin);
        t.margin_right = number(page, "margin-right", margin);
        t.margin_bottom = number(page, "margin-bottom", margin);
    }
    // The margins must leave some room: width 10 with margin 6 fails, as 10 <= 12. A height of 0
    // is a roll and is not compared with its margins.
    if (t.page_width <= t.margin_left + t.margin_right || t.page_height < 0 ||
        (t.page_height > 0 && t.page_height <= t.margin_top + t.margin_bottom)) {
        fail("El tamaño de página no es válido");
    }
    if (const pugi::xml_node font = root.child("font")) {
        const FontSpec f = font_of(font);
        if (!f.family.empty()) {
            t.font.family = f.family;
        }
        if (f.size > 0) {
            t.font.size = f.size;
        }
        t.font.bold = f.bold;
    }
    for (const pugi::xml_node& q : root.children("query")) {
        Query query{q.attribute("name").value(), q.attribute("master").value(), q.text().get()};
        if (query.name.empty()) {
            fail("Una consulta no tiene nombre");
        }
        // Checked after the name, which the message needs, and before any database is involved.
        if (!is_select(query.sql)) {
            fail("La consulta " + query.name + " no es un SELECT");
        }
        t.queries.push_back(std::move(query));
    }
    // The order in the file is kept, as it is the printing order. Unknown elements directly under
    // the root are passed over, unlike unknown objects in a band.
    for (const pugi::xml_node& b : root.children("band")) {
        t.bands.push_back(band_of(b));
    }
    return t;
}

Template load_template(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        fail("No existe la plantilla " + file.string());
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    try {
        return parse_template(bytes.str());
    } catch (const ReportError& e) {
        // parse_template knows only the text, so the file's name is put in front of its message
        // here.
        fail(file.filename().string() + ": " + e.what());
    }
}

}  // namespace velmor::report

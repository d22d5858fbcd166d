#pragma once
// Report templates: one XML file per template (extension kTemplateExtension) describing the page,
// the queries, the bands and their objects. Sizes and positions are millimetres.
//
//   <report description="...">
//     <page width="80" height="0" margin="2"/>       height 0: a roll, as long as its content
//     <font family="DejaVu Sans" size="8"/>           the default font (points)
//     <query name="Pedido">SELECT ... WHERE PEDIDO_ID = :PEDIDO_ID</query>
//     <query name="Kit" master="Lineas">SELECT ... WHERE PEDIDO_DET_ID = :PEDIDO_DET_ID</query>
//     <band type="title|header|master|detail|footer|summary" dataset="Lineas" height="5">
//       <text x="0" y="0" width="30" height="4" align="left|center|right" bold="true" size="9"
//             wrap="true" hide-blank="true">Folio: [Pedido.FOLIO] [Lineas.IMPORTE|#,##0.00]</text>
//       <line x1="0" y1="0" x2="76" y2="0" thickness="0.2"/>
//       <picture x="0" y="0" width="20" height="10" file="Logo.jpg"/>
//       <barcode x="0" y="0" width="40" height="10" format="Code128" value="[Pedido.FOLIO]"/>
//     </band>
//   </report>
//
// Bands print in file order: title and summary once, master once per row of its dataset, detail
// once per row of its dataset for each row of the master before it; header and footer at the top
// and bottom of every page. In a text, [SET.FIELD|format] is a field (format as format_value),
// [$NAME|format] a variable ($FECHA, $HORA and $PAGINA are given), "[[" a "[".
// A query's :NAME parameters take the variables and, for a query with a master, the master's
// current row first. Queries must be SELECTs and run in a read-only transaction.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::report {

inline constexpr std::string_view kTemplateExtension = ".vrep";

// A template that cannot be read, or a report that cannot be built; what() is the message shown.
class ReportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

struct FontSpec {
    std::string family;  // empty: the report's
    double size = 0;     // points; 0: the report's
    bool bold = false;
};

enum class Align { Left, Center, Right };

// One piece of a text: literal text, or a field/variable reference with its format.
struct TextPart {
    enum class Kind { Literal, Field, Variable } kind = Kind::Literal;
    std::string text;     // literal text, or the variable's name
    std::string dataset;  // Field
    std::string field;    // Field
    std::string format;
};

struct TextObject {
    Rect rect;
    std::vector<TextPart> parts;
    FontSpec font;
    Align align = Align::Left;
    bool wrap = false;        // word-wrapped; the object grows downwards
    bool hide_blank = false;  // dropped when every reference in it is blank
};

struct LineObject {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double thickness = 0.2;
};

struct PictureObject {
    Rect rect;
    std::string file;  // relative to the program's folder
};

struct BarcodeObject {
    Rect rect;
    std::string format;  // ZXing's name: Code128, Code39, EAN13, QRCode ...
    std::vector<TextPart> value;
};

enum class BandType { Title, Header, Master, Detail, Footer, Summary };

struct Band {
    BandType type = BandType::Title;
    std::string dataset;  // master and detail
    double height = 0;
    std::vector<TextObject> texts;
    std::vector<LineObject> lines;
    std::vector<PictureObject> pictures;
    std::vector<BarcodeObject> barcodes;
};

struct Query {
    std::string name;
    std::string master;  // empty: run once
    std::string sql;
};

struct Template {
    std::string description;
    double page_width = 210, page_height = 297;  // page_height 0: roll
    double margin_left = 10, margin_top = 10, margin_right = 10, margin_bottom = 10;
    FontSpec font{"DejaVu Sans", 9, false};
    std::vector<Query> queries;
    std::vector<Band> bands;

    const Query* query(std::string_view name) const;
};

// Parses a template text. Throws ReportError naming what is wrong.
Template parse_template(std::string_view xml);

// Reads and parses a template file. Throws ReportError (a missing file included).
Template load_template(const std::filesystem::path& file);

// Parses a text with [..] references.
std::vector<TextPart> parse_expression(std::string_view text);

// True when sql is one SELECT (or WITH ... SELECT), comments and blanks aside.
bool is_select(std::string_view sql);

}  // namespace velmor::report

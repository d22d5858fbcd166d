/*
 * Lays a template's bands out on pages as positioned items and paints those items on a PDF, a
 * printer or an image. Data supplies the values: it runs the queries and keeps a current row for
 * each dataset. Layout walks the bands, sets that row before it composes the texts that read it,
 * measures each band and breaks pages. The finished Document holds its own texts, fonts and
 * images, so it needs neither the database nor the input afterwards.
 */
#include "platform/report/render.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <variant>

#include "platform/db/db.h"
#include "platform/db/params.h"
#include "platform/files/files.h"
#include "platform/text/ascii.h"

namespace velmor::report {

namespace {

// Layout unit: dots of 1/1200 inch.
constexpr double kDpi = 1200.0;
// About 47.24 dots to the millimetre, so a width of 80 mm is about 3780 dots.
constexpr double kDotsPerMm = kDpi / 25.4;

double dots(double mm) {
    return mm * kDotsPerMm;
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The font's pixel size is in layout dots as well, so the painter's scale sizes the text together
// with its rectangle.
struct TextItem {
    QRectF rect;
    QString text;
    QFont font;
    int flags = 0;
};
struct LineItem {
    QLineF line;
    double width = 0;
};
struct ImageItem {
    QRectF rect;
    QImage image;
};
// A barcode's black parts as filled rectangles, in dots.
struct BarsItem {
    std::vector<QRectF> bars;
};
using Item = std::variant<TextItem, LineItem, ImageItem, BarsItem>;

struct Page {
    std::vector<Item> items;
};

// Bands are measured with their top at 0; this shifts an item down to the band's place on the
// page. Text and image items both keep their place in rect and share the last branch.
Item moved(Item item, double dy) {
    std::visit(
        [dy](auto& i) {
            using T = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<T, LineItem>) {
                i.line.translate(0, dy);
            } else if constexpr (std::is_same_v<T, BarsItem>) {
                for (QRectF& r : i.bars) {
                    r.translate(0, dy);
                }
            } else {
                i.rect.translate(0, dy);
            }
        },
        item);
    return item;
}

}  // namespace

// Completed in this file, because its pages hold item types that the header does not know.
struct Document::Impl {
    double width_mm = 0;
    double height_mm = 0;
    std::vector<Page> pages;
};

namespace {

// The rows a band walks and the current row of each dataset.
class Data {
  public:
    Data(const Template& report, const ReportInput& input) : report_(report), input_(input) {
        // Names are kept in upper case, so datasets are found whatever the letter case in the
        // template.
        for (const auto& [name, set] : input.datasets) {
            sets_[text::ascii_upper(name)] = &set;
        }
        // A template without queries needs no database and opens no transaction.
        if (!report.queries.empty()) {
            if (input.database == nullptr) {
                throw ReportError("La plantilla consulta la base de datos y no hay conexión");
            }
            // Read-only: a selectable procedure that writes fails here instead of writing.
            transaction_.emplace(*input.database,
                                 db::TransactionOptions().set_read_only(true).set_wait(false));
        }
        for (const Query& q : report.queries) {
            // A query with a master waits until the master has a current row; rows() runs it then.
            if (q.master.empty()) {
                owned_[text::ascii_upper(q.name)] = run(q, nullptr);
            }
        }
        // A query replaces a dataset of the input with the same name. The pointers stay valid
        // because std::map does not move its elements when others are added.
        for (auto& [name, set] : owned_) {
            sets_[name] = &set;
        }
    }

    // The rows of a band's dataset; a query with a master runs for the master's current row.
    const DataSet& rows(const std::string& name) {
        const std::string key = text::ascii_upper(name);
        if (const Query* q = report_.query(name); q != nullptr && !q->master.empty()) {
            const auto master = current_.find(text::ascii_upper(q->master));
            // The detail query takes parameters from the master's row, so without a current row
            // there is nothing to run it for.
            if (master == current_.end()) {
                throw ReportError("La consulta " + q->name + " se imprime fuera de su maestro " +
                                  q->master);
            }
            // The new result overwrites the one for the previous master row. A reference returned
            // earlier for this query now shows the new rows, so a caller must be done with the old
            // ones.
            per_row_[key] = run(*q, &master->second);
            return per_row_[key];
        }
        const auto found = sets_.find(key);
        if (found == sets_.end()) {
            throw ReportError("Dataset desconocido: " + name);
        }
        return *found->second;
    }

    // Keeps a pointer to set, which must live until the cursor is replaced or cleared.
    void set_current(const std::string& name, const DataSet& set, std::size_t row) {
        current_[text::ascii_upper(name)] = Cursor{&set, row};
    }
    void clear_current(const std::string& name) { current_.erase(text::ascii_upper(name)); }

    // Reads from the dataset's current row when a band is walking it, otherwise from its first
    // row. That lets a title or summary band show a field of a dataset that no band is walking.
    Value field(const std::string& dataset, const std::string& field) const {
        const std::string key = text::ascii_upper(dataset);
        const DataSet* set = nullptr;
        std::size_t row = 0;
        if (const auto c = current_.find(key); c != current_.end()) {
            set = c->second.set;
            row = c->second.row;
        } else if (const auto s = sets_.find(key); s != sets_.end()) {
            set = s->second;
        } else if (report_.query(dataset) != nullptr) {
            return {};  // a detail query outside its master: no row
        } else {
            throw ReportError("Dataset desconocido: " + dataset);
        }
        // The column is looked up before the row is checked, so a misspelled field is reported
        // even when the dataset is empty.
        const auto column = set->column(field);
        if (!column) {
            throw ReportError("Campo desconocido: " + dataset + "." + field);
        }
        // An empty dataset gives a blank value.
        if (row >= set->rows.size()) {
            return {};
        }
        return set->rows[row][*column];
    }

    Value variable(const std::string& name, int page) const {
        // The page number comes first, so a variable of the input cannot replace it. FECHA and
        // HORA come after the input's variables, which can replace them.
        if (name == "PAGINA") {
            return std::int64_t{page};
        }
        if (const auto v = input_.variables.find(name); v != input_.variables.end()) {
            return v->second;
        }
        if (name == "FECHA") {
            return now_.date;
        }
        if (name == "HORA") {
            return now_.time;
        }
        // An unknown variable is blank, whereas an unknown field is an error.
        return {};
    }

  private:
    struct Cursor {
        const DataSet* set = nullptr;
        std::size_t row = 0;
    };

    DataSet run(const Query& q, const Cursor* master) {
        try {
            db::Statement statement(*transaction_, q.sql);
            // The parameter names are taken from the query's own text, so the template does not
            // list them apart.
            for (const std::string& name : db::to_positional(q.sql).names) {
                if (name.empty()) {
                    continue;
                }
                Value value;
                // The master's row comes first and the input's variables second. If the row has ID
                // = 7 and a variable ID is 9, 7 is bound; if the row's ID is null or there is no
                // such column, 9 is bound. With neither, the parameter is null.
                if (master != nullptr && master->row < master->set->rows.size()) {
                    if (const auto column = master->set->column(name)) {
                        value = master->set->rows[master->row][*column];
                    }
                }
                if (std::holds_alternative<std::monostate>(value)) {
                    if (const auto v = input_.variables.find(name); v != input_.variables.end()) {
                        value = v->second;
                    }
                }
                bind(statement, name, value);
            }
            statement.open();
            // The rows are read into the set before the statement closes, so they outlast it.
            DataSet set = read_rows(statement);
            statement.close();
            return set;
        } catch (const db::Error& e) {
            // Names the query in the message, since the database's own error does not know the
            // template's name for it.
            throw ReportError("Error en la consulta " + q.name + ":\n" + e.what());
        }
    }

    static void bind(db::Statement& s, const std::string& name, const Value& value) {
        // The value's type picks the overload of set; the empty alternative has none and goes to
        // set_null.
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    s.set_null(name);
                } else {
                    s.set(name, v);
                }
            },
            value);
    }

    // Both references belong to the caller and must outlive this object.
    const Template& report_;
    const ReportInput& input_;
    std::optional<db::Transaction> transaction_;
    // Results of the queries without a master, run once in the constructor.
    std::map<std::string, DataSet> owned_;
    // The latest result of each detail query, replaced for every master row.
    std::map<std::string, DataSet> per_row_;
    // Points into the input's datasets and into owned_; detail queries are not in it.
    std::map<std::string, const DataSet*> sets_;
    // Holds an entry for a dataset just while a band walks its rows.
    std::map<std::string, Cursor> current_;
    // Taken once, so the date and time are the same on all pages even if the build crosses
    // midnight.
    text::DateTime now_ = text::now_local();
};

QFont font_for(const FontSpec& spec, const FontSpec& fallback) {
    QFont font(qs(spec.family.empty() ? fallback.family : spec.family));
    const double points = spec.size > 0 ? spec.size : fallback.size;
    // Points become layout dots: 10 pt is 10 * 1200 / 72 = 166.7, rounded to 167. Qt rejects a
    // pixel size of 0, hence the minimum of 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * kDpi / 72.0))));
    // Bold in the report's font applies to all its texts; an object can add bold but not remove
    // it.
    font.setBold(spec.bold || fallback.bold);
    // Keeps Qt from taking missing characters from another font, whose different measures could
    // change the line height.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

std::optional<ZXing::BarcodeFormat> barcode_format(const std::string& name) {
    const ZXing::BarcodeFormat f = ZXing::BarcodeFormatFromString(name);
    // Turns the library's "none" into an empty optional, for which measure() raises an error with
    // the template's own name.
    if (f == ZXing::BarcodeFormat::None) {
        return std::nullopt;
    }
    return f;
}

// Lays the bands out on pages.
class Layout {
  public:
    Layout(const Template& report, const ReportInput& input, Data& data)
        : report_(report), input_(input), data_(data) {
        // A page height of 0 or less means a paper roll: one page with no breaks, as tall as its
        // content.
        roll_ = report.page_height <= 0;
        width_ = dots(report.page_width);
        height_ = roll_ ? 0 : dots(report.page_height);
        left_ = dots(report.margin_left);
        top_ = dots(report.margin_top);
        // The first header and the first footer count, wherever they stand in the template; run()
        // passes over both types when it walks the bands.
        for (const Band& b : report.bands) {
            if (b.type == BandType::Header && header_ == nullptr) {
                header_ = &b;
            } else if (b.type == BandType::Footer && footer_ == nullptr) {
                footer_ = &b;
            }
        }
    }

    Document::Impl run() {
        start_page();
        const auto& bands = report_.bands;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            const Band& band = bands[i];
            switch (band.type) {
                case BandType::Header:
                case BandType::Footer:
                    break;
                case BandType::Title:
                case BandType::Summary:
                    place(band);
                    break;
                case BandType::Master:
                case BandType::Detail: {
                    const Band* detail = nullptr;
                    // A detail band right after a master is printed inside it, once for each of
                    // its rows under every master row. The increment keeps the loop from walking
                    // it again. In the order master, detail, detail, the second detail is walked
                    // on its own afterwards.
                    if (band.type == BandType::Master && i + 1 < bands.size() &&
                        bands[i + 1].type == BandType::Detail) {
                        detail = &bands[++i];
                    }
                    walk(band, detail);
                    break;
                }
            }
        }
        // Pages that overflow get their footer in place(); this call gives the last page its own.
        finish_page();
        Document::Impl doc;
        doc.width_mm = report_.page_width;
        // Must follow finish_page, because on a roll the footer has moved y_ down. With y_ at 4000
        // dots and a bottom margin of 5 mm (236 dots), the page is about 89.7 mm tall.
        doc.height_mm =
            roll_ ? (y_ + dots(report_.margin_bottom)) / kDotsPerMm : report_.page_height;
        doc.pages = std::move(pages_);
        return doc;
    }

  private:
    void walk(const Band& band, const Band* detail) {
        const DataSet& rows = data_.rows(band.dataset);
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            // Before place(), which composes the texts from the current row.
            data_.set_current(band.dataset, rows, r);
            place(band);
            if (detail != nullptr) {
                // Asked for again under each master row, because a detail query gives different
                // rows for each. A plain dataset repeats all its rows under every master row.
                const DataSet& sub = data_.rows(detail->dataset);
                for (std::size_t d = 0; d < sub.rows.size(); ++d) {
                    data_.set_current(detail->dataset, sub, d);
                    place(*detail);
                }
                // Drops the cursor before the next master row replaces the result it points to.
                data_.clear_current(detail->dataset);
            }
        }
        data_.clear_current(band.dataset);
    }

    double bottom_limit() const {
        // Applies to sheets; on a roll height_ is 0 and place() does not ask. A 279 mm page with a
        // 10 mm margin and a 15 mm footer ends its body at 254 mm.
        double limit = height_ - dots(report_.margin_bottom);
        if (footer_ != nullptr) {
            limit -= dots(footer_->height);
        }
        return limit;
    }

    // The page header goes below the title bands of the first page.
    void start_page() {
        // The page is added before its header is measured, because items go to the last page and
        // PAGINA is the number of pages so far.
        pages_.emplace_back();
        y_ = top_;
        header_pending_ = header_ != nullptr;
        // Later pages get the header at once. On the first page it waits for the first band that
        // is not a title.
        if (pages_.size() > 1) {
            put_header();
        }
        body_top_ = y_;
    }

    void put_header() {
        if (header_pending_) {
            header_pending_ = false;
            put_band(*header_);
            // The body now begins below the header, so a page holding just its header still counts
            // as empty in place().
            body_top_ = y_;
        }
    }

    void finish_page() {
        if (footer_ == nullptr) {
            return;
        }
        // On a sheet the footer stands at a fixed distance from the bottom, whatever the body left
        // free. On a roll it follows the last band.
        if (!roll_) {
            y_ = height_ - dots(report_.margin_bottom) - dots(footer_->height);
        }
        put_band(*footer_);
    }

    void place(const Band& band) {
        if (band.type != BandType::Title) {
            put_header();
        }
        std::vector<Item> items;
        const double h = measure(band, items);
        // The last condition stops a break on a page whose body is still empty; without it a band
        // taller than the page would leave a blank page before itself. With the limit at 12000 and
        // y_ at 11500, a band of 800 moves to the next page, while one of 500 ends exactly on the
        // limit and stays.
        if (!roll_ && y_ + h > bottom_limit() && y_ > body_top_) {
            finish_page();
            start_page();
            if (band.type == BandType::Title) {
                put_header();
            }
        }
        // A band goes whole onto one page, since its items are placed after the break has been
        // decided.
        for (Item& item : items) {
            pages_.back().items.push_back(moved(std::move(item), y_));
        }
        y_ += h;
    }

    // Places a header or footer without testing for overflow. place() cannot serve here: its page
    // break calls finish_page and start_page, which call this.
    void put_band(const Band& band) {
        std::vector<Item> items;
        const double h = measure(band, items);
        for (Item& item : items) {
            pages_.back().items.push_back(moved(std::move(item), y_));
        }
        y_ += h;
    }

    std::string compose(const std::vector<TextPart>& parts, bool* all_blank) const {
        std::string out;
        bool blank = true;
        bool any_reference = false;
        for (const TextPart& p : parts) {
            if (p.kind == TextPart::Kind::Literal) {
                out += p.text;
                continue;
            }
            // A text of literals alone never counts as blank. "Tel: " followed by an empty field
            // does, so hide_blank removes the label together with the missing value.
            any_reference = true;
            const Value v = p.kind == TextPart::Kind::Field
                                ? data_.field(p.dataset, p.field)
                                : data_.variable(p.text, static_cast<int>(pages_.size()));
            if (!is_blank(v)) {
                blank = false;
            }
            try {
                out += format_value(v, p.format);
            } catch (const std::invalid_argument& e) {
                // Raises a bad format in the template as a ReportError like the other template
                // faults.
                throw ReportError(std::string("Formato no válido: ") + e.what());
            }
        }
        if (all_blank != nullptr) {
            *all_blank = any_reference && blank;
        }
        return out;
    }

    // The band's items relative to its top, and its height (grown by wrapped texts).
    double measure(const Band& band, std::vector<Item>& items) const {
        struct Growth {
            double bottom = 0;  // declared bottom of the growing object
            double delta = 0;   // how far everything below it moves
        };
        std::vector<Growth> growths;
        // How far an object moves down, from its declared top y: the largest delta among the grown
        // texts that end at or above it. The tolerance of 0.01 dots absorbs rounding from the
        // conversion of millimetres.
        const auto shift_for = [&](double y) {
            double shift = 0;
            for (const Growth& g : growths) {
                if (y >= g.bottom - 0.01) {
                    // The maximum, not the sum, because a delta already includes the shift of its
                    // own text. Text A (0 to 100) needs 160, so its delta is 60. Text B (100 to
                    // 200) moves by 60 and needs 130, so its delta is 60 + 30 = 90. An object at
                    // 200 then moves by 90.
                    shift = std::max(shift, g.delta);
                }
            }
            return shift;
        };
        double bottom = dots(band.height);

        std::vector<const TextObject*> texts;
        for (const TextObject& t : band.texts) {
            texts.push_back(&t);
        }
        // From top to bottom, so the growth of the texts above is known when a text is placed. The
        // sort is stable, which keeps the template's order among texts at the same height.
        std::stable_sort(texts.begin(), texts.end(), [](const TextObject* a, const TextObject* b) {
            return a->rect.y < b->rect.y;
        });
        for (const TextObject* t : texts) {
            bool blank = false;
            const std::string text = compose(t->parts, &blank);
            // A hidden text adds no item and no growth, but the band keeps its declared height.
            if (t->hide_blank && blank) {
                continue;
            }
            const double shift = shift_for(dots(t->rect.y));
            QRectF rect(left_ + dots(t->rect.x), dots(t->rect.y) + shift, dots(t->rect.width),
                        dots(t->rect.height));
            const QFont font = font_for(t->font, report_.font);
            int flags = Qt::AlignTop;
            flags |= t->align == Align::Right    ? Qt::AlignRight
                     : t->align == Align::Center ? Qt::AlignHCenter
                                                 : Qt::AlignLeft;
            if (t->wrap) {
                flags |= Qt::TextWordWrap;
                const QFontMetricsF metrics(font);
                // Measures the wrapped text at the object's width in a rectangle too tall to limit
                // it. The font's size is in dots, so the result is too.
                const double needed =
                    metrics.boundingRect(QRectF(0, 0, rect.width(), 1e7), flags, qs(text)).height();
                // A text grows but does not shrink: a shorter one keeps its declared height and
                // nothing below it moves up.
                if (needed > rect.height()) {
                    growths.push_back(
                        Growth{dots(t->rect.y + t->rect.height), shift + needed - rect.height()});
                    rect.setHeight(needed);
                }
            } else {
                // Without wrap the text stays on one line and Qt turns line breaks into spaces.
                flags |= Qt::TextSingleLine;
            }
            // A text that reaches below the declared height enlarges the band. Lines, pictures and
            // barcodes do not.
            bottom = std::max(bottom, rect.bottom());
            items.emplace_back(TextItem{rect, qs(text), font, flags});
        }
        double max_growth = 0;
        for (const Growth& g : growths) {
            max_growth = std::max(max_growth, g.delta);
        }
        // The band grows as much as its most displaced content, which keeps the space below a
        // grown text. A band of 500 with a text from 100 to 200 that needs 160 becomes 560 tall.
        bottom = std::max(bottom, dots(band.height) + max_growth);

        // Lines, pictures and barcodes come after the texts because their shift needs all the
        // growths. They are also painted in this order, so a later kind covers an earlier one.
        for (const LineObject& l : band.lines) {
            // Both ends move by the shift of the upper one, so a line keeps its length and slope.
            const double shift = shift_for(dots(std::min(l.y1, l.y2)));
            items.emplace_back(LineItem{QLineF(left_ + dots(l.x1), dots(l.y1) + shift,
                                               left_ + dots(l.x2), dots(l.y2) + shift),
                                        dots(l.thickness)});
        }
        for (const PictureObject& p : band.pictures) {
            const std::filesystem::path dir =
                input_.picture_dir.empty() ? files::program_dir() : input_.picture_dir;
            QImage image(qs((dir / p.file).string()));
            if (image.isNull()) {
                continue;  // a missing picture leaves its place empty
            }
            const double shift = shift_for(dots(p.rect.y));
            QRectF box(left_ + dots(p.rect.x), dots(p.rect.y) + shift, dots(p.rect.width),
                       dots(p.rect.height));
            // The picture fills the box as far as its proportions allow, from the top left corner:
            // 200 x 100 pixels in a box of 400 x 400 dots give 400 x 200.
            QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
            items.emplace_back(ImageItem{QRectF(box.topLeft(), fitted), std::move(image)});
        }
        for (const BarcodeObject& b : band.barcodes) {
            const std::string value = compose(b.value, nullptr);
            // An empty value prints no barcode and is not an error.
            if (value.empty()) {
                continue;
            }
            const auto format = barcode_format(b.format);
            if (!format) {
                throw ReportError("Tipo de código de barras desconocido: " + b.format);
            }
            ZXing::BitMatrix matrix;
            try {
                // Size 0 asks for the smallest matrix, which is stretched to the box below. With
                // margin 0 the bars reach the box's edges, so the quiet zone has to come from
                // blank space around it in the template.
                matrix = ZXing::MultiFormatWriter(*format).setMargin(0).encode(value, 0, 0);
            } catch (const std::exception& e) {
                throw ReportError("No se puede codificar \"" + value + "\" como " + b.format +
                                  ": " + e.what());
            }
            const double shift = shift_for(dots(b.rect.y));
            const QRectF box(left_ + dots(b.rect.x), dots(b.rect.y) + shift, dots(b.rect.width),
                             dots(b.rect.height));
            // Width and height are stretched apart from each other, so a square code needs a
            // square box to stay square.
            const double mw = box.width() / matrix.width();
            const double mh = box.height() / matrix.height();
            BarsItem bars;
            for (int row = 0; row < matrix.height(); ++row) {
                for (int col = 0; col < matrix.width(); ++col) {
                    if (matrix.get(col, row)) {
                        int run = 1;
                        // Joins neighbouring black cells of a row into one rectangle; painted
                        // singly, antialiasing could leave pale seams between them. The cells 1 1
                        // 1 0 1 give rectangles 3 and 1 cells wide.
                        while (col + run < matrix.width() && matrix.get(col + run, row)) {
                            ++run;
                        }
                        bars.bars.emplace_back(box.left() + col * mw, box.top() + row * mh,
                                               run * mw, mh);
                        // Skips the cells just joined; the loop's own increment adds the last one.
                        col += run - 1;
                    }
                }
            }
            items.emplace_back(std::move(bars));
        }
        return bottom;
    }

    const Template& report_;
    const ReportInput& input_;
    Data& data_;
    // Both point into the template's bands; null when it has none.
    const Band* header_ = nullptr;
    const Band* footer_ = nullptr;
    bool roll_ = false;
    double width_ = 0, height_ = 0, left_ = 0, top_ = 0;
    // y_ is where the next band goes on the current page, and body_top_ is where that page's body
    // began; both are in dots from the page's top.
    double y_ = 0, body_top_ = 0;
    bool header_pending_ = false;
    std::vector<Page> pages_;
};

void paint_items(QPainter& painter, const Page& page) {
    painter.save();
    // Layout dots become device dots: at 600 dpi the factor is 0.5, so one layout serves devices
    // of different resolution.
    const double sx = painter.device()->logicalDpiX() / kDpi;
    const double sy = painter.device()->logicalDpiY() / kDpi;
    painter.scale(sx, sy);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Item& item : page.items) {
        if (const auto* t = std::get_if<TextItem>(&item)) {
            painter.setFont(t->font);
            painter.setPen(Qt::black);
            painter.drawText(t->rect, t->flags, t->text);
        } else if (const auto* l = std::get_if<LineItem>(&item)) {
            // The width is scaled like the rest; a thickness of 0 gives Qt's cosmetic pen, one
            // device pixel wide.
            painter.setPen(QPen(Qt::black, l->width));
            painter.drawLine(l->line);
        } else if (const auto* i = std::get_if<ImageItem>(&item)) {
            painter.drawImage(i->rect, i->image);
        } else if (const auto* b = std::get_if<BarsItem>(&item)) {
            for (const QRectF& r : b->bars) {
                painter.fillRect(r, Qt::black);
            }
        }
    }
    // Undoes the scale, which would otherwise multiply with that of the next page painted on the
    // same painter.
    painter.restore();
}

QPageSize page_size(const Document& document) {
    // ExactMatch keeps the report's own measures; a looser match could replace them with a
    // standard size close to them, which matters for rolls of odd length.
    return QPageSize(QSizeF(document.page_width_mm(), document.page_height_mm()),
                     QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

// Paints every page on an open painter, starting a new page of the device between pages.
template <class Device>
void paint_all(const Document& document, Device& device, QPainter& painter) {
    for (int p = 0; p < document.page_count(); ++p) {
        // Opening the painter has already begun the first page, so a new one is asked for from the
        // second on.
        if (p > 0) {
            device.newPage();
        }
        document.paint(painter, p);
    }
}

}  // namespace

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here, where Impl is complete. A document that was moved
// from has no Impl and must not be read or painted.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

double Document::page_width_mm() const {
    return impl_->width_mm;
}
double Document::page_height_mm() const {
    return impl_->height_mm;
}
int Document::page_count() const {
    return static_cast<int>(impl_->pages.size());
}

void Document::paint(QPainter& painter, int page) const {
    // at() throws std::out_of_range for a page that does not exist.
    paint_items(painter, impl_->pages.at(static_cast<std::size_t>(page)));
}

// Gives the texts one per line in the order they were laid out, which can differ from left to
// right. Barcode values are not among them.
std::string Document::page_text(int page) const {
    std::string out;
    for (const Item& item : impl_->pages.at(static_cast<std::size_t>(page)).items) {
        if (const auto* t = std::get_if<TextItem>(&item)) {
            out += t->text.toStdString();
            out += '\n';
        }
    }
    return out;
}

Document build_report(const Template& report, const ReportInput& input) {
    // Declared before the layout, which keeps a reference to it. Its transaction ends with this
    // function, once the pages are complete.
    Data data(report, input);
    Layout layout(report, input, data);
    return Document(std::make_unique<Document::Impl>(layout.run()));
}

void write_pdf(const Document& document, const std::filesystem::path& file) {
    QPdfWriter writer(qs(file.string()));
    writer.setResolution(static_cast<int>(kDpi));
    writer.setPageSize(page_size(document));
    // No margins on the device, because the layout has already added the template's own; the same
    // holds for the printer. Size and margins are set before begin() opens the first page.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("Velmor Ruta"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        throw ReportError("No se pudo escribir el archivo " + file.string());
    }
    paint_all(document, writer, painter);
    // Ending the painter finishes the file, so a failure at this point is reported too.
    if (!painter.end()) {
        throw ReportError("No se pudo escribir el archivo " + file.string());
    }
}

void print_document(const Document& document, std::string_view printer_name,
                    std::string_view job_name) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(
        QString::fromUtf8(printer_name.data(), static_cast<qsizetype>(printer_name.size())));
    if (info.isNull()) {
        throw ReportError("La impresora " + std::string(printer_name) + " no está instalada");
    }
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::NativeFormat);
    // Puts the origin at the paper's corner instead of that of the printable area, so positions
    // match the PDF and the preview.
    printer.setFullPage(true);
    printer.setCopyCount(1);
    printer.setDocName(QString::fromUtf8(job_name.data(), static_cast<qsizetype>(job_name.size())));
    printer.setPageSize(page_size(document));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter;
    if (!painter.begin(&printer)) {
        throw ReportError("No se pudo imprimir en " + std::string(printer_name));
    }
    paint_all(document, printer, painter);
    // The printer's state is read after the end of the job, to catch an error or a cancelled job
    // that did not make end() fail.
    if (!painter.end() || printer.printerState() == QPrinter::Error ||
        printer.printerState() == QPrinter::Aborted) {
        throw ReportError("No se pudo imprimir en " + std::string(printer_name));
    }
}

QImage page_image(const Document& document, int page, double dpi) {
    // Millimetres to whole pixels: 80 mm at 110 dpi is 346.5 before rounding, 346 after.
    const auto px = [dpi](double mm) { return static_cast<int>(std::lround(mm * dpi / 25.4)); };
    QImage image(px(document.page_width_mm()), px(document.page_height_mm()), QImage::Format_RGB32);
    // Sets the image's logical resolution, from which paint_items takes its scale, so it must come
    // before painting. 110 dpi gives 4331 dots per metre; without it the page would be drawn at
    // the default screen resolution and not fit the image.
    const int dots_per_meter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dots_per_meter);
    image.setDotsPerMeterY(dots_per_meter);
    // A new QImage has undefined pixels, and the items paint no background.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    document.paint(painter, page);
    return image;
}

}  // namespace velmor::report

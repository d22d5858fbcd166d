// Line pricing on the client: lines priced per second through the pricing module alone, the
// discount procedure KXRUTA_GET_DSCTO called alone on a local database, and an order of 200 lines
// captured one by one and saved in the editor's transaction (median time per line, and the first
// ten lines against the last ten), also among a catalogue of 50,000 articles.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/sales/document_editor.h"
#include "client/sales/pricing.h"
#include "platform/ui/messages.h"
#include "sales_fixture.h"
#include "testing/local_database.h"

namespace {

using namespace velmor;
using namespace velmor::client::sales;
using Clock = std::chrono::steady_clock;

// Both the articles loaded and the lines of each order: ids 1000 to 1199 with keys B0 to B199,
// each captured once per order.
constexpr int kArticles = 200;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy because it sorts. With an even count it returns the upper of the two middle values:
// 1, 2, 3, 4 gives 3. An empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
// Averages the positions from up to but not including to, which must not pass the end of v; an
// empty range gives 0 and avoids a division by zero.
double mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += v[i];
    return to > from ? sum / static_cast<double>(to - from) : 0;
}
// p goes from 0 to 1, and the position is cut down to a whole number with no interpolation: for
// 200 values and p = 0.9, 0.9 * 199 = 179.1 picks v[179], the 180th smallest.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

void load_articles(db::Attachment& database) {
    db::Transaction t(database);
    t.execute(
        "INSERT INTO KXRUTA_CLI_LINEA (CLIENTE_ID, LINEA_ARTICULO, DESCUENTO, ES_EXCLUSIVO) "
        "VALUES (1, 'BANCO', 4, 'N')");
    db::Statement ins(
        t,
        "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, "
        "ESTATUS, UNIDAD_VENTA, LINEA_ARTICULO, NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP, "
        "NOMBRE_PRECIO_3, PRECIO_3, PRECIO_3_IMP, DESCUENTO_PROMO, DSCTO_PRO_ES_EXCLUSIVO, "
        "UNIDADES_VOL_1, DESCUENTO_VOL_1, UNIDADES_VOL_2, DESCUENTO_VOL_2, "
        "DSCTO_VOL_ES_EXCLUSIVO, DESCUENTO_MAXIMO) VALUES (:ID, :NOMBRE, :CLAVE, 'A', 'PIEZA', "
        "'BANCO', 'General', :P1, :P1I, 'Ruta', :P3, :P3I, 2.5, 'N', 2, 1, 5, 3, 'N', 12)");
    for (int i = 0; i < kArticles; ++i) {
        // Prices climb by 0.37 per article from 10.00. For i = 17 the units are 1629, so p is
        // 16.29; P1I is then 16.29 * 1.16 = 18.8964, P3 16.29 * 0.90 = 14.661 and P3I 16.29 *
        // 1.044 = 17.00676, where 1.044 is 0.90 * 1.16.
        const text::Decimal p = text::Decimal::from_units(1000 + 37 * i, 2);
        ins.set("ID", 1000 + i)
            .set("NOMBRE", "ARTICULO DE BANCO " + std::to_string(i))
            .set("CLAVE", "B" + std::to_string(i))
            .set("P1", p)
            .set("P1I", text::Decimal::multiply(p, text::Decimal::from_units(116, 2), 6))
            .set("P3", text::Decimal::multiply(p, text::Decimal::from_units(90, 2), 6))
            .set("P3I", text::Decimal::multiply(p, text::Decimal::from_units(1044, 3), 6));
        ins.execute();
    }
    // The later measurements open transactions of their own, which see these rows only once they
    // are committed.
    t.commit();
}

// Articles the order does not take, so that a key is looked up among a company's catalogue.
void load_catalogue(db::Attachment& database, int count) {
    db::Transaction t(database);
    db::Statement ins(
        t,
        "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, "
        "CLAVE_ARTICULO_ALTERNA, ESTATUS, LINEA_ARTICULO) VALUES (:ID, :NOMBRE, :CLAVE, "
        ":ALTERNA, 'A', 'OTRA')");
    for (int i = 0; i < count; ++i) {
        // Ids from 100000 and keys starting with C and X stay clear of the benchmark's own 1000 to
        // 1199 and B keys, so both sets fit in one table and a captured key still finds its own
        // article.
        ins.set("ID", 100000 + i)
            .set("NOMBRE", "ARTICULO DE CATALOGO " + std::to_string(i))
            .set("CLAVE", "C" + std::to_string(i))
            .set("ALTERNA", "X" + std::to_string(i));
        ins.execute();
    }
    t.commit();
}

// Lines priced through the pricing module alone, in batches of 1,000.
void pricing_alone() {
    PriceLists lists;
    const char* names[] = {"General", "Mayoreo", "Ruta", "Especial", "Otro"};
    // The first two prices differ from list to list, while the third is 108.27 in all five: n = 2
    // gives "Ruta" 114.25, 132.29 and 108.27.
    for (int n = 0; n < 5; ++n)
        lists[n] = {names[n], price(std::to_string(100 + n * 7) + ".25"),
                    price(std::to_string(116 + n * 8) + ".29"), price("108.27")};
    const DiscountFigures figures{percent("16.21"), percent("5"), percent("2"),
                                  percent("10"),    percent("0"), false};
    PricingSettings settings{.most_precios = true, .counts = {true, true, true, true, true}};
    constexpr int kBatch = 1000, kBatches = 1000;
    std::vector<double> per_line_us;
    text::Decimal total = money("0");
    const Clock::time_point start = Clock::now();
    for (int b = 0; b < kBatches; ++b) {
        const Clock::time_point t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) {
            // Quantities carry five decimals and repeat after 97 lines: i % 97 = 1 gives 112345
            // units, that is 1.12345, and the largest is 12.85120.
            const text::Decimal units = text::Decimal::from_units(100000 + (i % 97) * 12345, 5);
            const int list = price_list_for(names[i % 5], lists);
            // The names asked for are the same five the lists were filled with, and the bare
            // dereference rests on that. The last argument alternates, so both settings are priced
            // equally often.
            const LinePrices prices = *new_line_prices(lists, list, false, i % 2 == 0);
            const text::Decimal adjusted = AjustaFactorVenta(units, quantity("0.5"));
            const StoredDiscounts d = stored_discounts(figures);
            const LineAmounts amounts = line_amounts(adjusted, prices, d.neto);
            // The minimum is worked out anew for each line and so belongs to the measured cost.
            // Lists and settings are fixed, so a price below it would mean a broken calculation,
            // and the run stops.
            if (prices.unit < minimum_price(lists, settings))
                std::abort();
            // Summing the net amounts and printing the total keeps the compiler from removing the
            // pricing, and gives a figure to compare between runs.
            total += amounts.neto;
        }
        // One pair of clock readings covers 1,000 lines, so the clock weighs little against so
        // short a step. The median printed is therefore that of 1,000 batch averages, not of
        // single lines.
        per_line_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count() /
                              kBatch);
    }
    const double seconds = ms_since(start) / 1000;
    std::printf(
        "pricing module alone: %d lines in %.3f s = %.0f lines/s, median %.3f us/line "
        "(check sum %s)\n",
        kBatch * kBatches, seconds, kBatch * kBatches / seconds, median(per_line_us),
        total.to_string().c_str());
}

// KXRUTA_GET_DSCTO alone, one call at a time, through the editors' reader.
void discount_calls(db::Attachment& database) {
    db::Transaction t(database);
    // One transaction and one Statements object serve all the calls and are made before the clock
    // starts, so their setup stays out of the figures.
    Statements sql(t);
    constexpr int kCalls = 20000;
    std::vector<double> per_call_us;
    // Reserved ahead so that growing the list doesn't slip into the total time.
    per_call_us.reserve(kCalls);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        const Clock::time_point t0 = Clock::now();
        // The calls go round the 200 articles and through quantities 1 to 7, which lie below,
        // between and above the volume steps of 2 and 5 that load_articles stores: i = 9 asks for
        // 3 units of article 1009.
        const DiscountFigures f =
            discount_of(sql, 1, 1000 + i % kArticles, text::Decimal::from_units(1 + i % 7, 0));
        per_call_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        if (f.descuento < text::Decimal())
            std::abort();
    }
    const double seconds = ms_since(start) / 1000;
    std::printf(
        "KXRUTA_GET_DSCTO alone: %d calls in %.3f s = %.0f calls/s, median %.1f us/call, "
        "p99 %.1f us\n",
        kCalls, seconds, kCalls / seconds, median(per_call_us), percentile(per_call_us, 0.99));
}

// An order of 200 lines captured by key ("3*B17") and saved, in the visit's transaction.
void order_of_200_lines(db::Attachment& database, bool precio_c_iva, int catalogue) {
    client::ProgramValues values;
    values.settings.PrecioUnitarioCIva = precio_c_iva ? "S" : "N";
    // Declared before the editor that works in it, so it outlives the editor.
    db::Transaction visit(database);
    DocumentEditor editor(kPedido, visit, values);
    editor.IdCliente = 1;
    const Clock::time_point start = Clock::now();
    editor.InicializaDocumento();
    std::vector<double> per_line_ms;
    for (int i = 0; i < kArticles; ++i) {
        const Clock::time_point t0 = Clock::now();
        const auto result = editor.CapturaArticulo("3*B" + std::to_string(i), true);
        per_line_ms.push_back(ms_since(t0));
        // A line left out would make the order shorter and the timings incomparable, so the
        // program ends here with an error.
        if (result.kind != DocumentEditor::CaptureKind::Insertada) {
            std::fprintf(stderr, "line %d was not inserted\n", i);
            std::exit(1);
        }
    }
    const Clock::time_point save = Clock::now();
    if (!editor.Guardar().done) {
        std::fprintf(stderr, "the order was not saved\n");
        std::exit(1);
    }
    const double save_ms = ms_since(save);
    // The totals are copied out before the commit, for the report below.
    const DocumentHeader header = editor.header();
    const std::string total = header.total.to_string();
    const std::string net = header.importe_neto.to_string();
    // The commit falls outside save_ms but inside the "captured and saved" time, because that one
    // is read when the report is printed.
    visit.commit();
    // A line that costs more as the order grows shows as last 10 above first 10.
    const std::size_t n = per_line_ms.size();
    std::printf(
        "order of %d lines (PrecioUnitarioCIva %s, %d articles): captured and saved in %.0f ms; "
        "per line "
        "median %.2f ms, p90 %.2f ms, max %.2f ms (first %.2f, last %.2f); first 10 mean "
        "%.2f ms, last 10 mean %.2f ms; save %.1f ms; total %s (net %s)\n",
        kArticles, precio_c_iva ? "S" : "N", catalogue, ms_since(start), median(per_line_ms),
        percentile(per_line_ms, 0.9), *std::max_element(per_line_ms.begin(), per_line_ms.end()),
        per_line_ms.front(), per_line_ms.back(), mean(per_line_ms, 0, 10),
        mean(per_line_ms, n - 10, n), save_ms, total.c_str(), net.c_str());
}

}  // namespace

int main() {
    ui::MessageRecorder messages;  // no box may be shown: every line must go in
    testkit::TempDatabase local = testkit::temp_local_database({.tag = "bench-pricing"});
    client::sales::testing::load_fixture(local.attachment());
    load_articles(local.attachment());

    pricing_alone();
    discount_calls(local.attachment());
    // Only labels the report; the articles are not counted in the database.
    const int fixture_articles = kArticles + 5;
    order_of_200_lines(local.attachment(), false, fixture_articles);
    order_of_200_lines(local.attachment(), true, fixture_articles);
    constexpr int kCatalogue = 50000;
    // Loaded after the first two orders, so those run on the small table. The third differs from
    // the second only in the catalogue and the orders already saved, while the first two differ in
    // the price setting.
    load_catalogue(local.attachment(), kCatalogue);
    order_of_200_lines(local.attachment(), true, fixture_articles + kCatalogue);
    // Checked once everything has run: the figures are already printed, but a message raised along
    // the way still makes the program return 1.
    if (!messages.texts().empty()) {
        std::fprintf(stderr, "unexpected message: %s\n", messages.texts().front().c_str());
        return 1;
    }
    return 0;
}

// The article search ("Buscar artículo") over a local database of 50,000 and 200,000 articles
// (or the sizes given as arguments): the opening of the window (search built and first search)
// and, for each typed filter (Enter in the name or key box), the time until the grid has what it
// shows: the matching rows counted and every column of the first screen (40 rows) read. Median
// and 90th percentile over the filters, and the same for broad filters that match thousands of
// rows, with the time to read every one of their rows (a scroll to the end) apart.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/sales/article_search.h"
#include "platform/ui/messages.h"
#include "testing/local_database.h"

namespace {

using namespace velmor;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;

const char* const kWords[] = {"MARTILLO", "CLAVO",   "TORNILLO", "PINZA",  "LLAVE",
                              "BROCA",    "TALADRO", "CINTA",    "LIJA",   "TUERCA",
                              "ARANDELA", "SIERRA",  "NIVEL",    "BROCHA", "PINTURA"};
const char* const kSizes[] = {"CHICO", "MEDIANO", "GRANDE", "1/4", "3/8", "1/2", "3/4", "1 PULG"};

void load_articles(db::Attachment& database, int articles) {
    db::Transaction t(database);
    db::Statement ins(t,
                      "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, "
                      "CLAVE_ARTICULO_PRINCIPAL, CLAVE_ARTICULO_ALTERNA, ESTATUS, UNIDAD_VENTA, "
                      "NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP, EXISTENCIA_ALM_1, "
                      "NOMBRE_ALMACEN_1) VALUES (:ID, :NOMBRE, :CLAVE, :ALTERNA, 'A', 'PIEZA', "
                      "'General', 10, 11.6, :EXIS, 'CENTRAL')");
    for (int i = 0; i < articles; ++i) {
        const std::string nombre =
            std::string(kWords[i % 15]) + " " + kSizes[(i / 15) % 8] + " MOD " + std::to_string(i);
        ins.set("ID", 1 + i)
            .set("NOMBRE", nombre)
            .set("CLAVE", "A" + std::to_string(100000 + i))
            .set("ALTERNA", "X-" + std::to_string(i * 7))
            .set("EXIS", i % 10);
        ins.execute();
    }
    t.commit();
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
double p90(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[static_cast<std::size_t>(0.9 * static_cast<double>(v.size() - 1))];
}

struct Filter {
    bool por_clave;
    const char* text;
};

constexpr int kScreen = 40;

// Every shown column of the first rows, as the grid paints them; the number of characters read.
std::size_t read_rows(const QAbstractItemModel& model, int rows) {
    std::size_t chars = 0;
    for (int r = 0; r < std::min(rows, model.rowCount()); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            chars += static_cast<std::size_t>(model.index(r, c).data().toString().size());
    return chars;
}

void run(const char* title, client::sales::ArticleSearch& search,
         const std::vector<Filter>& filters, bool every_row) {
    std::vector<double> ms;
    std::vector<double> all_ms;
    long rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const Filter& f : filters) {
            const Clock::time_point start = Clock::now();
            if (f.por_clave)
                search.enter_clave(f.text);
            else
                search.enter_nombre(f.text);
            read_rows(search.model(), kScreen);
            ms.push_back(ms_since(start));
            if (round == 0)
                rows += search.model().rowCount();
            if (every_row) {
                const Clock::time_point rest = Clock::now();
                read_rows(search.model(), search.model().rowCount());
                all_ms.push_back(ms.back() + ms_since(rest));
            }
        }
    }
    std::printf("  %-36s %3zu filters  rows/filter %7.1f  median %7.2f ms  p90 %7.2f ms\n", title,
                filters.size(), static_cast<double>(rows) / static_cast<double>(filters.size()),
                median(ms), p90(ms));
    if (every_row)
        std::printf("  %-36s median %7.2f ms  p90 %7.2f ms\n", "  the same, every row read",
                    median(all_ms), p90(all_ms));
}

void bench(int articles) {
    testkit::TempDatabase local = testkit::temp_local_database({.tag = "bench-search"});
    load_articles(local.attachment(), articles);
    ui::MessageRecorder messages;  // "No se encontró ningún artículo." goes nowhere
    db::Transaction visit(local.attachment());
    client::ProgramValues values;
    values.settings.SustituirEspaciosBusqueda = "S";

    // The opening as the order editor makes it: the search built, then shown with the typed name.
    std::vector<double> opening;
    for (int round = 0; round < kRounds; ++round) {
        const Clock::time_point start = Clock::now();
        client::sales::ArticleSearch first(visit, values);
        first.nombre = "martillo grande mod 1234";
        first.Show();
        read_rows(first.model(), kScreen);
        opening.push_back(ms_since(start));
    }
    client::sales::ArticleSearch search(visit, values);
    search.enter_nombre("warm up");

    std::printf("article search over %d local articles, %d rounds\n", articles, kRounds);
    std::printf("  %-36s median %7.2f ms  max %7.2f ms\n", "opening (built, first search)",
                median(opening), *std::max_element(opening.begin(), opening.end()));
    run("typed filters (name, key, alternate)", search,
        {{false, "martillo grande mod 1234"},
         {false, "mod 4999"},
         {false, "clavo 3/8 mod 12"},
         {false, "pintura mod 4444"},
         {true, "A123456"},
         {true, "A14999"},
         {true, "X-3500"},
         {false, "sierra chico mod 2"},
         {false, "tuerca 1 pulg mod 3"},
         {true, "A10000"}},
        false);
    run("broad filters (thousands of rows)", search,
        {{false, "martillo"}, {false, "grande"}, {true, "A12"}, {false, "lija 1/2"}}, true);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {50000, 200000};
    for (int n : sizes)
        bench(n);
    return 0;
}

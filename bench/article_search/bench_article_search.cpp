// The article search ("Buscar artículo") over a local database of 50,000 articles: for each typed
// filter (Enter in the name or key box), the time until the grid's model holds every matching
// row: statement built, run, rows read. Median and 90th percentile over the filters, and the same
// for broad filters that match thousands of rows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/sales/article_search.h"
#include "testing/local_database.h"

namespace {

using namespace velmor;
using Clock = std::chrono::steady_clock;

constexpr int kArticles = 50000;
constexpr int kRounds = 5;

const char* const kWords[] = {"MARTILLO", "CLAVO",   "TORNILLO", "PINZA",  "LLAVE",
                              "BROCA",    "TALADRO", "CINTA",    "LIJA",   "TUERCA",
                              "ARANDELA", "SIERRA",  "NIVEL",    "BROCHA", "PINTURA"};
const char* const kSizes[] = {"CHICO", "MEDIANO", "GRANDE", "1/4", "3/8", "1/2", "3/4", "1 PULG"};

void load_articles(db::Attachment& database) {
    db::Transaction t(database);
    db::Statement ins(t,
                      "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, "
                      "CLAVE_ARTICULO_PRINCIPAL, CLAVE_ARTICULO_ALTERNA, ESTATUS, UNIDAD_VENTA, "
                      "NOMBRE_PRECIO_1, PRECIO_1, PRECIO_1_IMP, EXISTENCIA_ALM_1, "
                      "NOMBRE_ALMACEN_1) VALUES (:ID, :NOMBRE, :CLAVE, :ALTERNA, 'A', 'PIEZA', "
                      "'General', 10, 11.6, :EXIS, 'CENTRAL')");
    for (int i = 0; i < kArticles; ++i) {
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

void run(const char* title, client::sales::ArticleSearch& search,
         const std::vector<Filter>& filters) {
    std::vector<double> ms;
    long rows = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const Filter& f : filters) {
            const Clock::time_point start = Clock::now();
            if (f.por_clave)
                search.enter_clave(f.text);
            else
                search.enter_nombre(f.text);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (round == 0)
                rows += search.model().rowCount();
        }
    }
    std::printf("%-38s %3zu filters  rows/filter %7.1f  median %7.2f ms  p90 %7.2f ms\n", title,
                filters.size(), static_cast<double>(rows) / static_cast<double>(filters.size()),
                median(ms), p90(ms));
}

}  // namespace

int main() {
    testkit::TempDatabase local = testkit::temp_local_database({.tag = "bench-search"});
    load_articles(local.attachment());
    db::Transaction visit(local.attachment());
    client::ProgramValues values;
    values.settings.SustituirEspaciosBusqueda = "S";
    client::sales::ArticleSearch search(visit, values);
    search.enter_nombre("warm up");

    std::printf("article search over %d local articles, %d rounds\n", kArticles, kRounds);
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
         {true, "A10000"}});
    run("broad filters (thousands of rows)", search,
        {{false, "martillo"}, {false, "grande"}, {true, "A12"}, {false, "lija 1/2"}});
    return 0;
}

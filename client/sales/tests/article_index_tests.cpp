// The article search answers from its index of the catalogue exactly as its statement does: the
// same rows in the same order for every kind of typed filter, over names and keys chosen to trip
// a matcher (accents, case, ñ, signs that fold to letters or digits, wildcards as data, blanks,
// NULL); the grid reads its rows a page at a time and sorts as the grids do.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "client/sales/article_index.h"
#include "client/sales/article_search.h"
#include "platform/text/codepage.h"
#include "platform/ui/messages.h"
#include "testing/local_database.h"

namespace velmor::client::sales {
namespace {

// A catalogue row for the fixture. An empty optional goes in as NULL, which the tests keep apart
// from an empty text: article 17 has no name at all, article 28 has one of no characters.
struct Article {
    int id;
    std::optional<std::string> nombre;
    std::optional<std::string> principal;
    std::optional<std::string> alterna;
};

// Neighbouring rows differ in one respect, so that a matcher that folds too much or too little
// gives a different set: 1 to 3 in accent and case, 14 to 16 in a blank at either end, 21 and 22
// in a doubled blank. Keep the ids below 1000, where the paging test starts its own, and keep
// "tornillo" out of the names, because that test counts the rows that match it.
const std::vector<Article> kArticles = {
    {1, "Café Molido", "CM-01", "7501234567890"},
    {2, "CAFE MOLIDO", "cm-02", "7501234567906"},
    {3, "café molido", "CM-03", std::nullopt},
    {4, "Ñandú de peluche", "ÑA-1", "ña-1"},
    {5, "nandu", "NA-2", std::nullopt},
    {6, "Straße 1/2", "ST-½", "ST-12"},
    {7, "Æther ½ pulgada", "AE-1", std::nullopt},
    {8, "Œuvre Šimon Žena Ÿves", "OE-1", std::nullopt},
    {9, "AÇÚCAR São João", "AZ-1", std::nullopt},
    {10, "1ª calidad 2º piso ²³", "PR-1", std::nullopt},
    {11, "Descuento 50% pieza_suelta", "D50%", "D_50"},
    {12, "A_B", "A%B", std::nullopt},
    {13, "AXB", "AXB", std::nullopt},
    {14, "TUERCA ", "TU-1", std::nullopt},
    {15, "TUERCA", "TU-2", std::nullopt},
    {16, " TUERCA", "TU-3", std::nullopt},
    {17, std::nullopt, "SIN-NOMBRE", std::nullopt},
    {18, "Sin claves", std::nullopt, std::nullopt},
    {19, "O'Brien & Cía. €5", "OB-1", "ob-1"},
    {20, "naïve ÿ þorn ðe", "NV-1", std::nullopt},
    {21, "clavo  acero", "CL-1", std::nullopt},
    {22, "clavo acero", "CL-2", std::nullopt},
    {23, "Clavo de acero 3/8", "cl-3", std::nullopt},
    {24, "signo ? raro", "SG-1", std::nullopt},
    {25, "ab", "ab", std::nullopt},
    {26, "AB", "AB", std::nullopt},
    {27, "Ab", std::nullopt, "Ab-alt"},
    {28, "", "VACIO", std::nullopt},
};

// What is typed in the two boxes. Neither pointer may be null: the reference reads the first
// character of nombre to choose the order. No entry of the list below fills both boxes.
struct Filter {
    const char* clave;
    const char* nombre;
    bool filtro = false;  // "Aplicar Filtro" instead of Enter
};

// Each entry runs against all of kArticles, once per setting of the blank substitution, so an
// entry with blanks such as "clavo  acero" is tried both as typed and with its blanks replaced.
// The long name and the long key are there for the limits that like_pattern receives.
const Filter kFilters[] = {
    {"", ""},  // nothing
    {"", "", true},
    {"", "cafe"},
    {"", "CAFÉ mol"},
    {"", "CaFé"},
    {"", "ñandu"},
    {"", "NANDÚ"},
    {"", "ñ"},
    {"", "n"},
    {"", "a"},
    {"", "e"},
    {"", "1/2"},
    {"", "½"},
    {"", "1"},
    {"", "2"},
    {"", "o"},
    {"", "strasse"},
    {"", "strase"},
    {"", "ss"},
    {"", "aether"},
    {"", "ather"},
    {"", "oeuvre"},
    {"", "œuvre"},
    {"", "simon"},
    {"", "šimon"},
    {"", "acucar sao"},
    {"", "1a calidad 2o"},
    {"", "50%"},
    {"", "%"},
    {"", "_"},
    {"", "a_b"},
    {"", "pieza_s"},
    {"", "%%"},
    {"", "_%_"},
    {"", "tuerca"},
    {"", "tuerca "},
    {"", " tuerca"},
    {"", "clavo  acero"},
    {"", "clavo acero"},
    {"", "clavo de"},
    {"", "o'brien"},
    {"", "€"},
    {"", "€5"},
    {"", "日本"},  // not in the code page: "?" each
    {"", "?"},
    {"", "thorn"},
    {"", "torn"},
    {"", "de"},
    {"", "ab"},
    {"", "zzz"},
    {"",
     "Descuento 50% pieza_suelta con un texto muy largo que pasa de cien caracteres para ver "
     "que se corta donde debe cortarse"},
    {"", "", true},
    {"cm", ""},
    {"CM-0", ""},
    {"cm-02", ""},
    {"7501234", ""},
    {"ña", ""},
    {"ÑA", ""},
    {"ST-½", ""},
    {"%", ""},
    {"_", ""},
    {"D_5", ""},
    {"D5%", ""},
    {"a%b", ""},
    {"ob", ""},
    {"ab", ""},
    {"ab-alt", ""},
    {"1", ""},
    {"CLAVELARGA-12345678XYZ", ""},
    {"zzz", ""},
    {"cm", "", true},
    {"", "cafe", true},
};

class ArticleIndexTest : public ::testing::Test {
  protected:
    // The rows are never committed, so a search sees them only on this same transaction. Prices
    // and stock are equal in all of them, which leaves names and keys as the only difference
    // between articles.
    void SetUp() override {
        db::Statement ins(transaction,
                          "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, "
                          "CLAVE_ARTICULO_PRINCIPAL, CLAVE_ARTICULO_ALTERNA, ESTATUS, "
                          "PRECIO_1, PRECIO_1_IMP, EXISTENCIA_ALM_1) VALUES (?, ?, ?, ?, 'A', "
                          "10, 11.6, 3)");
        for (const Article& a : kArticles) {
            ins.set(0, a.id).set(1, a.nombre).set(2, a.principal).set(3, a.alterna);
            ins.execute();
        }
    }

    // The statement's own answer: ids with the text they are ordered by.
    std::vector<std::pair<std::int64_t, std::optional<std::string>>> reference(const Filter& f,
                                                                               bool por_nombre) {
        // The pattern is built with the helpers the search code declares, so this answer checks
        // the matching and the order of the rows, not how typed text becomes a pattern.
        const bool sustituir = values.settings.search_blanks_to_wildcards();
        db::Statement s(
            transaction,
            search_sql("A.ARTICULO_ID, A.NOMBRE, A.CLAVE_ARTICULO_PRINCIPAL", por_nombre));
        // One typed key is bound to both key parameters, since an article may be found by its
        // principal or by its alternate key.
        const auto key =
            like_pattern(blanks_to_wildcards(f.clave, sustituir), kClaveBusqueda, f.filtro);
        s.set("NOMBRE",
              like_pattern(blanks_to_wildcards(f.nombre, sustituir), kNombreBusqueda, f.filtro))
            .set("CLAVE_ARTICULO_PRINCIPAL", key)
            .set("CLAVE_ARTICULO_ALTERNA", key);
        s.open();
        std::vector<std::pair<std::int64_t, std::optional<std::string>>> out;
        // The text kept beside the id is the column the statement sorts by: column 1, the name, or
        // column 2, the principal key. Either may be NULL.
        while (s.fetch())
            out.emplace_back(*s.get_int64(0), s.get_text(por_nombre ? 1 : 2));
        return out;
    }

    // Rows the order does not tell apart ("TUERCA" and "TUERCA ") may come either way.
    static std::optional<std::string> order_key(std::optional<std::string> t) {
        // For "TUERCA " the last character that is not a blank is at 5, so the erase starts at 6.
        // With an empty or all-blank text find_last_not_of gives npos, npos + 1 wraps to 0 and the
        // whole text goes. NULL stays NULL, apart from the empty text.
        if (t)
            t->erase(t->find_last_not_of(' ') + 1);
        return t;
    }

    // Compares in three steps: the number of rows, the order text at each position, and last the
    // ids as sets. The middle step lets rows of equal text swap places, and the last one makes
    // sure that the swapped rows are still the same articles. A failed ASSERT leaves only this
    // function, so the caller goes on with its next filter.
    void expect_same_rows(const Filter& f) {
        ArticleSearch s(transaction, values);
        s.clave = f.clave;
        s.nombre = f.nombre;
        if (f.filtro)
            s.AplicarFiltro();
        else
            s.Show();
        // Any text in the name box means order by name; with the box empty the rows come by
        // principal key.
        const auto ref = reference(f, *f.nombre != 0);
        // Asking for the id of every row makes the model read all its pages. A value that cannot
        // be read becomes 0, which is no article's id, so it fails the comparison.
        std::vector<std::int64_t> got;
        for (int r = 0; r < s.model().rowCount(); ++r)
            got.push_back(s.model().int_value(r, "ARTICULO_ID").value_or(0));
        std::vector<std::int64_t> want;
        std::map<std::int64_t, std::optional<std::string>> keys;
        for (const auto& [id, key] : ref) {
            want.push_back(id);
            keys[id] = order_key(key);
        }
        const std::string label = std::string(f.clave) + "|" + f.nombre + "|" +
                                  values.settings.SustituirEspaciosBusqueda +
                                  (f.filtro ? "|filtro" : "");
        // Has to stop here on a difference, because the loop below uses the positions of got to
        // index want.
        ASSERT_EQ(got.size(), want.size()) << label;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Checked before the lookup: operator[] would add an unknown id with a NULL text,
            // which could pass for an article without a name.
            ASSERT_TRUE(keys.contains(got[i])) << label << " row " << i << " id " << got[i];
            EXPECT_EQ(keys[got[i]], keys[want[i]]) << label << " row " << i;
        }
        // Sorting comes last since it destroys the order just checked. An id returned twice in
        // place of its twin passes the loop above and shows up here.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << label;
    }

    // Declared before the transaction, so that it is destroyed after it and the database outlives
    // the work open on it.
    testkit::TempDatabase local = testkit::temp_local_database({.tag = "article-index"});
    db::Transaction transaction{local.attachment()};
    ProgramValues values;
    ui::MessageRecorder messages;
};

TEST_F(ArticleIndexTest, GivesTheStatementsRowsInItsOrder) {
    for (const char* sustituir : {"N", "S"}) {
        // Set before the searches are built: expect_same_rows makes a new ArticleSearch for every
        // filter, and the reference reads the same setting.
        values.settings.SustituirEspaciosBusqueda = sustituir;
        for (const Filter& f : kFilters)
            expect_same_rows(f);
    }
}

// The folding of names against the collation itself, for every pair of Windows-1252 characters
// ("%" and "_" are wildcards of the pattern).
TEST_F(ArticleIndexTest, FoldsNamesAsTheCollation) {
    local.execute({"CREATE TABLE FOLD_CHARS (B INTEGER, C VARCHAR(1) CHARACTER SET NONE)"});
    {
        // Its own scope and commit, so that the query below, on another transaction, finds the
        // rows.
        db::Transaction t(local.attachment());
        db::Statement ins(t, "INSERT INTO FOLD_CHARS (B, C) VALUES (?, ?)");
        // Starts at 1, leaving out the zero byte, which gives 255 characters.
        for (int b = 1; b < 256; ++b)
            ins.set(0, b)
                .set(1, text::cp1252_to_utf8(std::string(1, static_cast<char>(b))))
                .execute();
        t.commit();
    }
    db::Transaction t(local.attachment());
    // Every character as text against every character as pattern. The two wildcards are left out
    // of the pattern side only, hence 255 × 253 = 64515 pairs.
    db::Statement s(t,
                    "SELECT X.B, Y.B, IIF(CAST(X.C AS VARCHAR(200) CHARACTER SET WIN1252) COLLATE "
                    "WIN_PTBR LIKE CAST(Y.C AS VARCHAR(200) CHARACTER SET WIN1252), 1, 0) "
                    "FROM FOLD_CHARS X, FOLD_CHARS Y WHERE Y.B NOT IN (37, 95)");
    s.open();
    int pairs = 0;
    int wrong = 0;
    while (s.fetch()) {
        const auto x = static_cast<unsigned char>(*s.get_int32(0));
        const auto y = static_cast<unsigned char>(*s.get_int32(1));
        const bool engine = *s.get_int32(2) == 1;
        ++pairs;
        // The engine's LIKE and the equality of the two folded bytes must agree in both
        // directions. The count goes up only on a disagreement, and just the first nine are
        // printed; the check at the end gives the total.
        if (engine != (win_ptbr_fold(x) == win_ptbr_fold(y)) && ++wrong < 10)
            ADD_FAILURE() << std::hex << int(x) << " LIKE " << int(y) << ": " << engine;
    }
    EXPECT_EQ(pairs, 255 * 253);
    EXPECT_EQ(wrong, 0);
}

// Several cases need the matcher to go back. In "AXBXB" against "A%B" the first B is not the end
// of the text, so the search must go on to the last one. "AB" fails "%AB%AB%" because one stretch
// of text cannot serve two pieces of the pattern.
TEST(LikeBytes, AnchorsAndWildcards) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"ABC", "ABC", true},       {"ABC", "AB", false},      {"ABC", "A_C", true},
        {"ABC", "A%", true},        {"ABC", "%C", true},       {"ABC", "%B", false},
        {"ABC", "%", true},         {"", "%", true},           {"", "%%", true},
        {"", "_", false},           {"ABAB", "%AB%AB%", true}, {"AB", "%AB%AB%", false},
        {"AXBXB", "A%B", true},     {"AXBXC", "A%B", false},   {"AAB", "%AB", true},
        {"ABCABD", "%AB_%D", true}, {"A", "%A%A%", false},     {"AA", "A%A", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(like_bytes(c.text, c.pattern), c.match) << c.text << " LIKE " << c.pattern;
}

// More rows than a page: every row read where it belongs; a title click sorts the whole match as
// the grids sort; an article added in the search's transaction before it opens is found.
TEST_F(ArticleIndexTest, ReadsPagesAndSortsEveryRow) {
    db::Statement ins(transaction,
                      "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, "
                      "CLAVE_ARTICULO_PRINCIPAL, ESTATUS, PRECIO_1, EXISTENCIA_ALM_1) VALUES "
                      "(?, ?, ?, 'A', ?, ?)");
    // Two full pages and seven rows more, so the last page is a partial one.
    const int n = 2 * ArticleRows::kPage + 7;
    for (int i = 0; i < n; ++i)
        ins.set(0, 1000 + i)
            .set(1, "Tornillo " + std::to_string((i * 37) % n))
            .set(2, "T" + std::to_string(5000 - i))
            .set(3, (i * 13) % 17)
            .set(4, i % 5)
            .execute();
    values.settings.MostExistencia = "S";
    ArticleSearch s(transaction, values);
    s.enter_nombre("tornillo");
    ArticleRows& m = s.model();
    ASSERT_EQ(m.rowCount(), n);
    // The expected order comes from the engine, as text: "Tornillo 10" goes before "Tornillo 2".
    db::Statement ref(transaction,
                      "SELECT ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL FROM KXRUTA_ARTICULOS "
                      "WHERE NOMBRE LIKE 'Tornillo%' ORDER BY NOMBRE");
    ref.open();
    std::vector<std::int64_t> by_name;
    // Two rows are read per turn, one going forward from the first and one going back from the
    // last, so pages are asked for out of sequence.
    for (int r = n - 1; ref.fetch(); --r) {  // read from the last page back
        by_name.push_back(*ref.get_int64(0));
        const int row = static_cast<int>(by_name.size()) - 1;
        EXPECT_EQ(m.int_value(row, "ARTICULO_ID"), ref.get_int64(0)) << row;
        EXPECT_EQ(m.text_value(row, "NOMBRE"), *ref.get_text(1)) << row;
        EXPECT_EQ(m.text_value(r, "CLAVE_ARTICULO_PRINCIPAL").substr(0, 1), "T") << r;
    }
    ASSERT_EQ(by_name.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(m.find_row("ARTICULO_ID", by_name.back()), n - 1);
    // Article 1 is in the catalogue but not in this match.
    EXPECT_EQ(m.find_row("ARTICULO_ID", 1), -1);

    // Sorted by the first warehouse's stock as a grid of the same rows sorts it.
    const int existencia = 3;
    ASSERT_EQ(m.grid_columns()[existencia].field, "EXISTENCIA_ALM_1");
    // Stock takes only the values 0 to 4, so most rows tie. Both models start from the name order,
    // and the comparison by id therefore also checks that they leave ties in the same order.
    m.sort(existencia, Qt::DescendingOrder);
    ui::QueryModel grid(m.grid_columns());
    db::Statement all(transaction, search_sql("A.*", true));
    all.set("NOMBRE", std::string("%TORNILLO%"));
    grid.open(all);
    grid.sort(existencia, Qt::DescendingOrder);
    ASSERT_EQ(m.rowCount(), grid.rowCount());
    for (int r = 0; r < n; ++r) {
        EXPECT_EQ(m.int_value(r, "ARTICULO_ID"), grid.int_value(r, "ARTICULO_ID")) << r;
        EXPECT_EQ(m.text_value(r, "EXISTENCIA_ALM_1"), grid.text_value(r, "EXISTENCIA_ALM_1"));
    }
    EXPECT_EQ(m.index(0, existencia).data().toString(), QStringLiteral("4.00"));
    // The next search is in the statement's order again.
    s.enter_nombre("tornillo");
    for (int r = 0; r < n; ++r)
        EXPECT_EQ(s.model().int_value(r, "ARTICULO_ID"), by_name[static_cast<std::size_t>(r)]);
}

}  // namespace
}  // namespace velmor::client::sales

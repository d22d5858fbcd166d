#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "sql/erp_schema.h"

namespace fs = std::filesystem;
using velmor::db::Attachment;
using velmor::db::Statement;
using velmor::db::Transaction;

namespace {

fs::path make_temp_dir(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

class CompanySchema : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new fs::path(make_temp_dir("velmor_schema_"));
        db_ =
            new Attachment(velmor::erp::create_company_database((*dir_ / "empresa.fdb").string()));
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
        fs::remove_all(*dir_);
        delete dir_;
    }
    static Attachment& db() { return *db_; }

    static std::int64_t execute_id(Transaction& tr, const char* sql, const char* column) {
        Statement st(tr, sql);
        st.execute();
        return st.get_int64(column).value();
    }

    static fs::path* dir_;
    static Attachment* db_;
};

fs::path* CompanySchema::dir_ = nullptr;
Attachment* CompanySchema::db_ = nullptr;

TEST(CompanyScripts, EmbeddedInNameOrder) {
    for (auto scripts : {velmor::erp::erp_scripts(), velmor::erp::kxruta_scripts()}) {
        ASSERT_FALSE(scripts.empty());
        EXPECT_TRUE(std::is_sorted(scripts.begin(), scripts.end(),
                                   [](const auto& a, const auto& b) { return a.name < b.name; }));
        for (const auto& s : scripts) {
            EXPECT_FALSE(s.text.empty()) << s.name;
        }
    }
    EXPECT_EQ(velmor::erp::kxruta_scripts().front().name.substr(0, 4), "001_");
}

TEST_F(CompanySchema, GeneratorsGiveDistinctIncreasingValues) {
    for (const auto& [sql, column] :
         {std::pair{"EXECUTE PROCEDURE GEN_DOCTO_ID", "DOCTO_ID"},
          std::pair{"EXECUTE PROCEDURE GEN_FOLIO_TEMP", "FOLIO_TEMP"},
          std::pair{"EXECUTE PROCEDURE GEN_CATALOGO_ID", "CATALOGO_ID"}}) {
        Transaction tr(db());
        std::vector<std::int64_t> ids;
        for (int i = 0; i < 5; ++i) {
            ids.push_back(execute_id(tr, sql, column));
        }
        tr.commit();
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << sql;
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << sql;
        EXPECT_GT(ids.front(), 0) << sql;
    }
}

TEST_F(CompanySchema, GeneratedIdsSurviveRollback) {
    std::int64_t first = 0;
    {
        Transaction tr(db());
        first = execute_id(tr, "EXECUTE PROCEDURE GEN_DOCTO_ID", "DOCTO_ID");
        tr.rollback();
    }
    Transaction tr(db());
    EXPECT_GT(execute_id(tr, "EXECUTE PROCEDURE GEN_DOCTO_ID", "DOCTO_ID"), first);
}

TEST_F(CompanySchema, UniqueKeysHold) {
    struct Case {
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE) VALUES (1, 'U1', 'S1')",
         "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE) VALUES (2, 'U1', 'S2')"},
        {"INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) VALUES (1, 'DiasGracia', '3')",
         "INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) VALUES (2, 'DiasGracia', '4')"},
        {"INSERT INTO REGISTRY (ELEMENTO_ID, NOMBRE, VALOR) VALUES (1, 'INTEG_BA_CC', 'S')",
         "INSERT INTO REGISTRY (ELEMENTO_ID, NOMBRE, VALOR) VALUES (2, 'INTEG_BA_CC', 'N')"},
    };
    for (const Case& c : cases) {
        Transaction tr(db());
        tr.execute(c.first);
        EXPECT_THROW(tr.execute(c.second), velmor::db::Error) << c.second;
        tr.rollback();
    }
    // Two agents on one device serial are allowed; the handshake takes the first.
    Transaction tr(db());
    tr.execute("INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE) VALUES (1, 'U1', 'S')");
    EXPECT_NO_THROW(tr.execute(
        "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE, NUMERO_SERIE) VALUES (2, 'U2', 'S')"));
    tr.rollback();
}

TEST_F(CompanySchema, TextRoundTripsEveryWindows1252Byte) {
    std::string low;
    std::string high;
    for (int b = 1; b < 256; ++b) {
        (b < 128 ? low : high).push_back(static_cast<char>(b));
    }
    Transaction tr(db());
    for (const std::string& value : {std::string("Peña Ñandú"), velmor::text::cp1252_to_utf8(low),
                                     velmor::text::cp1252_to_utf8(high)}) {
        Statement ins(tr,
                      "INSERT INTO KXRUTA_CONFIG (ELEMENTO_ID, NOMBRE, VALOR) "
                      "VALUES (9, 'Texto', :VALOR)");
        ins.set("VALOR", value);
        ins.execute();
        Statement sel(tr,
                      "SELECT VALOR, OCTET_LENGTH(VALOR) BYTES, UPPER(VALOR) MAYUS "
                      "FROM KXRUTA_CONFIG WHERE NOMBRE = 'Texto'");
        sel.open();
        ASSERT_TRUE(sel.fetch());
        EXPECT_EQ(sel.get_text("VALOR"), value);
        EXPECT_EQ(sel.get_int64("BYTES"),
                  static_cast<std::int64_t>(velmor::text::utf8_to_cp1252(value).size()));
        sel.close();
        tr.execute("DELETE FROM KXRUTA_CONFIG WHERE NOMBRE = 'Texto'");
    }
    tr.rollback();
}

TEST_F(CompanySchema, PrincipalKeyLookups) {
    Transaction tr(db());
    tr.execute("INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (10, 'Sin clave')");
    tr.execute("INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (11, 'Con clave')");
    tr.execute(
        "INSERT INTO CLAVES_CLIENTES (CLAVE_CLIENTE_ID, CLAVE_CLIENTE, CLIENTE_ID, "
        "ROL_CLAVE_CLI_ID) VALUES (12, 'C-11', 11, 2)");
    tr.execute("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (20, 'Alterna sola')");
    tr.execute("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (21, 'Dos claves')");
    tr.execute(
        "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
        "ROL_CLAVE_ART_ID) VALUES (22, 'ALT-20', 20, 18)");
    tr.execute(
        "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
        "ROL_CLAVE_ART_ID) VALUES (23, 'ALT-21', 21, 18)");
    tr.execute(
        "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
        "ROL_CLAVE_ART_ID) VALUES (24, 'P-21', 21, 17)");
    struct Case {
        const char* sql;
        int id;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"SELECT CLAVE_CLIENTE FROM GET_CLAVE_CLI(:ID)", 10, std::nullopt},
        {"SELECT CLAVE_CLIENTE FROM GET_CLAVE_CLI(:ID)", 11, "C-11"},
        {"SELECT CLAVE_CLIENTE FROM GET_CLAVE_CLI(:ID)", 99, std::nullopt},
        {"SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(:ID)", 20, std::nullopt},
        {"SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(:ID)", 21, "P-21"},
    };
    for (const Case& c : cases) {
        Statement st(tr, c.sql);
        st.set("ID", c.id);
        st.open();
        const bool row = st.fetch();
        EXPECT_EQ(row, c.key.has_value()) << c.sql << " " << c.id;
        if (row) {
            EXPECT_EQ(st.get_text(0u), c.key);
            EXPECT_FALSE(st.fetch());
        }
    }
    tr.rollback();
}

}  // namespace

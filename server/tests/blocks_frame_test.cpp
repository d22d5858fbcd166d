// The frame of the block downloads over loopback, on the small catalogues: block size,
// agent key check, empty catalogues, NULL mappings, conditions of the city block.
#include <gtest/gtest.h>

#include <filesystem>

#include "messages/packets/catalogue_packets.h"
#include "server/tests/blocks_support.h"

using namespace velmor;
using namespace velmor::server::testing;

namespace {

constexpr const char* kAgent = "../AG/1";  // a key that would make a path

// The rows are written once for the whole suite and no test here inserts or deletes any, so
// figures such as 600 reasons or 102 as the last city hold whatever order the tests run in. What
// tests do change is the settings file, through set_block_size.
class BlockFrameTest : public ServerTest {
  protected:
    static void SetUpTestSuite() {
        ServerTest::SetUpTestSuite();
        // Each city is one case: 100 has city, state and country named, 101 has an empty name of
        // its own, 102 lies in a state with an empty name, and 103 reaches the nameless country 2
        // through state 12. The 600 reasons exceed the default block of 500, so a cut at the
        // default can be seen.
        server().execute({
            "INSERT INTO KXRUTA_AGENTES (AGENTE_ID, CLAVE) VALUES (1, '../AG/1')",
            // 600 reasons, one with a unit separator in its text.
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 600) DO BEGIN "
            "INSERT INTO KXRUTA_MOTIVOS_INEFECTIVAS (MOTIVO_INEFECTIVA_ID, MOTIVO, TIPO) "
            "VALUES (:I, 'Motivo ' || :I, 'P'); I = I + 1; END END",
            "UPDATE KXRUTA_MOTIVOS_INEFECTIVAS SET MOTIVO = 'Cerr' || ASCII_CHAR(31) || 'ado' "
            "WHERE MOTIVO_INEFECTIVA_ID = 1",
            "INSERT INTO PAISES (PAIS_ID, NOMBRE) VALUES (1, 'México')",
            "INSERT INTO PAISES (PAIS_ID, NOMBRE) VALUES (2, '')",
            "INSERT INTO ESTADOS (ESTADO_ID, NOMBRE, PAIS_ID) VALUES (10, 'Sinaloa', 1)",
            "INSERT INTO ESTADOS (ESTADO_ID, NOMBRE, PAIS_ID) VALUES (11, '', 1)",
            "INSERT INTO ESTADOS (ESTADO_ID, NOMBRE, PAIS_ID) VALUES (12, 'Nada', 2)",
            "INSERT INTO CIUDADES (CIUDAD_ID, NOMBRE, ESTADO_ID) VALUES (100, 'Culiacán', 10)",
            "INSERT INTO CIUDADES (CIUDAD_ID, NOMBRE, ESTADO_ID) VALUES (101, '', 10)",
            "INSERT INTO CIUDADES (CIUDAD_ID, NOMBRE, ESTADO_ID) VALUES (102, 'Sin estado', 11)",
            "INSERT INTO CIUDADES (CIUDAD_ID, NOMBRE, ESTADO_ID) VALUES (103, 'Sin país', 12)",
            "INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE, NOMBRE_ABREV, CALLE, CIUDAD_ID) "
            "VALUES (5, 'Central', NULL, 'Juárez 1', 100)",
            "INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE) VALUES (6, 'Ruta')",
        });
    }
};

TEST_F(BlockFrameTest, BlockSizeFromTheSettingsFile) {
    // A missing, empty, non-numeric, zero or negative setting falls back to 500. The 700 case
    // expects 600 because the table runs out before the block is full.
    const struct {
        std::optional<std::string> setting;
        std::size_t rows;
    } cases[] = {
        {std::nullopt, 500}, {"", 500}, {"abc", 500}, {"0", 500},
        {"-3", 500},         {"2", 2},  {"1", 1},     {"700", 600},
    };
    for (const auto& c : cases) {
        // The settings are rewritten between calls to the same running server, so each case also
        // requires that a new size takes effect on the next call.
        set_block_size(server(), c.setting);
        EXPECT_EQ(parse_packet(server().call("GetCMotivos", {kAgent, "0"})).rows.size(), c.rows)
            << c.setting.value_or("(missing)");
    }
}

TEST_F(BlockFrameTest, BlocksAfterTheKeyUpToTheProbe) {
    // With 250 the road takes three calls: after 0 it gets reasons 1 to 250, after 250 it gets 251
    // to 500, and after 500 the last 100. It stops there because 600 is the probe's key.
    set_block_size(server(), "250");
    EXPECT_EQ(probe_value(server(), "BuscarUltMotivo", {kAgent}, "MOTIVO_INEFECTIVA_ID"), 600);
    const std::vector<PacketRow> all =
        road(server(), "GetCMotivos", "MOTIVO_INEFECTIVA_ID", 600, {kAgent});
    ASSERT_EQ(all.size(), 600u);
    EXPECT_EQ(all.front().at("MOTIVO"), "Cerrado");  // character 31 left out
    EXPECT_EQ(all.back().at("MOTIVO_INEFECTIVA_ID"), "600");
    // The road never asks past the probe's key, so the block after 600 is requested separately. It
    // has no rows but must still list its fields.
    const Packet beyond = parse_packet(server().call("GetCMotivos", {kAgent, "600"}));
    EXPECT_TRUE(beyond.rows.empty());
    EXPECT_EQ(beyond.fields, (std::vector<std::string>{"MOTIVO_INEFECTIVA_ID", "MOTIVO", "TIPO"}));
    // A request without the last key is served from the start.
    EXPECT_EQ(parse_packet(server().call("GetCMotivos", {kAgent}))
                  .rows.front()
                  .at("MOTIVO_INEFECTIVA_ID"),
              "1");
}

TEST_F(BlockFrameTest, EmptyCatalogueProbeHasARowWithoutTheKey) {
    // A probe of an empty table still answers one row, but that row carries no attributes. The key
    // shows up only in the field list.
    const Packet probe = parse_packet(server().call("BuscarUltCuentaBan", {kAgent}));
    ASSERT_EQ(probe.rows.size(), 1u);
    EXPECT_TRUE(probe.rows[0].empty());
    EXPECT_EQ(probe.fields, std::vector<std::string>{"CUENTA_BAN_ID"});
    EXPECT_TRUE(parse_packet(server().call("GetCCuentasBan", {kAgent})).rows.empty());
    // The absent key reads as 0 here, and a road up to 0 makes no call at all.
    EXPECT_EQ(probe_value(server(), "BuscarUltFormaCobro", {kAgent}, "FORMA_COBRO_CC_ID"), 0);
}

TEST_F(BlockFrameTest, UnknownAgentKeyFailsEveryMethodThatTakesOne) {
    for (const char* m :
         {"BuscarUltCiudad",     "GetCCiudades",     "BuscarUltMotivo",   "GetCMotivos",
          "BuscarUltFormaCobro", "GetCFormasCobro",  "BuscarUltAlmacen",  "GetCAlmacenes",
          "BuscarUltCuentaBan",  "GetCCuentasBan",   "BuscarUltArticulo", "GetCArticulos",
          "GetJuegosDet",        "GetDsctoVolumen",  "GetExistencias",    "GetPreArticulosCImpto2",
          "GetClaPArticulos",    "GetClaAArticulos", "GetPreArticulos",   "GetPreArticulosCImpto",
          "GetDsctoPromo",       "GetDsctoMax"}) {
        // All the methods get the same two values, whatever else they take, because the key is
        // expected to be refused first. The refusal comes with status 200 and plain text instead
        // of a packet, so the body is compared directly.
        const Reply r = server().call(m, {"OTRO", "0"});
        EXPECT_EQ(r.status, 200) << m;
        EXPECT_EQ(r.body, "No existe un agente con la clave OTRO.\r") << m;
    }
}

TEST_F(BlockFrameTest, CityBlockKeepsNamedCitiesOfNamedCountries) {
    // The probe must apply the block's country condition: 103 is the highest id in the table, but
    // its country has no name. A probe answering 103 would announce a key that no block delivers.
    EXPECT_EQ(probe_value(server(), "BuscarUltCiudad", {kAgent}, "CIUDAD_ID"), 102);
    const Packet p = parse_packet(server().call("GetCCiudades", {kAgent, "0"}));
    EXPECT_EQ(p.fields, (std::vector<std::string>{"CIUDAD", "ESTADO", "PAIS", "CIUDAD_ID",
                                                  "ESTADO_ID", "PAIS_ID"}));
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0], (PacketRow{{"CIUDAD", "Culiacán"},
                                    {"ESTADO", "Sinaloa"},
                                    {"PAIS", "México"},
                                    {"CIUDAD_ID", "100"},
                                    {"ESTADO_ID", "10"},
                                    {"PAIS_ID", "1"}}));
    // City 102 stays although its state has an empty name, since the conditions look at the city
    // and the country. The attribute is present and empty; at() would throw if it were left out.
    EXPECT_EQ(p.rows[1].at("CIUDAD_ID"), "102");
    EXPECT_EQ(p.rows[1].at("ESTADO"), "");
}

TEST_F(BlockFrameTest, WarehouseBlockMapsMissingValues) {
    // The reply is read twice on purpose. The typed reader gives an empty text for an absent
    // attribute, so only the raw row can tell absent from empty.
    const Reply r = server().call("GetCAlmacenes", {kAgent, "0"});
    documents::XmlDocument doc(r.body);
    const auto rows = packets::AlmacenesIO::GetDATAPACKET(doc).Get_ROWDATA();
    ASSERT_EQ(rows.GetCount(), 2);
    const auto central = rows.Get_ROW(0);
    EXPECT_EQ(central.Get_CALLE(), "Juárez 1");
    EXPECT_EQ(central.Get_CIUDAD_ID(), 100);
    EXPECT_EQ(central.Get_TELEFONO1(), "SIN VALOR");
    EXPECT_EQ(central.Get_NOMBRE_ABREV(), "");  // not mapped: the attribute is absent
    const Packet p = parse_packet(r);
    EXPECT_FALSE(p.rows[0].contains("NOMBRE_ABREV"));
    // Warehouse 6 has no city, so its numeric id is mapped to 0 while the country's name becomes
    // the text SIN VALOR.
    EXPECT_EQ(p.rows[1].at("CIUDAD_ID"), "0");
    EXPECT_EQ(p.rows[1].at("PAIS"), "SIN VALOR");
}

TEST_F(BlockFrameTest, NoPacketFileIsWritten) {
    for (const char* m : {"GetCMotivos", "GetCCiudades", "BuscarUltAlmacen"}) {
        EXPECT_EQ(server().call(m, {kAgent, "0"}).status, 200);
    }
    for (const auto& e : std::filesystem::recursive_directory_iterator(server().folder())) {
        // Searching backwards from position 0 can match only at the start of the name, so this
        // rejects names beginning with ARCHIVO and accepts those that merely contain it.
        EXPECT_EQ(e.path().filename().string().rfind("ARCHIVO", 0), std::string::npos) << e.path();
    }
    // The agent key starts by climbing one folder, so a path built from it would land beside the
    // server's folder, where the recursive walk does not look.
    EXPECT_FALSE(std::filesystem::exists(server().folder().parent_path() / "AG"));
}

}  // namespace

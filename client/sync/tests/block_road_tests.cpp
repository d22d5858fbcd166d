// The block road of a first load over a scripted server: catalogues of one block, of several,
// empty ones, blocks that move nothing, the customer and article facets spread into their
// columns, the discount policies and the monthly reset, and the mended rules of the road.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "client/local_database.h"
#include "client/sql_scripts.h"
#include "client/sync/block_road.h"
#include "client/sync/catalogue_roads.h"
#include "client/sync/tests/sync_support.h"
#include "platform/ini/ini.h"
#include "platform/text/dates.h"

namespace velmor::sync {
namespace {

namespace fs = std::filesystem;
using namespace testing;

using Row = std::map<std::string, std::string>;

// Goes through the value once, so an ampersand written as part of an entity is not escaped again:
// a"&b becomes a&quot;&amp;b. The result is fit for a double-quoted attribute; bytes outside the
// three cases, accented letters among them, are copied as they are.
std::string escape(const std::string& v) {
    std::string out;
    for (char c : v) {
        if (c == '"') {
            out += "&quot;";
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else {
            out += c;
        }
    }
    return out;
}

// Writes the rows as attributes of ROW elements, in the key order of the map. Values are escaped,
// names are not, so column names must already be valid XML names. No rows give an empty ROWDATA,
// while one empty Row gives a ROW without attributes; the probes below rely on that difference.
std::string packet(const std::vector<Row>& rows) {
    std::string xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\">"
        "<METADATA><FIELDS/><PARAMS/></METADATA><ROWDATA>";
    for (const Row& row : rows) {
        xml += "<ROW";
        for (const auto& [k, v] : row) {
            xml += " " + k + "=\"" + escape(v) + "\"";
        }
        xml += "/>";
    }
    return xml + "</ROWDATA></DATAPACKET>";
}

// A catalogue of the scripted server: rows by key, served in blocks after the id asked.
struct Catalogue {
    // Takes the column that identifies a row; the id, the blocks and the facets of the catalogue
    // are all read through it.
    explicit Catalogue(std::string k) : key(std::move(k)) {}
    std::string key;
    std::vector<Row> rows;
    // Larger than the catalogues built in these tests, so a catalogue comes in one block unless a
    // test lowers it.
    std::size_t block = 500;
    // A test sets this above the last key to make the server promise rows that its blocks do not
    // deliver. Zero would read as an empty catalogue.
    std::int64_t largest = -1;  // the probe's answer; -1: the largest key

    // Throws if the row lacks the key or the key is not a number, so a badly built test row shows
    // itself at once.
    std::int64_t id(const Row& r) const { return std::stoll(r.at(key)); }
    // Answers the question for the largest id with a packet of a single row. With customers 10 to
    // 50 and no override it gives 50.
    std::string probe() const {
        std::int64_t top = largest;
        if (top < 0) {
            top = 0;
            for (const Row& r : rows) {
                top = std::max(top, id(r));
            }
        }
        if (top == 0) {
            return packet({Row{}});  // an empty selection: one row without the key
        }
        return packet({Row{{key, std::to_string(top)}}});
    }
    // Takes the first `block` rows above `from` in the order of the vector, without sorting, so
    // tests must add rows by ascending key. For customers 10 to 50 in blocks of two, from 20 gives
    // 30 and 40, and from 50 gives a packet without rows.
    std::string after(std::int64_t from) const {
        std::vector<Row> out;
        for (const Row& r : rows) {
            if (id(r) > from && out.size() < block) {
                out.push_back(r);
            }
        }
        return packet(out);
    }
    // Rows of another facet whose key (of the general rows) falls in the block after from.
    std::string facet_after(std::int64_t from, const std::vector<Row>& facet) const {
        // The same selection as in after(), made again so that the facet covers the key range of
        // the general block whatever number of rows the facet itself has.
        std::vector<Row> general;
        for (const Row& r : rows) {
            if (id(r) > from && general.size() < block) {
                general.push_back(r);
            }
        }
        // Without general rows the range (from, from] is empty and no facet row can match.
        // Otherwise it ends at the block's last key: from 20 with rows 30 and 40 gives the range
        // above 20 up to 40.
        const std::int64_t last = general.empty() ? from : id(general.back());
        std::vector<Row> out;
        // The block size does not limit these rows: one article can bring four volume tiers, and
        // cutting them off would lose facet rows for good, as the next request starts after the
        // article.
        for (const Row& r : facet) {
            const std::int64_t k = std::stoll(r.at(key));
            if (k > from && k <= last) {
                out.push_back(r);
            }
        }
        return packet(out);
    }
};

// Holds the scripted server, the local database and the files of one test. The answers keep
// references to the members below, so a change to the rows made after SetUp, even between two
// loads, is what the next request gets.
class BlockRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("VELMOR_REGISTRY", (local.folder() / "registry.ini").c_str(), 1);
        // A1 is the agent key the tests expect as the first parameter of the block requests, and
        // it is also the section name in the markers file.
        wire.answers["GetClaveAgente"] = [](const Request&) {
            return HttpReply{200, agent_reply("A1", "S", "7")};
        };
        serve("Ciudad", "GetCCiudades", ciudades);
        serve("Motivo", "GetCMotivos", motivos);
        serve("FormaCobro", "GetCFormasCobro", formas);
        serve("CuentaBan", "GetCCuentasBan", cuentas);
        serve("Almacen", "GetCAlmacenes", almacenes);
        serve("Cliente", "GetCClientes", clientes);
        serve("DirCliente", "GetDirsClientes", dirs);
        serve("Articulo", "GetCArticulos", articulos);
        facet("GetLCClientes", clientes, dias);
        facet("GetDirClientes", clientes, direcciones);
        facet("GetDAtrasoClientes", clientes, atraso);
        facet("GetClaClientes", clientes, claves);
        facet("GetSaldosClientes", clientes, saldos);
        facet("GetPreciosClientes", clientes, precios);
        // One method serves two kinds of question. With B the third parameter is a customer id and
        // the answer is a facet block of customers; with another kind it is the last policy key
        // seen and the fourth parameter is the customer. So "A1,B,20" asks for customers after 20,
        // and "A1,A,20,10" for customer 10's article policies after key 20.
        wire.answers["GetDesctosClientes"] = [this](const Request& r) {
            if (r.params.at(1) == "B") {
                return HttpReply{200, clientes.facet_after(std::stoll(r.params.at(2)), generales)};
            }
            return HttpReply{200, policies_after(r.params.at(1), std::stoi(r.params.at(3)),
                                                 std::stoll(r.params.at(2)))};
        };
        for (const char* m : {"GetClaPArticulos", "GetClaAArticulos", "GetPreArticulos",
                              "GetPreArticulosCImpto", "GetPreArticulosCImpto2", "GetDsctoPromo",
                              "GetDsctoVolumen", "GetDsctoMax", "GetExistencias", "GetJuegosDet"}) {
            // The index creates an empty list for a facet that no test fills. A std::map keeps its
            // elements in place when others are added, so the reference held by the answer stays
            // valid.
            facet(m, articulos, article_facets[m]);
        }
        // Here the kind is the first parameter, with no agent before it. The answer is plain text
        // with the number of policies over all customers of that kind, rows with an empty ID
        // included; an unknown kind counts 0.
        wire.answers["ExistenDsctoCliArt"] = [this](const Request& r) {
            int n = 0;
            for (const auto& [c, p] : politicas[r.params.at(0)]) {
                n += static_cast<int>(p.size());
            }
            return HttpReply{200, std::to_string(n)};
        };
        // Gives the key of the customer's last policy, carried in a column called CLIENTE_ID. It
        // takes the last row as the largest, which holds because policies are added by ascending
        // ID2: customer 10 with 10, 20 and 30 gives 30. A customer without policies gives an empty
        // value.
        wire.answers["BuscarUltPolDesArtCli"] = [this](const Request& r) {
            const auto& p = politicas[r.params.at(1)][std::stoi(r.params.at(2))];
            return HttpReply{200,
                             packet({Row{{"CLIENTE_ID", p.empty() ? "" : p.back().at("ID2")}}})};
        };
    }

    // Registers the two answers a catalogue needs: the probe for its largest id and its blocks.
    // The catalogue is held by reference and must outlive the transport's use of it, as the
    // fixture members do.
    void serve(const std::string& stem, const std::string& method, Catalogue& c) {
        wire.answers["BuscarUlt" + stem] = [&c](const Request&) {
            return HttpReply{200, c.probe()};
        };
        wire.answers[method] = [&c](const Request& r) {
            // A request without a marker parameter reads from the start.
            const std::int64_t from = r.params.size() > 1 ? std::stoll(r.params.at(1)) : 0;
            return HttpReply{200, c.after(from)};
        };
    }
    void facet(const std::string& method, Catalogue& c, std::vector<Row>& rows) {
        // The method name is copied into the answer because the parameter is gone by the time a
        // request arrives. The stock flag is read on each request, so a test can set it after
        // SetUp; the refusal is the bare text 0 instead of a packet.
        wire.answers[method] = [this, &c, &rows, method](const Request& r) {
            if (method == "GetExistencias" && sin_existencias) {
                return HttpReply{200, "0"};
            }
            return HttpReply{200, c.facet_after(std::stoll(r.params.at(1)), rows)};
        };
    }
    // Keys are compared through ID2, not through ID, which for lines and groups is a name. With
    // blocks of two and keys 10, 20 and 30, from 0 gives 10 and 20, and from 20 gives 30.
    std::string policies_after(const std::string& tipo, int cliente, std::int64_t from) {
        std::vector<Row> out;
        for (const Row& r : politicas[tipo][cliente]) {
            if (std::stoll(r.at("ID2")) > from && out.size() < policy_block) {
                out.push_back(r);
            }
        }
        return packet(out);
    }

    // Both files live in the folder of the local database, so they survive from one load() to the
    // next within a test. The resumed loads depend on this for their marker.
    fs::path ini() const { return local.folder() / "Conexion.ini"; }
    fs::path markers() const { return local.folder() / "Sincronizaciones.ini"; }

    // Runs one whole load with new settings and a new driver, as a restarted program would. What
    // carries over is the database, the markers file and the scripted server. The default filter T
    // takes in customers and articles; A leaves the customers out.
    RunResult load(std::string_view filtro = "T") {
        write_settings(ini(), "http://servidor/",
                       {{"NuevoCliente", "S"}, {"SincronizarAlmacenes", "S"}});
        client::ProgramValues values;
        values.settings = client::load_settings(ini()).value();
        values.NoSerie = "DEMO-0001";
        values.FechaOperacion = text::now_local();
        // The day is fixed so that the row of the month can be compared with 3/2026 whatever day
        // the tests run.
        values.FechaOperacion.date = {2026, 3, 2};
        SyncDriver driver(wire, local.db(), values, ini(), markers(), prompt, progress, hooks);
        add_catalogue_roads(driver);
        // From here calls() tells about this load alone. The prompt is not cleared, so a test that
        // loads twice clears the messages itself.
        wire.requests.clear();
        return driver.SincronizarTodo(Period::CargaInicial, filtro);
    }

    // Gives the parameters of the requests to one method in the order sent, joined by commas, such
    // as "A1,20". Comparing the whole list checks the blocks asked for and also that no further
    // one was.
    std::vector<std::string> calls(const std::string& method) const {
        std::vector<std::string> out;
        for (const Request& r : wire.requests) {
            if (r.method == method) {
                std::string p;
                for (const std::string& v : r.params) {
                    p += (p.empty() ? "" : ",") + v;
                }
                out.push_back(p);
            }
        }
        return out;
    }
    // A missing result becomes the text NULL, so the comparison fails with a readable value
    // instead of reading an empty optional.
    std::string value(const std::string& sql) { return local.scalar(sql).value_or("NULL"); }

    // A small company.
    void company() {
        // The text SIN VALOR is planted in several catalogues because the roads differ in how they
        // treat it: as the name of a city it is stored as it stands, while in the street of a
        // warehouse it becomes NULL.
        ciudades.rows = {{{"CIUDAD_ID", "1"},
                          {"ESTADO_ID", "2"},
                          {"PAIS_ID", "3"},
                          {"CIUDAD", "SIN VALOR"},
                          {"ESTADO", "Jalisco"},
                          {"PAIS", "México"}}};
        motivos.rows = {{{"MOTIVO_INEFECTIVA_ID", "4"}, {"MOTIVO", "Cerrado"}, {"TIPO", "N"}}};
        formas.rows = {{{"FORMA_COBRO_CC_ID", "5"},
                        {"NOMBRE", "Efectivo"},
                        {"MONEDA_ID", "1"},
                        {"MANEJO_REFER", "N"},
                        {"REFER_OBLIGATORIA", "N"}}};
        // Three accounts with the keys 1 to 3; a later test raises the probe's answer above them.
        for (int i = 1; i <= 3; ++i) {
            cuentas.rows.push_back(
                {{"CUENTA_BAN_ID", std::to_string(i)}, {"NOMBRE", "Cuenta " + std::to_string(i)}});
        }
        almacenes.rows = {{{"ALMACEN_ID", "8"},
                           {"NOMBRE", "General"},
                           {"CALLE", "SIN VALOR"},
                           {"CIUDAD_ID", "0"},
                           {"ES_PPAL", "S"}}};
        // Customers 10 to 50 with one row in each facet list, in the same order, so index 2 of a
        // facet belongs to customer 30. These lists are appended to, which is why a test that
        // calls company() again first clears the customers and the policies.
        for (int i = 1; i <= 5; ++i) {
            const std::string id = std::to_string(i * 10);
            // The contact is SIN VALOR in capitals for customer 10 and in small letters for the
            // rest. The first ends as NULL and the second is kept as text, so the comparison must
            // respect case.
            clientes.rows.push_back({{"CLIENTE_ID", id},
                                     {"NOMBRE", "Cliente " + id},
                                     {"CONTACTO1", i == 1 ? "SIN VALOR" : "sin valor"},
                                     {"ESTATUS", "A"},
                                     {"LIMITE_CREDITO", "150.75"}});
            dias.push_back({{"CLIENTE_ID", id}, {"DIA_DE_VISITA", std::to_string(i)}});
            atraso.push_back({{"CLIENTE_ID", id}, {"TATRASO", "3"}});
            // Customer 20 has no key of its own: its SIN VALOR must reach the column as NULL,
            // while the others get C10, C30 and so on.
            claves.push_back(
                {{"CLIENTE_ID", id}, {"CLAVE_CLIENTE", i == 2 ? "SIN VALOR" : "C" + id}});
            saldos.push_back({{"CLIENTE_ID", id}, {"SALDO_VENCIDO", "1.5"}, {"SALDO_VENCER", "2"}});
            precios.push_back({{"CLIENTE_ID", id}, {"NOMBRE_PRECIO", "SIN VALOR"}});
            // The general discount of a customer comes through the same server method as the
            // policies, under kind B. It has no ID and ends in a column of the customer, not in a
            // policy table.
            generales.push_back({{"CLIENTE_ID", id},
                                 {"ID", ""},
                                 {"ID2", "0"},
                                 {"DESCUENTO", "12.5"},
                                 {"ES_EXCLUSIVO", "N"}});
            direcciones.push_back({{"CLIENTE_ID", id},
                                   {"CALLE", "Calle " + id},
                                   {"EMAIL", "SIN VALOR"},
                                   {"CIUDAD", "A,B,C"}});
        }
        // Five customers in blocks of two make three blocks: 10 and 20, 30 and 40, then 50. The
        // markers sent are therefore 0, 20 and 40.
        clientes.block = 2;
        // The second address belongs to customer 999, who is not in the catalogue, so just address
        // 100 may be stored.
        dirs.rows = {{{"DIR_CLI_ID", "100"},
                      {"CLIENTE_ID", "10"},
                      {"NOMBRE_CONSIG", "Bodega"},
                      {"CALLE", "SIN VALOR"}},
                     {{"DIR_CLI_ID", "101"}, {"CLIENTE_ID", "999"}, {"NOMBRE_CONSIG", "Otro"}}};
        for (int i = 1; i <= 3; ++i) {
            const std::string id = std::to_string(i);
            // Article 1 carries the odd values: quote marks spelled out in brackets in mixed case,
            // and a purchase content of 0. Article 3 is a kit and is not kept in stock.
            articulos.rows.push_back({{"ARTICULO_ID", id},
                                      {"NOMBRE", i == 1 ? "[COMILLA_DOBLE]Sol[comilla_doble1] "
                                                          "[comilla_doble2]"
                                                        : "Art " + id},
                                      {"ESTATUS", "A"},
                                      {"ES_JUEGO", i == 3 ? "S" : "N"},
                                      {"ES_ALMACENABLE", i == 3 ? "N" : "S"},
                                      {"CONTENIDO_UNIDAD_COMPRA", i == 1 ? "0" : "12"},
                                      {"UNIDAD_COMPRA", "SIN VALOR"},
                                      {"FACTOR_VENTA", "2.5"}});
            article_facets["GetClaPArticulos"].push_back(
                {{"ARTICULO_ID", id}, {"CLAVE_ARTICULO", "K" + id}, {"ROL_CLAVE_ART_ID", "17"}});
            // A price row has five numbered slots. Just the first holds a real price, 10.25 under
            // the name Lista; the others carry -1 and an empty name.
            Row precios_row{{"ARTICULO_ID", id}};
            for (int p = 1; p <= 5; ++p) {
                precios_row["PRECIO" + std::to_string(p)] = p == 1 ? "10.25" : "-1";
                precios_row["NOMBRE" + std::to_string(p)] = p == 1 ? "Lista" : "";
            }
            article_facets["GetPreArticulos"].push_back(precios_row);
            article_facets["GetDsctoMax"].push_back(
                {{"ARTICULO_ID", id}, {"DESCUENTO_MAXIMO", "7"}});
        }
        // Tiers of article 1 are not consecutive in the packet: grouped by article id.
        article_facets["GetDsctoVolumen"] = {
            {{"ARTICULO_ID", "1"}, {"DESCUENTO", "1"}, {"E_UNIDADES", "10"}, {"ES_EXCLUSIVO", "S"}},
            {{"ARTICULO_ID", "2"},
             {"DESCUENTO", "5"},
             {"E_UNIDADES", "50"},
             {"ES_EXCLUSIVO", "SIN VALOR"}},
            {{"ARTICULO_ID", "1"}, {"DESCUENTO", "2"}, {"E_UNIDADES", "20"}, {"ES_EXCLUSIVO", "S"}},
            {{"ARTICULO_ID", "1"}, {"DESCUENTO", "3"}, {"E_UNIDADES", "30"}, {"ES_EXCLUSIVO", "S"}},
            {{"ARTICULO_ID", "1"},
             {"DESCUENTO", "4"},
             {"E_UNIDADES", "40"},
             {"ES_EXCLUSIVO", "N"}}};
        // Two warehouses for one article fill the first two pairs of stock columns and leave the
        // third name NULL.
        article_facets["GetExistencias"] = {
            {{"ARTICULO_ID", "1"}, {"ALMACEN", "General"}, {"EXIS_DISP", "4.5"}},
            {{"ARTICULO_ID", "1"}, {"ALMACEN", "Norte"}, {"EXIS_DISP", "1"}}};
        // Three cases of kit components: a normal row, one whose units are not a number, and one
        // for article 2, which is not a kit and whose row must not be stored.
        article_facets["GetJuegosDet"] = {{{"ARTICULO_ID", "3"},
                                           {"COMPONENTE_ID", "1"},
                                           {"UNIDADES", "1.5"},
                                           {"ES_REEMPLAZABLE", "N"},
                                           {"PERMITIR_MODIF_UNID", "S"}},
                                          {{"ARTICULO_ID", "3"},
                                           {"COMPONENTE_ID", "2"},
                                           {"UNIDADES", "dos"},
                                           {"ES_REEMPLAZABLE", "N"},
                                           {"PERMITIR_MODIF_UNID", "N"}},
                                          {{"ARTICULO_ID", "2"},
                                           {"COMPONENTE_ID", "1"},
                                           {"UNIDADES", "1"},
                                           {"ES_REEMPLAZABLE", "N"},
                                           {"PERMITIR_MODIF_UNID", "N"}}};
        // ID is the article the discount applies to and ID2 the key by which the policies are
        // paged. Three policies in blocks of two take two requests for each of the two customers.
        for (int c : {10, 30}) {
            for (int j = 1; j <= 3; ++j) {
                politicas["A"][c].push_back({{"CLIENTE_ID", std::to_string(c)},
                                             {"ID", std::to_string(j)},
                                             {"ID2", std::to_string(j * 10)},
                                             {"DESCUENTO", "12.5"},
                                             {"ES_EXCLUSIVO", "N"}});
            }
        }
        // The second line policy has an empty ID: the server serves it and counts it, but it must
        // not reach the local table.
        politicas["L"][20] = {{{"CLIENTE_ID", "20"},
                               {"ID", "LIMPIEZA"},
                               {"ID2", "1"},
                               {"DESCUENTO", "3"},
                               {"ES_EXCLUSIVO", "S"}},
                              {{"CLIENTE_ID", "20"},
                               {"ID", ""},
                               {"ID2", "2"},
                               {"DESCUENTO", "3"},
                               {"ES_EXCLUSIVO", "S"}}};
    }

    LocalDatabase local;
    FakeTransport wire;
    RecordingPrompt prompt;
    NullProgress progress;
    RecordingHooks hooks;
    Catalogue ciudades{"CIUDAD_ID"}, motivos{"MOTIVO_INEFECTIVA_ID"}, formas{"FORMA_COBRO_CC_ID"},
        cuentas{"CUENTA_BAN_ID"}, almacenes{"ALMACEN_ID"}, clientes{"CLIENTE_ID"},
        dirs{"DIR_CLI_ID"}, articulos{"ARTICULO_ID"};
    // Facet rows of the customers, tied to them by CLIENTE_ID. An answer reads the list when it is
    // asked, so editing atraso[2] between two loads changes what customer 30 gets in the second.
    std::vector<Row> dias, direcciones, atraso, claves, saldos, precios, generales;
    std::map<std::string, std::vector<Row>> article_facets;
    // Kind, then customer, then that customer's policies by ascending ID2. Kind A is by article, L
    // by line and G by group.
    std::map<std::string, std::map<int, std::vector<Row>>> politicas;
    bool sin_existencias = false;
    // Paging of one customer's policies, apart from the block size of the customers themselves.
    // With 2, policies 10, 20 and 30 need two requests.
    std::size_t policy_block = 2;

    // The policies of a kind as "customer:key:discount", sorted: the server's and the local.
    std::string served_policies(const std::string& tipo) {
        std::vector<std::string> out;
        for (const auto& [c, rows] : politicas[tipo]) {
            for (const Row& r : rows) {
                // Rows without an ID are not stored locally, so they are left out here too;
                // otherwise the two sides could not be equal.
                if (!r.at("ID").empty()) {
                    char discount[32];
                    // The column gives its value with six decimals as text, so 12.5 from the
                    // server must be written 12.500000 before comparing.
                    std::snprintf(discount, sizeof discount, "%.6f", std::stod(r.at("DESCUENTO")));
                    out.push_back(std::to_string(c) + ":" + r.at("ID") + ":" + discount);
                }
            }
        }
        // The local query orders by the joined text, not by the customer number, so this side has
        // to sort the finished strings as well.
        std::sort(out.begin(), out.end());
        std::string text;
        for (const std::string& p : out) {
            text += p + ",";
        }
        return text;
    }
    // Builds the same text as served_policies() from a local table. LIST over no rows gives NULL,
    // and joining a comma to it stays NULL, so an empty table ends as an empty string, just like a
    // kind without served policies.
    std::string local_policies(const std::string& table, const std::string& key) {
        return local
            .scalar("SELECT LIST(P, ',') || ',' FROM (SELECT CLIENTE_ID || ':' || " + key +
                    " || ':' || DESCUENTO P FROM " + table + " ORDER BY 1)")
            .value_or("");
    }
    // Checks the three policy tables against the server at once. It finds missing and changed
    // rows, and also leftovers and duplicates, since the whole lists must match.
    void expect_policies_as_served() {
        EXPECT_EQ(local_policies("KXRUTA_CLI_ARTS", "ARTICULO_ID"), served_policies("A"));
        EXPECT_EQ(local_policies("KXRUTA_CLI_LINEA", "LINEA_ARTICULO"), served_policies("L"));
        EXPECT_EQ(local_policies("KXRUTA_CLI_GRUPO", "GRUPO_LINEA"), served_policies("G"));
    }
    // Replaces the markers file with that of a load cut in `catalogo` after `id`. For the policies
    // by customer, `id` is the policy key and `count` carries the customer: 20 and 10 mean
    // customer 10 after policy 20.
    void write_marker(const std::string& catalogo, std::int64_t id, std::int64_t count = 0) {
        ini::IniFile m;
        m.set("A1", "CATALOGO", catalogo);
        m.set("A1", "ID", std::to_string(id));
        m.set("A1", "NUM_REGISTRO", std::to_string(count));
        m.set("A1", "CAMINO", "BLOQUES");
        m.save(markers());
    }
};

// Goes through a whole load from local tables that already hold rows, then reads back each road's
// result. The old rows with id 99 and customer 77 are there to show that a load from the start
// drops what the server no longer has.
TEST_F(BlockRoad, AFirstLoadWritesEveryCatalogueAndSpreadsTheFacets) {
    company();
    local.execute("INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (77, 'Viejo')");
    local.execute(
        "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, ES_NUEVO) VALUES (78, 'Nuevo', 'S')");
    local.execute("INSERT INTO KXRUTA_FORMAS_COBRO (FORMA_COBRO_ID, NOMBRE) VALUES (99, 'Vieja')");
    local.execute(
        "INSERT INTO KXRUTA_CUENTAS_BANCARIAS (CUENTA_BAN_ID, NOMBRE) VALUES (99, 'Vieja')");
    local.execute(
        "INSERT INTO KXRUTA_ALMACENES (ALMACEN_ID, NOMBRE, NOMBRE_ABREV) VALUES (99, 'Viejo', "
        "'V')");
    // The remaining checks make sense just for a finished load, so this one ends the test and
    // shows the prompts.
    ASSERT_EQ(load().outcome, Outcome::Completed) << prompt.all();

    // One block for the small catalogues; customers in blocks of two: after 0, 20 and 40.
    EXPECT_EQ(calls("GetCCiudades"), std::vector<std::string>{"A1,0"});
    EXPECT_EQ(calls("GetCClientes"), (std::vector<std::string>{"A1,0", "A1,20", "A1,40"}));
    // The general discounts are asked for with the customer blocks, ahead of the policies by
    // article, line and group.
    EXPECT_EQ(calls("GetDesctosClientes").front(), "A1,B,0");
    // Bank accounts send their marker like every other road.
    EXPECT_EQ(calls("GetCCuentasBan"), std::vector<std::string>{"A1,0"});
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_CUENTAS_BANCARIAS"), 3);

    EXPECT_EQ(value("SELECT CIUDAD FROM KXRUTA_CIUDADES WHERE CIUDAD_ID = 1"), "SIN VALOR");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KXRUTA_FORMAS_COBRO"), "1");
    // The placeholder street is stored as NULL, but a city id of 0 is kept as 0.
    EXPECT_EQ(value("SELECT COALESCE(CALLE, 'NULL') || CIUDAD_ID FROM KXRUTA_ALMACENES"), "NULL0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KXRUTA_ALMACENES"), "1");

    // Customers: the old one gone, the one not uploaded kept; facets in their columns.
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_CLIENTES"), 6);
    // Customer 78 is marked ES_NUEVO and is unknown to the server. It must outlive the cleaning,
    // which gives 5 served customers plus this one, 6 rows.
    EXPECT_EQ(value("SELECT NOMBRE FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = 78"), "Nuevo");
    EXPECT_EQ(
        value("SELECT COALESCE(CONTACTO1, 'NULL') FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = 10"),
        "NULL");
    EXPECT_EQ(value("SELECT CONTACTO1 FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = 20"), "sin valor");
    // One row gathers the results of the facets. The available credit equals the limit of 150.75;
    // the balances of 1.5 and 2 are not taken from it. The price name keeps SIN VALOR as text,
    // whereas the same text in EMAIL becomes NULL.
    EXPECT_EQ(value("SELECT DIA_DE_VISITA || '|' || CLAVE_CLIENTE || '|' || DIAS_ATRASO || '|' || "
                    "CREDITO_DISPONIBLE || '|' || DESCUENTO || '|' || NOMBRE_PRECIO || '|' || "
                    "DIRECCION || '|' || COALESCE(EMAIL, 'NULL') || '|' || SALDO_VENCIDO FROM "
                    "KXRUTA_CLIENTES WHERE CLIENTE_ID = 30"),
              "3|C30|3|150.75|12.500000|SIN VALOR|Calle 30|NULL|1.50");
    EXPECT_EQ(
        value("SELECT COALESCE(CLAVE_CLIENTE, 'NULL') FROM KXRUTA_CLIENTES WHERE CLIENTE_ID = 20"),
        "NULL");
    // Consignees of local customers only.
    EXPECT_EQ(value("SELECT LIST(DIR_CLI_ID) FROM KXRUTA_DIRS_CLIENTES"), "100");

    // Articles: decoded name, SIN VALOR, zero content, tiers by article id, stock, kits.
    EXPECT_EQ(value("SELECT NOMBRE FROM KXRUTA_ARTICULOS WHERE ARTICULO_ID = 1"),
              "\u201CSol\u201D \"");
    // The -1.00000 comes from COALESCE and shows that a content of 0 was stored as NULL, not as 0.
    EXPECT_EQ(value("SELECT COALESCE(UNIDAD_COMPRA, 'NULL') || COALESCE(CONTENIDO_UNIDAD_COMPRA, "
                    "-1) || '|' || FACTOR_VENTA FROM KXRUTA_ARTICULOS WHERE ARTICULO_ID = 1"),
              "NULL-1.00000|2.50000");
    // Article 1's tiers arrive with article 2's row among them, so slot 3 holding 3 and 30 shows
    // that they were gathered by id and not by neighbouring rows. The flag ends as N although the
    // first three tiers say S and the fourth says N.
    EXPECT_EQ(value("SELECT DESCUENTO_VOL_1 || '/' || UNIDADES_VOL_1 || ' ' || DESCUENTO_VOL_3 || "
                    "'/' || UNIDADES_VOL_3 || ' ' || DSCTO_VOL_ES_EXCLUSIVO FROM KXRUTA_ARTICULOS "
                    "WHERE ARTICULO_ID = 1"),
              "1.000000/10.00000 3.000000/30.00000 N");
    // A single tier leaves the second discount at 0 instead of NULL, and SIN VALOR in the
    // exclusive flag is stored as N.
    EXPECT_EQ(value("SELECT DESCUENTO_VOL_1 || ' ' || DESCUENTO_VOL_2 || ' ' || "
                    "DSCTO_VOL_ES_EXCLUSIVO FROM KXRUTA_ARTICULOS WHERE ARTICULO_ID = 2"),
              "5.000000 0.000000 N");
    EXPECT_EQ(value("SELECT NOMBRE_ALMACEN_1 || NOMBRE_ALMACEN_2 || COALESCE(NOMBRE_ALMACEN_3, "
                    "'NULL') || EXISTENCIA_ALM_1 FROM KXRUTA_ARTICULOS WHERE ARTICULO_ID = 1"),
              "GeneralNorteNULL4.50000");
    // The units "dos" are stored as 0 and do not stop the load. Article 2's component is absent
    // because that article is not a kit.
    EXPECT_EQ(value("SELECT LIST(COMPONENTE_ID || ':' || UNIDADES) FROM KXRUTA_JUEGOS_DET"),
              "1:1.50000,2:0.00000");
    EXPECT_EQ(value("SELECT PRECIO_1 || NOMBRE_PRECIO_1 || CLAVE_ARTICULO_PRINCIPAL FROM "
                    "KXRUTA_ARTICULOS WHERE ARTICULO_ID = 2"),
              "10.250000ListaK2");

    // Policies of customers 10 and 30 by article (blocks of two), 20 by line (empty ID skipped).
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_CLI_ARTS"), 6);
    EXPECT_EQ(value("SELECT DESCUENTO FROM KXRUTA_CLI_ARTS WHERE CLIENTE_ID = 30 AND "
                    "ARTICULO_ID = 3"),
              "12.500000");
    EXPECT_EQ(value("SELECT LIST(LINEA_ARTICULO) FROM KXRUTA_CLI_LINEA"), "LIMPIEZA");
    // Three requests for the general discounts, after customers 0, 20 and 40; four for the article
    // policies, two customers with two blocks each; one for customer 20's lines, whose two rows
    // fit in a block.
    EXPECT_EQ(calls("GetDesctosClientes").size(), 3u + 4u + 1u);

    // The month's row, the idle marker and the closing message.
    EXPECT_EQ(value("SELECT MES || '/' || ANIO FROM KXRUTA_SINCRONIZACIONES_MES"), "3/2026");
    const ini::IniFile m = ini::IniFile::load(markers());
    // A finished load leaves the catalogue name empty. With a name still there, the next load
    // would resume instead of starting from the beginning.
    EXPECT_EQ(m.read("A1", "CATALOGO"), "");
    // The message counts what this load brought, so it says 5 customers although the table holds 6
    // with the local one.
    EXPECT_NE(prompt.messages.back().find("3 artículos.\r5 clientes."), std::string::npos)
        << prompt.all();
    // Counts of policies stored, not served: the line policy without an ID is not in the 1.
    EXPECT_NE(prompt.messages.back().find("6 descuentos por cliente - artículo.1 descuentos por "
                                          "cliente - líneas de articulos."),
              std::string::npos)
        << prompt.all();
}

// Covers two ways for a road to end early: the probe finds nothing, so no block is requested, or a
// block comes back without rows before the largest id is reached. Without the second rule, a
// server that promises more than it has would keep the road asking for the same block.
TEST_F(BlockRoad, EmptyCataloguesAndBlocksThatMoveNothingEndTheirRoad) {
    company();
    motivos.rows.clear();  // empty: the probe's row has no key
    dirs.rows.clear();
    cuentas.largest = 10;  // rows up to 3 only: the block after 3 moves nothing
    articulos.largest = 50;
    // With a count of 0 for a kind, the load must not even ask for a customer's last policy, as
    // checked below.
    politicas.clear();
    ASSERT_EQ(load().outcome, Outcome::Completed) << prompt.all();
    EXPECT_TRUE(calls("GetCMotivos").empty());
    EXPECT_TRUE(calls("GetDirsClientes").empty());
    // The probe says 10 and the rows end at 3: the first request brings three rows, the second,
    // after 3, brings none and ends the road without an error.
    EXPECT_EQ(calls("GetCCuentasBan"), (std::vector<std::string>{"A1,0", "A1,3"}));
    EXPECT_EQ(calls("GetCArticulos"), (std::vector<std::string>{"A1,0", "A1,3"}));
    EXPECT_TRUE(calls("BuscarUltPolDesArtCli").empty());
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_ARTICULOS"), 3);
}

// Loads with the filter A over local articles. Article 9 holds the key K2, which the server now
// gives to article 2. The load must free the key from its old owner, leaving NULL there, before
// article 2 can take it.
TEST_F(BlockRoad, StockDeclinedKeepsTheColumnsAndAMovedKeyDoesNotBlock) {
    company();
    local.execute(
        "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, CLAVE_ARTICULO_PRINCIPAL, "
        "NOMBRE_ALMACEN_1, EXISTENCIA_ALM_1) VALUES (9, 'Viejo', 'K2', 'Local', 3)");
    local.execute(
        "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, NOMBRE_ALMACEN_1) VALUES (1, 'x', "
        "'Local')");
    // The server answers 0 in place of stock rows, so the warehouse name already in article 1 must
    // stay instead of being cleared.
    sin_existencias = true;
    ASSERT_EQ(load("A").outcome, Outcome::Completed) << prompt.all();
    EXPECT_EQ(value("SELECT NOMBRE_ALMACEN_1 FROM KXRUTA_ARTICULOS WHERE ARTICULO_ID = 1"),
              "Local");
    EXPECT_EQ(value("SELECT CLAVE_ARTICULO_PRINCIPAL FROM KXRUTA_ARTICULOS WHERE ARTICULO_ID = 2"),
              "K2");
    EXPECT_EQ(value("SELECT COALESCE(CLAVE_ARTICULO_PRINCIPAL, 'NULL') FROM KXRUTA_ARTICULOS "
                    "WHERE ARTICULO_ID = 9"),
              "NULL");
    // Filter "A": no customers, no month row, no discount reset.
    EXPECT_TRUE(calls("GetCClientes").empty());
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_SINCRONIZACIONES_MES"), 0);
}

// Follows a failure inside a catalogue and the load after it. The promotional discount of 9 on
// article 1 serves as a probe: it tells whether the articles, where discounts are reset, were
// reached.
TEST_F(BlockRoad, AFailedBlockStopsAndTheNextLoadResumesAfterTheLastBlockWritten) {
    company();
    articulos.block = 1;
    local.execute(
        "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, DESCUENTO_PROMO) VALUES (1, 'x', 9)");
    // Customers fail in their second block, at the days overdue of customer 30.
    atraso[2]["TATRASO"] = "";
    ASSERT_EQ(load().outcome, Outcome::Stopped);
    // The summary says 4 customers because it counts the two of the failing block as well. The
    // table below holds 2, since the rows of block 2 were undone along with their facet.
    EXPECT_NE(prompt.messages.back().find("Clientes: 4\rOcurrió un error al actualizar el bloque 2 "
                                          "del catálogo de Clientes.\rError al sincronizar "
                                          "clientes: \rError al actualizar días de atraso de "
                                          "clientes.\r"),
              std::string::npos)
        << prompt.all();
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_CLIENTES"), 2);
    // Discounts stay: the load never reached the articles.
    EXPECT_EQ(value("SELECT DESCUENTO_PROMO FROM KXRUTA_ARTICULOS WHERE ARTICULO_ID = 1"),
              "9.000000");

    atraso[2]["TATRASO"] = "3";
    prompt.messages.clear();
    ASSERT_EQ(load().outcome, Outcome::Completed) << prompt.all();
    // The marker names the customers after 20, so the catalogues finished before them are not
    // asked for again and the first customer block is not repeated.
    EXPECT_TRUE(calls("GetCCiudades").empty());
    EXPECT_EQ(calls("GetCClientes"), (std::vector<std::string>{"A1,20", "A1,40"}));
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_CLIENTES"), 5);
    // Once the second load reaches article 1 the old discount goes to 0, because the server has no
    // promotion for it.
    EXPECT_EQ(value("SELECT DESCUENTO_PROMO FROM KXRUTA_ARTICULOS WHERE ARTICULO_ID = 1"),
              "0.000000");
}

// Starts from a marker inside the articles and then fails in the policies, so a single load shows
// what a resumed run may clear and what it must leave alone.
TEST_F(BlockRoad, AResumedLoadKeepsDiscountsAndEachCustomersPoliciesUntilItsOwnFirstBlock) {
    company();
    for (const char* sql :
         {"INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, DESCUENTO_PROMO) VALUES (1, 'a', 9)",
          "INSERT INTO KXRUTA_ARTICULOS (ARTICULO_ID, NOMBRE, DESCUENTO_PROMO) VALUES (7, 'b', 9)",
          "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (10, 'Cliente 10')",
          "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (30, 'Cliente 30')",
          "INSERT INTO KXRUTA_CLI_ARTS (CLIENTE_ID, ARTICULO_ID, DESCUENTO) VALUES (10, 99, 5)",
          "INSERT INTO KXRUTA_CLI_ARTS (CLIENTE_ID, ARTICULO_ID, DESCUENTO) VALUES (30, 98, 5)"}) {
        local.execute(sql);
    }
    // A load cut inside the articles, after article 1.
    ini::IniFile m;
    // ID 1 makes the first article request start after article 1. Article 7 is unknown to the
    // server and stands for a local row this load does not touch.
    m.set("A1", "CATALOGO", "ARTICULOS");
    m.set("A1", "ID", "1");
    m.set("A1", "NUM_REGISTRO", "0");
    m.set("A1", "CAMINO", "BLOQUES");
    m.save(markers());
    // The article policies fail at customer 30's second block.
    const FakeTransport::Answer served = wire.answers["GetDesctosClientes"];
    // Wraps the normal answer, held by copy because the map entry is being replaced. Customer 10
    // and customer 30's first block go through; the request after key 20 for customer 30 gets a
    // 500, so the failure comes when new rows have already been received.
    wire.answers["GetDesctosClientes"] = [served](const Request& r) {
        if (r.params.at(1) == "A" && r.params.at(3) == "30" && r.params.at(2) != "0") {
            return HttpReply{500, "caido"};
        }
        return served(r);
    };
    ASSERT_EQ(load().outcome, Outcome::Stopped) << prompt.all();
    // Article 7 is not rewritten by this load: its discount stays.
    EXPECT_EQ(value("SELECT DESCUENTO_PROMO FROM KXRUTA_ARTICULOS WHERE ARTICULO_ID = 7"),
              "9.000000");
    EXPECT_EQ(calls("GetCArticulos"), (std::vector<std::string>{"A1,1"}));
    // Nothing of the failed policy step stays: every customer keeps the policies it had.
    EXPECT_EQ(value("SELECT LIST(ARTICULO_ID) FROM KXRUTA_CLI_ARTS WHERE CLIENTE_ID = 10"), "99");
    EXPECT_EQ(value("SELECT LIST(ARTICULO_ID) FROM KXRUTA_CLI_ARTS WHERE CLIENTE_ID = 30"), "98");
    // The month is recorded at the end of a complete load, so a stopped one must leave no row.
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_SINCRONIZACIONES_MES"), 0);

    // The next load replaces each customer's policies and records the month.
    wire.answers["GetDesctosClientes"] = served;
    prompt.messages.clear();
    ASSERT_EQ(load().outcome, Outcome::Completed) << prompt.all();
    // The inner query fixes the order, as LIST alone promises none. Policy 98, which the server
    // does not have, is gone.
    EXPECT_EQ(value("SELECT LIST(ARTICULO_ID) FROM (SELECT ARTICULO_ID FROM KXRUTA_CLI_ARTS "
                    "WHERE CLIENTE_ID = 30 ORDER BY 1)"),
              "1,2,3");
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_CLI_ARTS"), 6);
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_SINCRONIZACIONES_MES"), 1);
}

// Compares the policy tables with the server after two loads. The first must also remove customer
// 77's policy, though no served customer leads to it; the second must follow removals and a
// changed discount.
TEST_F(BlockRoad, AFirstLoadLeavesExactlyTheServersPoliciesOfEveryKind) {
    company();
    politicas["G"][40] = {{{"CLIENTE_ID", "40"},
                           {"ID", "HOGAR"},
                           {"ID2", "5"},
                           {"DESCUENTO", "4.25"},
                           {"ES_EXCLUSIVO", "N"}}};
    // A policy of a customer the route does not have.
    local.execute(
        "INSERT INTO KXRUTA_CLI_LINEA (CLIENTE_ID, LINEA_ARTICULO, DESCUENTO) VALUES (77, 'X', 1)");
    ASSERT_EQ(load().outcome, Outcome::Completed) << prompt.all();
    expect_policies_as_served();

    // The office removes every line policy and customer 30's article policies, and changes one.
    politicas.erase("L");
    // Customer 30 is still in the route but now has no article policies, so the load must delete
    // the old ones although there is no block to replace them.
    politicas["A"].erase(30);
    politicas["A"][10][0]["DESCUENTO"] = "7.5";
    prompt.messages.clear();
    ASSERT_EQ(load().outcome, Outcome::Completed) << prompt.all();
    // A kind with no policies left is the edge case: the server counts 0 and there is nothing to
    // walk, but the table must still be emptied.
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_CLI_LINEA"), 0);
    expect_policies_as_served();
    EXPECT_EQ(value("SELECT DESCUENTO FROM KXRUTA_CLI_ARTS WHERE CLIENTE_ID = 10 AND "
                    "ARTICULO_ID = 1"),
              "7.500000");
}

// Resumes in the middle of one customer whose later policies are already stored. Adding them again
// without removing them first would double rows or break the unique key.
TEST_F(BlockRoad, AResumedCustomerWritesNoPolicyTwice) {
    // Both sizes are needed because the marker moves with them: after the first block it names key
    // 10 for blocks of one and key 20 for blocks of two.
    for (const std::size_t block : {std::size_t{1}, std::size_t{2}}) {
        SCOPED_TRACE(block);
        // company() appends to these two, so they are emptied before each round; the database
        // keeps the rows of the round before.
        politicas.clear();
        clientes.rows.clear();
        company();
        policy_block = block;
        // Customer 10 goes from three to five policies, keys 10 to 50, so that several blocks
        // remain after the marker.
        for (int j = 4; j <= 5; ++j) {
            politicas["A"][10].push_back({{"CLIENTE_ID", "10"},
                                          {"ID", std::to_string(j)},
                                          {"ID2", std::to_string(j * 10)},
                                          {"DESCUENTO", "1"},
                                          {"ES_EXCLUSIVO", "N"}});
        }
        ASSERT_EQ(load().outcome, Outcome::Completed) << prompt.all();
        // A run cut after the commit of customer 10's policies up to ID2 50, before the
        // marker of the block after its first one: the marker names that first block.
        write_marker("DSCTOS_CLIENTES_ARTS", static_cast<std::int64_t>(block) * 10, 10);
        prompt.messages.clear();
        ASSERT_EQ(load().outcome, Outcome::Completed) << prompt.all();
        // The first policy request must carry both halves of the marker, the policy key and the
        // customer, such as "A1,A,20,10" for blocks of two.
        EXPECT_EQ(calls("GetDesctosClientes").front(),
                  "A1,A," + std::to_string(block * 10) + ",10");
        EXPECT_EQ(local.count("SELECT COUNT(*) FROM (SELECT CLIENTE_ID, ARTICULO_ID FROM "
                              "KXRUTA_CLI_ARTS GROUP BY 1, 2 HAVING COUNT(*) > 1)"),
                  0);
        expect_policies_as_served();
    }
}

TEST_F(BlockRoad, APolicyKeyHoldsOneRowAndTheUpgradeDropsDuplicates) {
    // The database as it was before the step: no keys, version 38.
    const char* const keys[] = {"KXRUTA_CLI_ARTS_CLAVE", "KXRUTA_CLI_LINEA_CLAVE",
                                "KXRUTA_CLI_GRUPO_CLAVE"};
    // A database already at version 39 or later has the unique indexes, and the duplicates below
    // could not be inserted until they are dropped.
    if (client::schema_version(local.db()).value_or(0) >= 39) {
        for (const char* key : keys) {
            local.execute(std::string("DROP INDEX ") + key);
        }
    }
    // Takes out the newer versions and leaves 38 as the current one, so that the upgrade sees step
    // 39 as still to be applied.
    local.execute("DELETE FROM KXRUTA_VERSION WHERE VERSION >= 38");
    local.execute("INSERT INTO KXRUTA_VERSION (VERSION_ID, VERSION) VALUES (-1, 38)");
    for (const char* sql :
         {"INSERT INTO KXRUTA_CLI_ARTS (CLIENTE_ID, ARTICULO_ID, DESCUENTO) VALUES (10, 1, 5)",
          "INSERT INTO KXRUTA_CLI_ARTS (CLIENTE_ID, ARTICULO_ID, DESCUENTO) VALUES (10, 1, 5)",
          "INSERT INTO KXRUTA_CLI_ARTS (CLIENTE_ID, ARTICULO_ID, DESCUENTO) VALUES (10, 2, 5)",
          "INSERT INTO KXRUTA_CLI_LINEA (CLIENTE_ID, LINEA_ARTICULO) VALUES (10, 'L')",
          "INSERT INTO KXRUTA_CLI_LINEA (CLIENTE_ID, LINEA_ARTICULO) VALUES (10, 'L')",
          "INSERT INTO KXRUTA_CLI_GRUPO (CLIENTE_ID, GRUPO_LINEA) VALUES (10, 'G')",
          "INSERT INTO KXRUTA_CLI_GRUPO (CLIENTE_ID, GRUPO_LINEA) VALUES (10, 'G')"}) {
        local.execute(sql);
    }
    std::string_view paso;
    for (const client::SqlScript& script : client::sql_scripts()) {
        if (script.name == "paso_39.sql") {
            paso = script.text;
        }
    }
    // Stops here if no script has that name; an empty step would otherwise make the later counts
    // fail for an unclear reason.
    ASSERT_FALSE(paso.empty());
    const client::UpgradeStep step{39, paso};
    // Runs this step alone, so the result does not depend on the steps around it.
    ASSERT_TRUE(client::ActualizaMetadatos(local.db(), std::span(&step, 1)).ok);
    // Of the three rows, two were the same customer and article; one of that pair stays next to
    // article 2.
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_CLI_ARTS"), 2);
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_CLI_LINEA"), 1);
    EXPECT_EQ(local.count("SELECT COUNT(*) FROM KXRUTA_CLI_GRUPO"), 1);
    for (const char* sql :
         {"INSERT INTO KXRUTA_CLI_ARTS (CLIENTE_ID, ARTICULO_ID) VALUES (10, 2)",
          "INSERT INTO KXRUTA_CLI_LINEA (CLIENTE_ID, LINEA_ARTICULO) VALUES (10, 'L')",
          "INSERT INTO KXRUTA_CLI_GRUPO (CLIENTE_ID, GRUPO_LINEA) VALUES (10, 'G')"}) {
        // Each insert repeats a key that outlived the upgrade, so a throw shows that the new index
        // is in force on that table.
        EXPECT_ANY_THROW(local.execute(sql)) << sql;
    }
}

// Breaks the step of policies by article at three points, a bad row, a failed block and a failed
// count, and requires for each a single prompt that holds the step's label, its sentence and the
// cause.
TEST_F(BlockRoad, AFailedPolicyStepShowsOneMessageWithTheWholeFailure) {
    // The arrangement is a function because it has to run after company() has built the policies
    // it spoils.
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string tail;  // from the step's summary label on
    };
    const std::string label = "Descuentos por cliente - artículo: 0\r";
    const std::string sentence =
        "Ocurrió un error al sincronizar descuentos por cliente - artículo.\r";
    const std::vector<Case> cases = {
        {"fila", [this] { politicas["A"][10][0]["ID"] = "uno"; },
         label + sentence +
             "Error al sincronizar clientes: \rError al actualizar descuentos de clientes por "
             "artículo.\r Could not convert variant of type (OleStr) into type (Boolean)\r"},
        {"bloque",
         [this] {
             // Kind B must still be answered, because the customers' road uses it earlier; failing
             // it would stop the load before the policy step.
             const FakeTransport::Answer served = wire.answers["GetDesctosClientes"];
             wire.answers["GetDesctosClientes"] = [served](const Request& r) {
                 return r.params.at(1) == "B" ? served(r) : HttpReply{500, "caido"};
             };
         },
         label + sentence +
             "Políticas de descuento por cliente - artículo: 10, política: 0\rOcurrió un error "
             "al solicitar descuentos de clientes por articulos.\rError: Error en respuesta "
             "post: 500 : http://servidor/quorv/velmor/Metodo/GetDesctosClientes"},
        {"cuenta",
         [this] {
             wire.answers["ExistenDsctoCliArt"] = [](const Request&) {
                 return HttpReply{500, "caido"};
             };
         },
         label + sentence +
             "Error en políticas de descuento por cliente - artículo: Error en respuesta post: "
             "500 : http://servidor/quorv/velmor/Metodo/ExistenDsctoCliArt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two of the cases replace answers of the server. The copy is put back at the end of the
        // round so that a failure does not leak into the next case.
        const auto answers = wire.answers;
        politicas.clear();
        clientes.rows.clear();
        company();
        c.arrange();
        ::unlink(markers().c_str());
        // The marker of the case before was removed just above, so this load starts from the
        // beginning instead of resuming at the failed step.
        prompt.messages.clear();
        ASSERT_EQ(load().outcome, Outcome::Stopped);
        ASSERT_EQ(prompt.messages.size(), 1u) << prompt.all();
        // The match runs to the end of the message, so any text added after the cause fails the
        // test. The leading \r makes sure that the label starts a line of its own.
        EXPECT_TRUE(prompt.messages[0].ends_with("\r" + c.tail)) << prompt.messages[0];
        wire.answers = answers;
    }
}

// Shows that a block's rows are committed before its marker is saved. If saving the marker fails,
// the next load asks for that block again, and writing it a second time must not duplicate rows.
TEST_F(BlockRoad, ABlockCommittedWhoseMarkerIsLostIsWrittenAgainOnTheNextLoad) {
    company();
    // Three cities in blocks of one give block numbers equal to the city ids.
    ciudades.block = 1;
    for (int i = 2; i <= 3; ++i) {
        ciudades.rows.push_back({{"CIUDAD_ID", std::to_string(i)},
                                 {"ESTADO_ID", "2"},
                                 {"PAIS_ID", "3"},
                                 {"CIUDAD", "C" + std::to_string(i)}});
    }
    // Cities whose second block loses the markers file between its rows and its marker.
    BlockMember cities = ciudades_member();
    std::string kept;
    // Lets the real writer store block 2, then puts a directory where the markers file was, so
    // that saving the marker fails. The old marker is read first, and `kept` no longer being empty
    // keeps this from happening again in the second run. The original writer is copied into the
    // lambda before its own field is replaced.
    cities.write = [inner = cities.write, &kept, this](BlockContext& b) {
        inner(b);
        if (b.number == 2 && kept.empty()) {
            kept = ini::IniFile::load(markers()).read("A1", "ID");
            fs::remove(markers());
            fs::create_directory(markers());
        }
    };
    // A load with the cities as its one step, used twice. It builds the driver itself because
    // load() would add the normal roads in place of the altered one.
    auto run = [&] {
        write_settings(ini(), "http://servidor/", {{"NuevoCliente", "S"}});
        client::ProgramValues values;
        values.settings = client::load_settings(ini()).value();
        values.NoSerie = "DEMO-0001";
        values.FechaOperacion = text::now_local();
        SyncDriver driver(wire, local.db(), values, ini(), markers(), prompt, progress, hooks);
        // The step refers to `cities` without copying it, which is sound because the driver ends
        // with this call and `cities` lives until the test does.
        driver.add_block_step({"CIUDADES", "Ciudades: ", cities.largest_sentence, "Sin marca.",
                               nullptr,
                               [&cities](StepContext& cx) { return walk_block_road(cx, cities); }});
        wire.requests.clear();
        prompt.messages.clear();
        return driver.SincronizarTodo(Period::CargaInicial, "T");
    };
    ASSERT_EQ(run().outcome, Outcome::Stopped);
    ASSERT_EQ(prompt.messages.size(), 1u);
    const std::string stopped =
        "Ciudades: 2\rOcurrió un error al sincronizar el bloque 2 del catálogo de "
        "ciudades.\rError al registrar último registro sincronizado.\rError al registrar "
        "último dato sincronizado.";
    EXPECT_NE(prompt.messages[0].find(stopped), std::string::npos) << prompt.all();
    EXPECT_TRUE(prompt.messages[0].ends_with(": Is a directory")) << prompt.all();
    // The block went in before its marker: its rows stay, the marker still names block 1.
    EXPECT_EQ(kept, "1");
    EXPECT_EQ(value("SELECT LIST(CIUDAD_ID) FROM (SELECT CIUDAD_ID FROM KXRUTA_CIUDADES ORDER "
                    "BY 1)"),
              "1,2");

    // The directory must go before a file of that name can be saved. The marker then put back is
    // the one a cut run would have left, naming city 1.
    fs::remove(markers());
    write_marker("CIUDADES", 1);
    ASSERT_EQ(run().outcome, Outcome::Completed) << prompt.all();
    // City 2 is asked for again although it is already stored; the list below has it once.
    EXPECT_EQ(calls("GetCCiudades"), (std::vector<std::string>{"A1,1", "A1,2"}));
    EXPECT_EQ(value("SELECT LIST(CIUDAD_ID) FROM (SELECT CIUDAD_ID FROM KXRUTA_CIUDADES ORDER "
                    "BY 1)"),
              "1,2,3");
}

// A load from the start clears these small tables before filling them. A resumed one must not,
// because the server sends just the rows after the marker and the first block would be lost.
TEST_F(BlockRoad, AResumedSmallCatalogueKeepsTheRowsOfTheCutLoad) {
    struct Case {
        std::string code, table, key;
        Catalogue* catalogue;
        std::string columns;  // written besides the key
    };
    company();
    // Adds keys 11 to 13 to payment form 5 and warehouse 8, which makes four rows in each; the
    // bank accounts keep their three.
    for (int i = 1; i <= 3; ++i) {
        formas.rows.push_back({{"FORMA_COBRO_CC_ID", std::to_string(10 + i)},
                               {"NOMBRE", "F" + std::to_string(i)},
                               {"MONEDA_ID", "1"}});
        almacenes.rows.push_back({{"ALMACEN_ID", std::to_string(10 + i)},
                                  {"NOMBRE", "A" + std::to_string(i)},
                                  {"CIUDAD_ID", "0"}});
    }
    const std::vector<Case> cases = {
        {"FORMAS_COBRO", "KXRUTA_FORMAS_COBRO", "FORMA_COBRO_ID", &formas, "NOMBRE"},
        {"CUENTAS_BANCARIAS", "KXRUTA_CUENTAS_BANCARIAS", "CUENTA_BAN_ID", &cuentas, "NOMBRE"},
        {"ALMACENES", "KXRUTA_ALMACENES", "ALMACEN_ID", &almacenes, "NOMBRE, NOMBRE_ABREV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        c.catalogue->block = 1;
        // The cut load wrote the first block, its marker names it.
        const Row& first = c.catalogue->rows.front();
        const std::string id = first.at(c.catalogue->key);
        // Leaves the table as a cut load would: just the first row, followed by a marker that
        // names it.
        local.execute("DELETE FROM " + c.table);
        const std::string name = "'" + first.at("NOMBRE") + "'";
        // The warehouse table also needs its short name, so the same text is written to both
        // columns in that case.
        local.execute("INSERT INTO " + c.table + " (" + c.key + ", " + c.columns + ") VALUES (" +
                      id + ", " + name + (c.code == "ALMACENES" ? ", " + name : "") + ")");
        write_marker(c.code, std::stoll(id));
        prompt.messages.clear();
        ASSERT_EQ(load().outcome, Outcome::Completed) << prompt.all();
        // With four payment forms, a table wiped on resuming would end with 3 rows instead of 4.
        // The name check that follows confirms that the row of the cut load is the one that
        // stayed.
        EXPECT_EQ(local.count("SELECT COUNT(*) FROM " + c.table),
                  static_cast<std::int64_t>(c.catalogue->rows.size()));
        EXPECT_EQ(value("SELECT NOMBRE FROM " + c.table + " WHERE " + c.key + " = " + id),
                  first.at("NOMBRE"));
        // Back to one block, so that the next case pages just its own catalogue.
        c.catalogue->block = 500;
    }
}

}  // namespace
}  // namespace velmor::sync

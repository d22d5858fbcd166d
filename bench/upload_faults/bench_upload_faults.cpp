// Upload faults: the real server (API_VelmorRuta, a child process on a temporary folder) is
// killed at random moments while agents upload orders and collections; a client that uploads,
// verifies and re-sends what is not verified must leave every document in the company database
// exactly once. Then the orders stored per second, 10 lines each, at 1 and 16 agents. Both runs
// are made on an embedded company database and on one of the loopback Firebird server
// (VELMOR_FB_SERVER, VELMOR_FB_PASSWORD, VELMOR_FB_DIR, or the --fb-* options).
//
// Usage: bench_upload_faults [--kills N] [--documents N] [--embedded | --remote]
//                            [--fb-server host --fb-password p --fb-dir dir] [--server path]
//   --kills      the fault run lasts until the server was killed N times (50)
//   --documents  and at least N documents were uploaded (0)

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/cipher/cipher.h"
#include "platform/db/db.h"
#include "platform/text/codepage.h"
#include "platform/text/dates.h"
#include "sql/demo_data.h"
#include "testing/company_database.h"
#include "testing/conexion_ini.h"
#include "testing/environment.h"
#include "testing/rest_client.h"
#include "testing/server.h"
#include "testing/temp_database.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace velmor;
using Clock = std::chrono::steady_clock;

namespace {

std::string base64(std::string_view bytes) {
    std::string b = cipher::CodificaBase64(bytes);
    std::erase(b, '\r');
    std::erase(b, '\n');
    return b;
}

struct Catalogue {
    std::vector<std::string> agents;
    std::vector<std::int32_t> customers;
    std::vector<std::int32_t> articles;
    std::int32_t moneda = 0;
    std::int32_t forma = 0;
};

std::int32_t first_int(db::Attachment& a, std::string_view sql) {
    db::Transaction tr(a);
    db::Statement q(tr, sql);
    q.open();
    return q.fetch() ? q.get_int32(0).value_or(0) : 0;
}

Catalogue read_catalogue(db::Attachment& a) {
    Catalogue c;
    db::Transaction tr(a);
    db::Statement q(tr, "SELECT CLAVE FROM KXRUTA_AGENTES ORDER BY AGENTE_ID");
    q.open();
    while (q.fetch()) {
        c.agents.push_back(q.get_text(0).value());
    }
    c.customers =
        testkit::int_column(a,
                            "SELECT CLIENTE_ID FROM CLIENTES WHERE VENDEDOR_ID IS NOT NULL "
                            "ORDER BY CLIENTE_ID");
    c.articles =
        testkit::int_column(a,
                            "SELECT FIRST 10 ARTICULO_ID FROM ARTICULOS WHERE ES_JUEGO = 'N' "
                            "ORDER BY ARTICULO_ID");
    c.moneda = first_int(a, "SELECT FIRST 1 MONEDA_ID FROM MONEDAS ORDER BY 1");
    c.forma = first_int(a, "SELECT FIRST 1 FORMA_COBRO_CC_ID FROM FORMAS_COBRO_CC ORDER BY 1");
    return c;
}

std::string today() {
    return text::format_ddmmyyyy(text::now_local().date);
}

std::string order_document(const Catalogue& c, const std::vector<std::string>& folios,
                           std::size_t seed) {
    std::string x = "<Pedidos>";
    for (const std::string& folio : folios) {
        x += "<Pedido><Enc><PedidoId>1</PedidoId><Fecha>" + today() + "</Fecha><Folio>" + folio +
             "</Folio><ClienteId>" + std::to_string(c.customers[seed % c.customers.size()]) +
             "</ClienteId><OrdenCompra></OrdenCompra><FechaEntrega></FechaEntrega><MonedaId>" +
             std::to_string(c.moneda) +
             "</MonedaId><Descripcion>Banco de fallas</Descripcion><ImporteNeto>0</ImporteNeto>"
             "<TotalImpuestos>0</TotalImpuestos><SustituirImpuesto>N</SustituirImpuesto>"
             "<AlmacenId>0</AlmacenId><DirConsigId>0</DirConsigId></Enc><Detalles>";
        for (std::size_t i = 0; i < 10; ++i) {
            x += "<Det posicion=\"" + std::to_string(i + 1) + "\"><ArticuloId>" +
                 std::to_string(c.articles[i % c.articles.size()]) +
                 "</ArticuloId><PrecioUnitario>" + std::to_string(10 + i) +
                 ".25</PrecioUnitario><PctjeDsctoPromo>0</PctjeDsctoPromo><PctjeDsctoVol>0"
                 "</PctjeDsctoVol><PctjeDsctoCli>0</PctjeDsctoCli><PctjeDscto>5</PctjeDscto>"
                 "<Notas></Notas><Unidades>" +
                 std::to_string(1 + i % 3) + "</Unidades><SubDetalles></SubDetalles></Det>";
        }
        x += "</Detalles></Pedido>";
    }
    return x + "</Pedidos>";
}

std::string collection_document(const Catalogue& c, const std::vector<std::string>& folios,
                                std::size_t seed) {
    std::string x = "<Cobros>";
    for (const std::string& folio : folios) {
        x += "<Cobro><cobro_id>1</cobro_id><fecha>" + today() +
             "</fecha><aplicacion></aplicacion><folio>" + folio + "</folio><cliente_id>" +
             std::to_string(c.customers[seed % c.customers.size()]) +
             "</cliente_id><importe>125.500000</importe><forma_cobro_id>" +
             std::to_string(c.forma) +
             "</forma_cobro_id><descripcion></descripcion><anticipo>0</anticipo>"
             "<folio_factura></folio_factura><referencia></referencia><banco></banco>"
             "<no_cheque></no_cheque></Cobro>";
    }
    return x + "</Cobros>";
}

// Upload replies received by all agents since the start.
std::atomic<long> g_replies{0};

// One agent's client: posts as the client does and tells whether a reply came.
class Client {
  public:
    // A short read time-out: a reply cut off by a kill must not hold the agent for long.
    explicit Client(int port) : rest_(port, std::chrono::seconds(2), std::chrono::seconds(1)) {}
    std::optional<std::string> call(const std::string& method,
                                    const std::vector<std::string>& params) {
        auto r = rest_.post(method, params);
        if (!r || r->status != 200) {
            return std::nullopt;
        }
        if (method.starts_with("Inserta")) {
            ++g_replies;
        }
        return std::move(r->body);
    }

  private:
    testkit::RestClient rest_;
};

bool verified(const std::optional<std::string>& reply) {
    return reply && reply->find("<Mensaje2>S</Mensaje2>") != std::string::npos;
}

// Upload, verify each item, re-send the items not verified, until every item is verified.
int upload_until_verified(Client& client, const Catalogue& c, const std::string& agent, bool orders,
                          std::vector<std::string> folios, std::size_t seed) {
    int attempts = 0;
    while (!folios.empty()) {
        ++attempts;
        const std::string doc =
            orders ? order_document(c, folios, seed) : collection_document(c, folios, seed);
        client.call(orders ? "InsertaPedidos" : "InsertaCobros",
                    {base64(text::utf8_to_cp1252(doc)), agent});
        std::vector<std::string> left;
        for (const std::string& f : folios) {
            if (!verified(client.call(orders ? "VerificaPedido" : "VerificarCR", {f, agent}))) {
                left.push_back(f);
            }
        }
        folios = std::move(left);
        if (!folios.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return attempts;
}

std::string folio(char kind, std::size_t agent, std::size_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%02zu%06zu", kind, agent, n);
    return buf;
}

std::int64_t count(db::Attachment& a, std::string_view sql) {
    return first_int(a, sql);
}

// Where the company database lives and how the server reaches it.
struct Mode {
    std::string name;      // "embedded" or the server's host
    std::string database;  // as the bench attaches it
    db::AttachOptions attach{};
    testkit::ConexionIni ini{};
    bool remote = false;
};

struct RunOptions {
    int kills = 50;
    std::size_t documents = 0;
    std::string exe;
};

// The fault run and the throughput on one company database; true when no document was lost or
// stored twice.
bool run(const Mode& mode, const RunOptions& options, const fs::path& folder) {
    std::printf("== %s\n", mode.name.c_str());
    std::fflush(stdout);
    g_replies = 0;
    testkit::write_conexion_ini(folder, mode.ini);
    db::Attachment db = testkit::create_company(
        mode.database, erp::DemoSize{}.set_articles(40).set_customers(40).set_agents(16),
        mode.attach);
    // The demo's own credits use low "Z" folios; the route's temporary folios start above them.
    db.execute_immediate("ALTER SEQUENCE FOLIOS_TEMP RESTART WITH 500000");
    const Catalogue cat = read_catalogue(db);
    // While servers are killed, the bench keeps no attachment of its own: a process killed
    // inside the shared engine's lock table can leave it locked for every other process that
    // shares it, and then the restarted server could never attach.
    db.detach();

    testkit::ServerProcess server(folder, {.exe = options.exe});
    const int port = server.port();

    // Faults: 4 agents upload documents of 2 orders or 2 collections while a killer strikes,
    // until it has struck often enough and enough documents were taken.
    constexpr std::size_t kFaultAgents = 4;
    const auto enough = [&](std::size_t taken) {
        return server.kills() >= options.kills && taken >= options.documents;
    };
    std::atomic<bool> done{false};
    std::atomic<std::size_t> next{0};
    std::atomic<int> attempts{0};
    std::thread killer([&] {
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> wait(20, 250);
        while (!done && server.kills() < options.kills) {
            // Strike again only after the new server has stored an upload, so every restart is
            // followed by progress.
            const long seen = g_replies.load();
            while (!done && g_replies.load() == seen) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(wait(rng)));
            if (done) {
                break;
            }
            server.kill();
            server.start();
        }
    });
    const auto fault_start = Clock::now();
    {
        std::vector<std::jthread> agents;
        for (std::size_t a = 0; a < kFaultAgents; ++a) {
            agents.emplace_back([&, a] {
                Client client(port);
                while (!enough(next.load())) {
                    const std::size_t d = next++;
                    const bool orders = d % 2 == 0;
                    const std::vector<std::string> folios = {
                        folio(orders ? 'K' : 'Q', a, 2 * d),
                        folio(orders ? 'K' : 'Q', a, 2 * d + 1)};
                    attempts +=
                        upload_until_verified(client, cat, cat.agents[a], orders, folios, d);
                }
            });
        }
    }
    done = true;
    killer.join();
    const double fault_seconds = std::chrono::duration<double>(Clock::now() - fault_start).count();
    db = db::Attachment::attach(mode.database, mode.attach);

    const std::size_t documents = next.load();
    const std::int64_t orders =
        count(db, "SELECT COUNT(*) FROM DOCTOS_VE WHERE FOLIO STARTING 'K'");
    const std::int64_t distinct_orders =
        count(db, "SELECT COUNT(DISTINCT FOLIO) FROM DOCTOS_VE WHERE FOLIO STARTING 'K'");
    const std::int64_t bad_orders = count(
        db,
        "SELECT COUNT(*) FROM DOCTOS_VE V WHERE V.FOLIO STARTING 'K' AND (V.APLICADO <> 'S' "
        "OR (SELECT COUNT(*) FROM DOCTOS_VE_DET D WHERE D.DOCTO_VE_ID = V.DOCTO_VE_ID) <> 10)");
    const std::int64_t collections =
        count(db, "SELECT COUNT(*) FROM KXRUTA_CC WHERE FOLIO STARTING 'Q'");
    const std::int64_t distinct_collections =
        count(db, "SELECT COUNT(DISTINCT FOLIO) FROM KXRUTA_CC WHERE FOLIO STARTING 'Q'");
    const std::int64_t credits =
        count(db,
              "SELECT COUNT(*) FROM DOCTOS_CC D JOIN KXRUTA_CC K ON K.FOLIO_DTX = D.FOLIO AND "
              "K.CONCEPTO_CC_ID = D.CONCEPTO_CC_ID WHERE K.FOLIO STARTING 'Q'");
    // 2 items per document, orders and collections in turn.
    const auto expected_orders = static_cast<std::int64_t>(2 * ((documents + 1) / 2));
    const auto expected_collections = static_cast<std::int64_t>(2 * (documents / 2));
    std::printf(
        "fault run: %zu documents (%lld orders, %lld collections expected), %d kills, "
        "%d upload attempts, %.1f s\n",
        documents, static_cast<long long>(expected_orders),
        static_cast<long long>(expected_collections), server.kills(), attempts.load(),
        fault_seconds);
    std::printf(
        "  orders stored %lld (distinct folios %lld, incomplete %lld); collections "
        "stored %lld (distinct %lld, credits %lld)\n",
        static_cast<long long>(orders), static_cast<long long>(distinct_orders),
        static_cast<long long>(bad_orders), static_cast<long long>(collections),
        static_cast<long long>(distinct_collections), static_cast<long long>(credits));
    const bool ok = orders == expected_orders && distinct_orders == expected_orders &&
                    bad_orders == 0 && collections == expected_collections &&
                    distinct_collections == expected_collections && credits == expected_collections;
    std::printf("  %s\n", ok ? "OK: no document missing, none twice"
                             : "FAILED: documents missing or stored twice");
    std::fflush(stdout);

    // Throughput: one order of 10 lines per request, no faults.
    for (const std::size_t agents_n : {std::size_t{1}, std::size_t{16}}) {
        constexpr std::size_t kPerAgent = 40;
        const auto start = Clock::now();
        {
            std::vector<std::jthread> agents;
            for (std::size_t a = 0; a < agents_n; ++a) {
                agents.emplace_back([&, a] {
                    Client client(port);
                    for (std::size_t n = 0; n < kPerAgent; ++n) {
                        const std::string f = folio(agents_n == 1 ? 'S' : 'M', a, n);
                        const auto r =
                            client.call("InsertaPedidos",
                                        {base64(text::utf8_to_cp1252(order_document(cat, {f}, n))),
                                         cat.agents[a]});
                        if (!r || *r != "1") {
                            std::fprintf(stderr, "upload failed: %s\n", r ? r->c_str() : "-");
                        }
                    }
                });
            }
        }
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("throughput: %zu agent(s), %zu orders of 10 lines in %.2f s: %.1f orders/s\n",
                    agents_n, agents_n * kPerAgent, s,
                    static_cast<double>(agents_n * kPerAgent) / s);
        std::fflush(stdout);
    }
    server.kill();
    if (mode.remote) {
        db.drop();
    } else {
        db.detach();
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    RunOptions options{.exe = testkit::server_exe().string()};
    bool embedded = true, remote = true;
    std::optional<testkit::FirebirdServer> fb = testkit::firebird_server();
    testkit::FirebirdServer named;
    for (int i = 1; i < argc; ++i) {
        const std::string_view opt = argv[i];
        const bool has_value = i + 1 < argc;
        if (opt == "--embedded") {
            remote = false;
        } else if (opt == "--remote") {
            embedded = false;
        } else if (opt == "--kills" && has_value) {
            options.kills = std::stoi(argv[++i]);
        } else if (opt == "--documents" && has_value) {
            options.documents = std::stoul(argv[++i]);
        } else if (opt == "--server" && has_value) {
            options.exe = argv[++i];
        } else if (opt == "--fb-server" && has_value) {
            named.host = argv[++i];
        } else if (opt == "--fb-password" && has_value) {
            named.password = argv[++i];
        } else if (opt == "--fb-dir" && has_value) {
            named.dir = argv[++i];
        } else {
            std::fprintf(stderr, "unknown option or missing value: %s\n", argv[i]);
            return 2;
        }
    }
    if (!named.host.empty()) {
        fb = named;
    }

    bool ok = true;
    if (embedded) {
        const testkit::TempDir tmp("upload-faults");
        const fs::path database = tmp / "EMPRESA.FDB";
        ok = run({.name = "embedded",
                  .database = database.string(),
                  .ini = testkit::conexion_for(database)},
                 options, tmp.path()) &&
             ok;
    }
    if (remote && !fb) {
        std::printf("== Firebird server: skipped (VELMOR_FB_SERVER not set)\n");
    } else if (remote) {
        const testkit::TempDir tmp("upload-faults");
        const std::string file = testkit::unique_database_name("upload-faults");
        ok = run({.name = "Firebird server " + fb->host,
                  .database = fb->remote(file),
                  .attach = db::AttachOptions().set_user(fb->user).set_password(fb->password),
                  .ini = {.lr = "R",
                          .servidor = fb->host,
                          .datos = fb->dir.string() + "/",
                          .empresa = file,
                          .usuario = fb->user,
                          .password = fb->password},
                  .remote = true},
                 options, tmp.path()) &&
             ok;
    }
    return ok ? 0 : 1;
}

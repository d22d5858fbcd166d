// Upload faults: the real server (API_VelmorRuta, child processes on temporary folders, all on
// one company database) is killed at random moments while agents upload orders and
// collections; a client that uploads, verifies and re-sends what is not verified, moving to the
// next server process when one does not answer, must leave every document in the company
// database exactly once. Every third document is also sent to a second process at once, as a
// proxy that retries a slow request elsewhere would. Then the orders stored per second, 10
// lines each, with 16 agents spread over the processes. The embedded company database is served
// by one process; the one of the loopback Firebird server (VELMOR_FB_SERVER,
// VELMOR_FB_PASSWORD, VELMOR_FB_DIR, or the --fb-* options) by 1, 2 and 4.
//
// Usage: bench_upload_faults [--kills N] [--documents N] [--processes 1,2,4]
//                            [--embedded | --remote]
//                            [--fb-server host --fb-password p --fb-dir dir] [--server path]
//   --kills      each fault run lasts until the servers were killed N times in all (50)
//   --documents  and at least N documents were uploaded (0)
//   --processes  the numbers of server processes on the Firebird server (1,2,4)

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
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

// Upload replies received by all agents since the start of a run.
std::atomic<long> g_replies{0};

// The server processes of one run, all on the one company database, each in a folder of its own.
class Servers {
  public:
    Servers(std::size_t n, const testkit::ConexionIni& ini, const std::string& exe) {
        for (std::size_t i = 0; i < n; ++i) {
            processes_.push_back(std::make_unique<testkit::ServerProcess>(
                ini, testkit::ServerProcessOptions{.exe = exe}));
        }
    }
    std::size_t size() const { return processes_.size(); }
    testkit::ServerProcess& operator[](std::size_t i) { return *processes_[i]; }
    std::vector<int> ports() const {
        std::vector<int> p;
        for (const auto& s : processes_) {
            p.push_back(s->port());
        }
        return p;
    }
    int kills() const {
        int k = 0;
        for (const auto& s : processes_) {
            k += s->kills();
        }
        return k;
    }
    void kill_all() {
        for (auto& s : processes_) {
            s->kill();
        }
    }

  private:
    std::vector<std::unique_ptr<testkit::ServerProcess>> processes_;
};

// In the fault run a short read time-out: a reply cut off by a kill must not hold the agent for
// long.
constexpr std::chrono::seconds kFaultReadTimeout{2};

std::unique_ptr<testkit::RestClient> rest_client(int port,
                                                 std::chrono::seconds read = kFaultReadTimeout) {
    return std::make_unique<testkit::RestClient>(port, read, std::chrono::seconds(1));
}

// One agent's client: posts as the client does to one of the processes, as a load balancer
// would hand it on, and moves to the next process when one gives no reply.
class Client {
  public:
    Client(const std::vector<int>& ports, std::size_t home,
           std::chrono::seconds read = kFaultReadTimeout)
        : current_(home % ports.size()) {
        for (const int port : ports) {
            rest_.push_back(rest_client(port, read));
            ports_.push_back(port);
        }
    }
    std::optional<std::string> call(const std::string& method,
                                    const std::vector<std::string>& params) {
        auto r = rest_[current_]->post(method, params);
        if (!r || r->status != 200) {
            if (rest_.size() > 1) {
                current_ = (current_ + 1) % rest_.size();
                ++moves_;
            }
            return std::nullopt;
        }
        if (method.starts_with("Inserta")) {
            ++g_replies;
        }
        return std::move(r->body);
    }
    // A process other than the current one; the current one when there is no other.
    int other_port() const { return ports_[(current_ + 1) % ports_.size()]; }
    bool several() const { return ports_.size() > 1; }
    int moves() const { return moves_; }

  private:
    std::vector<std::unique_ptr<testkit::RestClient>> rest_;
    std::vector<int> ports_;
    std::size_t current_ = 0;
    int moves_ = 0;
};

bool verified(const std::optional<std::string>& reply) {
    return reply && reply->find("<Mensaje2>S</Mensaje2>") != std::string::npos;
}

// Upload, verify each item, re-send the items not verified, until every item is verified. With
// twin set, each upload goes to a second process at the same moment.
int upload_until_verified(Client& client, const Catalogue& c, const std::string& agent, bool orders,
                          std::vector<std::string> folios, std::size_t seed, bool twin,
                          std::atomic<int>& twins) {
    const std::string method = orders ? "InsertaPedidos" : "InsertaCobros";
    int attempts = 0;
    while (!folios.empty()) {
        ++attempts;
        const std::string doc =
            orders ? order_document(c, folios, seed) : collection_document(c, folios, seed);
        const std::vector<std::string> params = {base64(text::utf8_to_cp1252(doc)), agent};
        {
            std::jthread second;
            if (twin && client.several()) {
                ++twins;
                second = std::jthread([&, port = client.other_port()] {
                    if (const auto r = rest_client(port)->post(method, params);
                        r && r->status == 200) {
                        ++g_replies;
                    }
                });
            }
            client.call(method, params);
        }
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

// Documents of the expected folios missing from the database, and those stored more than once
// (a stored folio that was never sent counts as stored twice).
struct Tally {
    std::int64_t missing = 0;
    std::int64_t twice = 0;
};

// sql: "SELECT FOLIO, COUNT(*) ... GROUP BY FOLIO" over the rows of one kind.
Tally tally(db::Attachment& a, std::string_view sql, const std::set<std::string>& expected) {
    std::map<std::string, std::int64_t> stored;
    {
        db::Transaction tr(a);
        db::Statement q(tr, sql);
        q.open();
        while (q.fetch()) {
            stored[q.get_text(0).value_or("")] = q.get_int32(1).value_or(0);
        }
    }
    Tally t;
    for (const std::string& f : expected) {
        if (!stored.contains(f)) {
            ++t.missing;
        }
    }
    for (const auto& [f, n] : stored) {
        t.twice += expected.contains(f) ? n - 1 : n;
    }
    return t;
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

struct RunResult {
    std::size_t processes = 0;
    bool exact = false;
    double orders_per_second = 0;
};

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f", one, five, fifteen);
    return buf;
}

// The fault run and the throughput on one company database served by n processes.
RunResult run(const Mode& mode, const RunOptions& options, std::size_t n) {
    std::printf("== %s, %zu server process%s (load average %s, %u processors)\n", mode.name.c_str(),
                n, n == 1 ? "" : "es", load_average().c_str(), std::thread::hardware_concurrency());
    std::fflush(stdout);
    g_replies = 0;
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

    Servers servers(n, mode.ini, options.exe);
    const std::vector<int> ports = servers.ports();

    // Faults: 8 agents, spread over the processes, upload documents of 2 orders or 2
    // collections while a killer strikes one process after another, until it has struck often
    // enough and enough documents were taken.
    constexpr std::size_t kFaultAgents = 8;
    const auto enough = [&](std::size_t taken) {
        return servers.kills() >= options.kills && taken >= options.documents;
    };
    std::atomic<bool> done{false};
    std::atomic<std::size_t> next{0};
    std::atomic<int> attempts{0}, moves{0}, twins{0};
    std::mutex sent_mutex;
    std::set<std::string> sent_orders, sent_collections;
    std::thread killer([&] {
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> wait(20, 250);
        std::uniform_int_distribution<std::size_t> which(0, n - 1);
        std::uniform_int_distribution<int> down(20, 200);
        while (!done && servers.kills() < options.kills) {
            // Strike again only after the servers have stored an upload, so every restart is
            // followed by progress.
            const long seen = g_replies.load();
            while (!done && g_replies.load() == seen) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(wait(rng)));
            if (done) {
                break;
            }
            testkit::ServerProcess& victim = servers[which(rng)];
            victim.kill();
            // Down for a moment: its agents go on with another process meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(down(rng)));
            victim.start();
        }
    });
    const auto fault_start = Clock::now();
    {
        std::vector<std::jthread> agents;
        for (std::size_t a = 0; a < kFaultAgents; ++a) {
            agents.emplace_back([&, a] {
                Client client(ports, a);
                while (!enough(next.load())) {
                    const std::size_t d = next++;
                    const bool orders = d % 2 == 0;
                    const std::vector<std::string> folios = {
                        folio(orders ? 'K' : 'Q', a, 2 * d),
                        folio(orders ? 'K' : 'Q', a, 2 * d + 1)};
                    {
                        std::lock_guard lock(sent_mutex);
                        (orders ? sent_orders : sent_collections)
                            .insert(folios.begin(), folios.end());
                    }
                    attempts += upload_until_verified(client, cat, cat.agents[a], orders, folios, d,
                                                      d % 3 == 0, twins);
                }
                moves += client.moves();
            });
        }
    }
    done = true;
    killer.join();
    const double fault_seconds = std::chrono::duration<double>(Clock::now() - fault_start).count();
    db = db::Attachment::attach(mode.database, mode.attach);

    const std::size_t documents = next.load();
    const Tally orders = tally(db,
                               "SELECT FOLIO, COUNT(*) FROM DOCTOS_VE WHERE FOLIO STARTING 'K' "
                               "GROUP BY FOLIO",
                               sent_orders);
    const Tally collections = tally(db,
                                    "SELECT FOLIO, COUNT(*) FROM KXRUTA_CC WHERE FOLIO STARTING "
                                    "'Q' GROUP BY FOLIO",
                                    sent_collections);
    // The receivable credit of each collection, through its ERP folio.
    const Tally credits = tally(db,
                                "SELECT K.FOLIO, COUNT(*) FROM DOCTOS_CC D JOIN KXRUTA_CC K ON "
                                "K.FOLIO_DTX = D.FOLIO AND K.CONCEPTO_CC_ID = D.CONCEPTO_CC_ID "
                                "WHERE K.FOLIO STARTING 'Q' GROUP BY K.FOLIO",
                                sent_collections);
    const std::int64_t incomplete = count(
        db,
        "SELECT COUNT(*) FROM DOCTOS_VE V WHERE V.FOLIO STARTING 'K' AND (V.APLICADO <> 'S' "
        "OR (SELECT COUNT(*) FROM DOCTOS_VE_DET D WHERE D.DOCTO_VE_ID = V.DOCTO_VE_ID) <> 10)");
    std::printf(
        "fault run: %zu documents (%zu orders, %zu collections), %d kills, %d upload attempts, "
        "%d sent to two processes at once, %d moves to another process, %.1f s\n",
        documents, sent_orders.size(), sent_collections.size(), servers.kills(), attempts.load(),
        twins.load(), moves.load(), fault_seconds);
    const bool exact = orders.missing == 0 && orders.twice == 0 && collections.missing == 0 &&
                       collections.twice == 0 && credits.missing == 0 && credits.twice == 0 &&
                       incomplete == 0;
    if (exact) {
        std::printf("  no document missing, none twice\n");
    } else {
        std::printf(
            "  FAILED: orders %lld missing, %lld twice, %lld incomplete; collections %lld "
            "missing, %lld twice; credits %lld missing, %lld twice\n",
            static_cast<long long>(orders.missing), static_cast<long long>(orders.twice),
            static_cast<long long>(incomplete), static_cast<long long>(collections.missing),
            static_cast<long long>(collections.twice), static_cast<long long>(credits.missing),
            static_cast<long long>(credits.twice));
    }
    std::fflush(stdout);

    // Throughput: one order of 10 lines per request, no faults, 16 agents spread over the
    // processes, each waiting for its reply as the client does.
    constexpr std::size_t kAgents = 16, kPerAgent = 40;
    std::atomic<int> failed{0};
    const auto start = Clock::now();
    {
        std::vector<std::jthread> agents;
        for (std::size_t a = 0; a < kAgents; ++a) {
            agents.emplace_back([&, a] {
                Client client(ports, a, std::chrono::seconds(120));
                for (std::size_t i = 0; i < kPerAgent; ++i) {
                    const std::string f = folio('M', a, i);
                    const auto r = client.call(
                        "InsertaPedidos",
                        {base64(text::utf8_to_cp1252(order_document(cat, {f}, i))), cat.agents[a]});
                    if (!r || *r != "1") {
                        ++failed;
                        std::fprintf(stderr, "upload failed: %s\n", r ? r->c_str() : "-");
                    }
                }
            });
        }
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    const double per_second = static_cast<double>(kAgents * kPerAgent) / s;
    const std::int64_t stored =
        count(db, "SELECT COUNT(DISTINCT FOLIO) FROM DOCTOS_VE WHERE FOLIO STARTING 'M'");
    std::printf(
        "throughput: %zu agents over %zu process%s, %zu orders of 10 lines in %.2f s: %.1f "
        "orders/s (%lld stored, %d failed)\n",
        kAgents, n, n == 1 ? "" : "es", kAgents * kPerAgent, s, per_second,
        static_cast<long long>(stored), failed.load());
    std::fflush(stdout);
    servers.kill_all();
    if (mode.remote) {
        db.drop();
    } else {
        db.detach();
    }
    return {
        .processes = n,
        .exact = exact && failed == 0 && stored == static_cast<std::int64_t>(kAgents * kPerAgent),
        .orders_per_second = per_second};
}

std::vector<std::size_t> process_counts(std::string_view list) {
    std::vector<std::size_t> counts;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::size_t value = std::stoul(std::string(list.substr(0, comma)));
        if (value == 0) {
            throw std::invalid_argument("no process");
        }
        counts.push_back(value);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return counts;
}

}  // namespace

int main(int argc, char** argv) {
    RunOptions options{.exe = testkit::server_exe().string()};
    bool embedded = true, remote = true;
    std::vector<std::size_t> processes = {1, 2, 4};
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
        } else if (opt == "--processes" && has_value) {
            processes = process_counts(argv[++i]);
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

    std::vector<std::pair<std::string, RunResult>> results;
    if (embedded) {
        const testkit::TempDir tmp("upload-faults");
        const fs::path database = tmp / "EMPRESA.FDB";
        // Processes that share a file embedded can freeze together when one is killed inside
        // the engine's lock table: one process only.
        results.emplace_back("embedded", run({.name = "embedded",
                                              .database = database.string(),
                                              .ini = testkit::conexion_for(database)},
                                             options, 1));
    }
    if (remote && !fb) {
        std::printf("== Firebird server: skipped (VELMOR_FB_SERVER not set)\n");
    } else if (remote) {
        for (const std::size_t n : processes) {
            const std::string file =
                testkit::unique_database_name("upload-faults", std::to_string(n));
            results.emplace_back(
                "Firebird server",
                run({.name = "Firebird server " + fb->host,
                     .database = fb->remote(file),
                     .attach = db::AttachOptions().set_user(fb->user).set_password(fb->password),
                     .ini = {.lr = "R",
                             .servidor = fb->host,
                             .datos = fb->dir.string() + "/",
                             .empresa = file,
                             .usuario = fb->user,
                             .password = fb->password},
                     .remote = true},
                    options, n));
        }
    }
    bool ok = true;
    std::printf("== summary: database, processes, orders/s with 16 agents, exactly once\n");
    for (const auto& [where, r] : results) {
        std::printf("%-16s %zu  %7.1f  %s\n", where.c_str(), r.processes, r.orders_per_second,
                    r.exact ? "yes" : "NO");
        ok = ok && r.exact;
    }
    return ok ? 0 : 1;
}

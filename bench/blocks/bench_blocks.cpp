// The first load of a demo company (50,000 articles, 10,000 customers by default) block by
// block, as the client drives it: per block the article (customer) rows and then every facet
// after the same last key. Each block once through the server over loopback and once as the
// same query run directly over one attachment, back to back; rows per second of each and the
// ratio of the times.
//
// bench_blocks [--articles N] [--customers N]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <unistd.h>

#include "bench/common/rest_client.h"
#include "client/cipher/cipher.h"
#include "platform/db/db.h"
#include "platform/ini/ini.h"
#include "platform/text/codepage.h"
#include "server/call.h"
#include "server/http_front.h"
#include "server/methods_blocks.h"
#include "sql/demo_data.h"
#include "sql/erp_schema.h"

namespace fs = std::filesystem;
using namespace velmor;
using namespace velmor::server;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBlock = 500;
const std::string kAgent(erp::kDemoAgentKey);

struct Facet {
    std::string method;
    std::variant<blocks::ArticleFacet, blocks::CustomerFacet> query;
    std::vector<std::string> extra;  // parameters after the last key
    std::string before;              // parameter between agent and last key
};

using AF = blocks::ArticleFacet;
using CF = blocks::CustomerFacet;
const std::vector<Facet> kArticleFacets = {
    {"GetCArticulos", AF::Articulos, {}, {}},
    {"GetClaPArticulos", AF::ClavesPrincipales, {}, {}},
    {"GetClaAArticulos", AF::ClavesAlternas, {}, {}},
    {"GetPreArticulos", AF::Precios, {}, {}},
    {"GetPreArticulosCImpto", AF::PreciosImpuesto, {}, {}},
    {"GetPreArticulosCImpto2", AF::PreciosImpuestoSustituto, {}, {}},
    {"GetDsctoPromo", AF::DescuentoPromocion, {}, {}},
    {"GetDsctoVolumen", AF::DescuentoVolumen, {}, {}},
    {"GetDsctoMax", AF::DescuentoMaximo, {}, {}},
    {"GetExistencias", AF::Existencias, {}, {}},
    {"GetJuegosDet", AF::Juegos, {}, {}},
};
const std::vector<Facet> kCustomerFacets = {
    {"GetCClientes", CF::Clientes, {}, {}},
    {"GetLCClientes", CF::DiasVisita, {}, {}},
    {"GetDirClientes", CF::DireccionPrincipal, {}, {}},
    {"GetDAtrasoClientes", CF::Atraso, {}, {}},
    {"GetClaClientes", CF::Claves, {}, {}},
    {"GetSaldosClientes", CF::Saldos, {}, {}},
    {"GetPreciosClientes", CF::Precios, {}, {}},
    {"GetDesctosClientes", CF::DescuentoGeneral, {"0"}, "B"},
};
const std::vector<Facet> kConsigneeFacets = {
    {"GetDirsClientes", CF::Consignatarios, {}, {}},
};

void write_ini(const fs::path& folder, const fs::path& database) {
    ini::IniFile f;
    f.set("CONEXION", "LR", "L");
    f.set("CONEXION", "SERVIDOR", "");
    f.set("CONEXION", "DATOS", database.parent_path().string() + "/");
    f.set("CONEXION", "EMPRESA", database.filename().string());
    f.set("CONEXION", "USUARIO", "SYSDBA");
    std::string password = cipher::CodificaBase64("masterkey");
    std::erase(password, '\r');
    std::erase(password, '\n');
    f.set("CONEXION", "PASSWD", password);
    f.set("CONEXION", "REGISTROS_A_SINCRONIZAR", std::to_string(kBlock));
    f.save(folder / "Conexion.ini", fs::perms::owner_read | fs::perms::owner_write);
}

std::size_t count_rows(std::string_view packet) {
    std::size_t n = 0;
    for (std::size_t at = packet.find("<ROW "); at != std::string_view::npos;
         at = packet.find("<ROW ", at + 1)) {
        ++n;
    }
    return n;
}

// The key attribute of the last row of a packet, 0 without rows.
int last_key(std::string_view packet, std::string_view key) {
    const std::string needle = " " + std::string(key) + "=\"";
    const std::size_t at = packet.rfind(needle);
    return at == std::string_view::npos ? 0 : std::atoi(packet.data() + at + needle.size());
}

struct Run {
    std::size_t rows = 0;
    std::size_t calls = 0;
    double seconds = 0;
    std::vector<double> per_facet;
};

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

using Remote = bench::RestClient;

// One facet block through the server: its rows and the key of its last row.
std::size_t server_block(Remote& remote, const Facet& f, int marker, std::string_view key,
                         int& next) {
    std::vector<std::string> params{kAgent};
    if (!f.before.empty()) {
        params.push_back(f.before);
    }
    params.push_back(std::to_string(marker));
    params.insert(params.end(), f.extra.begin(), f.extra.end());
    const std::string packet = remote.call(f.method, params);
    next = last_key(packet, key);
    return count_rows(packet);
}

// The same block's query over one attachment, in a transaction of its own.
std::size_t direct_block(db::Attachment& a, const Facet& f, const blocks::AgentScope& scope,
                         int marker, int& next) {
    db::Transaction tr(a);
    blocks::Request r;
    r.last = marker;
    r.rows = kBlock;
    db::Statement q = std::holds_alternative<AF>(f.query)
                          ? blocks::open_article_facet(std::get<AF>(f.query), tr, r)
                          : blocks::open_customer_facet(std::get<CF>(f.query), tr, scope, r);
    std::size_t rows = 0;
    while (q.fetch()) {
        ++rows;
        next = q.get_int32(0).value_or(next);
    }
    q.close();
    tr.commit();
    return rows;
}

int direct_probe(db::Attachment& a, std::string_view probe_sql) {
    db::Transaction tr(a);
    db::Statement q(tr, probe_sql);
    q.open();
    const int largest = q.fetch() ? q.get_int32(0).value_or(0) : 0;
    q.close();
    tr.commit();
    return largest;
}

struct Pair {
    Run server;
    Run direct;
};

// The first load of one catalogue as the client drives it, each block once through the
// server and once directly, one right after the other (which goes first alternates), so both
// meet the same load of the shared machine. The first facet's last key moves the marker.
Pair first_load(Remote& remote, db::Attachment& a, const std::vector<Facet>& facets,
                const blocks::AgentScope& scope, std::string_view probe, std::string_view probe_sql,
                std::string_view key) {
    Pair p;
    auto t = Clock::now();
    const int largest = last_key(remote.call(std::string(probe), {kAgent}), key);
    p.server.seconds += since(t);
    t = Clock::now();
    if (direct_probe(a, probe_sql) != largest) {
        throw std::runtime_error(std::string(probe) + ": the direct probe differs");
    }
    p.direct.seconds += since(t);
    ++p.server.calls;
    ++p.direct.calls;
    p.server.per_facet.assign(facets.size(), 0.0);
    p.direct.per_facet.assign(facets.size(), 0.0);
    int marker = 0;
    bool server_first = true;
    while (marker < largest) {
        int next = marker;
        for (std::size_t i = 0; i < facets.size(); ++i) {
            const Facet& f = facets[i];
            std::size_t server_rows = 0;
            std::size_t direct_rows = 0;
            int server_next = marker;
            int direct_next = marker;
            for (int side = 0; side < 2; ++side) {
                t = Clock::now();
                if ((side == 0) == server_first) {
                    server_rows = server_block(remote, f, marker, key, server_next);
                    p.server.per_facet[i] += since(t);
                } else {
                    direct_rows = direct_block(a, f, scope, marker, direct_next);
                    p.direct.per_facet[i] += since(t);
                }
            }
            if (server_rows != direct_rows) {
                throw std::runtime_error(f.method + ": server and direct rows differ after " +
                                         std::to_string(marker));
            }
            p.server.rows += server_rows;
            p.direct.rows += direct_rows;
            ++p.server.calls;
            ++p.direct.calls;
            if (i == 0) {
                next = server_next;
            }
            server_first = !server_first;
        }
        if (next <= marker) {
            throw std::runtime_error("a block did not move");
        }
        marker = next;
    }
    for (std::size_t i = 0; i < facets.size(); ++i) {
        p.server.seconds += p.server.per_facet[i];
        p.direct.seconds += p.direct.per_facet[i];
    }
    return p;
}

void report_facets(const std::vector<Facet>& facets, const Run& server, const Run& same) {
    for (std::size_t i = 0; i < facets.size(); ++i) {
        std::printf("  %-24s server %7.2f s  direct %7.2f s  ratio %.2f\n",
                    facets[i].method.c_str(), server.per_facet[i], same.per_facet[i],
                    server.per_facet[i] / same.per_facet[i]);
    }
}

void report(const char* what, const Run& server, const Run& same) {
    std::printf(
        "%-12s server %8zu rows %6zu calls %8.2f s %9.0f rows/s | direct %8zu rows %8.2f s "
        "%9.0f rows/s | ratio %.2f\n",
        what, server.rows, server.calls, server.seconds,
        static_cast<double>(server.rows) / server.seconds, same.rows, same.seconds,
        static_cast<double>(same.rows) / same.seconds, server.seconds / same.seconds);
}

}  // namespace

int main(int argc, char** argv) {
    erp::DemoSize size;
    size.set_articles(50000).set_customers(10000);
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--articles") {
            size.set_articles(std::atoi(argv[i + 1]));
        } else if (option == "--customers") {
            size.set_customers(std::atoi(argv[i + 1]));
        } else {
            std::fprintf(stderr, "uso: bench_blocks [--articles N] [--customers N]\n");
            return 2;
        }
    }
    const fs::path folder =
        fs::temp_directory_path() / ("bench-blocks-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path database = folder / "EMPRESA.FDB";
    try {
        auto t0 = Clock::now();
        {
            db::Attachment a = erp::create_company_database(database.string());
            erp::fill_demo_data(a, size);
        }
        std::printf("demo company: %d articles, %d customers, made in %.1f s; blocks of %d\n",
                    size.articles, size.customers,
                    std::chrono::duration<double>(Clock::now() - t0).count(), kBlock);
        write_ini(folder, database);

        ServerContext context(folder);
        HttpFront front(context, 4);
        if (!front.bind("127.0.0.1", 0)) {
            throw std::runtime_error("no free loopback port");
        }
        front.start();
        Remote remote(front.port());

        db::Attachment a = db::Attachment::attach(database.string());
        blocks::AgentScope scope;
        {
            db::Transaction tr(a);
            scope = blocks::read_agent_scope(tr, kAgent);
        }
        const Pair art =
            first_load(remote, a, kArticleFacets, scope, "BuscarUltArticulo",
                       "SELECT MAX(ARTICULO_ID) FROM ARTICULOS WHERE ESTATUS = 'A'", "ARTICULO_ID");
        const Pair cus =
            first_load(remote, a, kCustomerFacets, scope, "BuscarUltCliente",
                       "SELECT MAX(CLIENTE_ID) FROM CLIENTES WHERE ESTATUS <> 'B'", "CLIENTE_ID");
        const Pair dir = first_load(remote, a, kConsigneeFacets, scope, "BuscarUltDirCliente",
                                    "SELECT MAX(D.DIR_CLI_ID) FROM DIRS_CLIENTES D JOIN CLIENTES C "
                                    "ON C.CLIENTE_ID = D.CLIENTE_ID WHERE D.ES_DIR_PPAL <> 'S' "
                                    "AND C.ESTATUS <> 'B'",
                                    "DIR_CLI_ID");
        const Run& sa = art.server;
        const Run& da = art.direct;
        const Run& sc = cus.server;
        const Run& dc = cus.direct;
        const Run& sd = dir.server;
        const Run& dd = dir.direct;
        report("articles", sa, da);
        report_facets(kArticleFacets, sa, da);
        report("customers", sc, dc);
        report_facets(kCustomerFacets, sc, dc);
        report("consignees", sd, dd);
        const Run total_s{sa.rows + sc.rows + sd.rows,
                          sa.calls + sc.calls + sd.calls,
                          sa.seconds + sc.seconds + sd.seconds,
                          {}};
        const Run total_d{da.rows + dc.rows + dd.rows,
                          da.calls + dc.calls + dd.calls,
                          da.seconds + dc.seconds + dd.seconds,
                          {}};
        report("all", total_s, total_d);
        front.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_blocks: %s\n", e.what());
        fs::remove_all(folder);
        return 1;
    }
    fs::remove_all(folder);
    return 0;
}

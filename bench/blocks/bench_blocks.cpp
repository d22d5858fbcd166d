// The first load of a demo company block by block, as the client drives it: per block the
// article (customer) rows and then every facet after the same last key; then each customer's
// discount policies by article, line and line group. Each block once through the server over
// loopback and once directly, back to back: the same query over one attachment (the policy
// roads: the same method in-process); rows per second of each and the ratio of the times.
// Two companies, the larger (50,000 articles, 10,000 customers by default) and the smaller (a
// quarter of it), so that a facet whose cost grows faster than its rows shows in its rows per
// second.
//
// bench_blocks [--articles N] [--customers N] [--small-articles N] [--small-customers N]
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/db/db.h"
#include "platform/text/codepage.h"
#include "server/call.h"
#include "server/http_front.h"
#include "server/method_table.h"
#include "server/methods_blocks.h"
#include "sql/demo_data.h"
#include "sql/erp_schema.h"
#include "testing/rest_client.h"
#include "testing/server.h"
#include "testing/temp_database.h"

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
    std::vector<std::size_t> facet_rows;
};

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

using Remote = testkit::RestClient;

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
    // One untimed block of each facet on both sides first: the attachments, the prepared
    // statements' metadata and the pages then are as warm for a small company as for a large.
    for (const Facet& f : facets) {
        int ignored = 0;
        server_block(remote, f, 0, key, ignored);
        direct_block(a, f, scope, 0, ignored);
    }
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
    for (Run* r : {&p.server, &p.direct}) {
        r->per_facet.assign(facets.size(), 0.0);
        r->facet_rows.assign(facets.size(), 0);
    }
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
            p.server.facet_rows[i] += server_rows;
            p.direct.facet_rows[i] += direct_rows;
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

// The numeric value of an attribute of a packet's first row, 0 when absent.
int first_value(std::string_view packet, std::string_view attribute) {
    const std::string needle = " " + std::string(attribute) + "=\"";
    const std::size_t at = packet.find(needle);
    return at == std::string_view::npos ? 0 : std::atoi(packet.data() + at + needle.size());
}

// A method run in-process in its call frame, as the server runs it: the policy roads' direct
// side, whose block query the method builds itself. Arguments in the method's parameter order.
std::string in_process(ServerContext& context, const MethodSpec& method,
                       const std::vector<std::string>& args) {
    std::vector<ParamValue> values(method.params.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i].type = method.params[i].type;
        if (i < args.size()) {
            values[i].text = args[i];
            values[i].integer =
                values[i].type == ParamType::Integer ? std::atoi(args[i].c_str()) : 0;
        }
    }
    CallResult r = run_call(context, method, std::move(values));
    if (r.status != 200) {
        throw std::runtime_error(std::string(method.name) + ": status " + std::to_string(r.status));
    }
    return std::move(r.body);
}

const MethodSpec& method(std::string_view name) {
    const MethodSpec* m = find_method("update" + std::string(name));
    if (m == nullptr) {
        throw std::runtime_error("no method " + std::string(name));
    }
    return *m;
}

// Facets of the policy roads, by name only: the largest-id probe of each customer and its
// policy blocks.
const std::vector<Facet> kPolicyFacets = {
    {"BuscarUltPolDesArtCli", CF::DescuentoGeneral, {}, {}},
    {"GetDesctosClientes", CF::DescuentoGeneral, {}, {}},
};

// The policies of one type (article, line or line group) as the client downloads them: for
// each customer the largest policy id, then blocks after the last ID2 until it is reached.
// Facet 0 counts one row per customer asked, facet 1 the policy rows.
Pair policy_road(Remote& remote, ServerContext& context, std::string_view tipo,
                 const std::vector<std::int32_t>& customers) {
    const MethodSpec& probe = method("BuscarUltPolDesArtCli");
    const MethodSpec& block = method("GetDesctosClientes");
    Pair p;
    for (Run* r : {&p.server, &p.direct}) {
        r->per_facet.assign(2, 0.0);
        r->facet_rows.assign(2, 0);
    }
    const std::string type(tipo);
    if (!customers.empty()) {  // untimed, as the catalogues' first blocks
        const std::vector<std::string> ask{kAgent, type, std::to_string(customers.front())};
        remote.call(probe.name, ask);
        in_process(context, probe, ask);
    }
    bool server_first = true;
    auto both = [&](std::size_t facet, auto&& server_side, auto&& direct_side) {
        std::string server_packet;
        std::string direct_packet;
        for (int side = 0; side < 2; ++side) {
            const auto t = Clock::now();
            if ((side == 0) == server_first) {
                server_packet = server_side();
                p.server.per_facet[facet] += since(t);
            } else {
                direct_packet = direct_side();
                p.direct.per_facet[facet] += since(t);
            }
        }
        server_first = !server_first;
        const std::size_t rows = facet == 0 ? 1 : count_rows(server_packet);
        if (rows != (facet == 0 ? 1 : count_rows(direct_packet))) {
            throw std::runtime_error(type + ": server and direct policy rows differ");
        }
        for (Run* r : {&p.server, &p.direct}) {
            r->facet_rows[facet] += rows;
            r->rows += rows;
            ++r->calls;
        }
        return server_packet;
    };
    for (const std::int32_t c : customers) {
        const std::string customer = std::to_string(c);
        const std::vector<std::string> ask{kAgent, type, customer};
        const int largest = first_value(both(
                                            0, [&] { return remote.call(probe.name, ask); },
                                            [&] { return in_process(context, probe, ask); }),
                                        "CLIENTE_ID");
        int marker = 0;
        while (marker < largest) {
            const std::vector<std::string> next{kAgent, type, std::to_string(marker), customer};
            const std::string packet = both(
                1, [&] { return remote.call(block.name, next); },
                [&] { return in_process(context, block, next); });
            const int last = last_key(packet, "ID2");
            if (last <= marker) {
                throw std::runtime_error(type + ": a policy block did not move");
            }
            marker = last;
        }
    }
    for (Run* r : {&p.server, &p.direct}) {
        r->seconds = r->per_facet[0] + r->per_facet[1];
    }
    return p;
}

double per_second(std::size_t rows, double seconds) {
    return seconds > 0 ? static_cast<double>(rows) / seconds : 0.0;
}

void report_facets(const std::vector<Facet>& facets, const Run& server, const Run& same) {
    for (std::size_t i = 0; i < facets.size(); ++i) {
        std::printf(
            "  %-24s %8zu rows  server %7.2f s %9.0f rows/s  direct %7.2f s %9.0f rows/s  "
            "ratio %.2f\n",
            facets[i].method.c_str(), server.facet_rows[i], server.per_facet[i],
            per_second(server.facet_rows[i], server.per_facet[i]), same.per_facet[i],
            per_second(same.facet_rows[i], same.per_facet[i]),
            server.per_facet[i] / same.per_facet[i]);
    }
}

void report(const char* what, const Run& server, const Run& same) {
    std::printf(
        "%-12s server %8zu rows %6zu calls %8.2f s %9.0f rows/s | direct %8zu rows %8.2f s "
        "%9.0f rows/s | ratio %.2f\n",
        what, server.rows, server.calls, server.seconds, per_second(server.rows, server.seconds),
        same.rows, same.seconds, per_second(same.rows, same.seconds),
        server.seconds / same.seconds);
}

// One download road of a company: its name, its facets and the figures of both sides.
struct Road {
    std::string name;
    const std::vector<Facet>* facets;
    Pair figures;
};

struct Company {
    erp::DemoSize size;
    std::vector<Road> roads;
};

void add(Run& total, const Run& r) {
    total.rows += r.rows;
    total.calls += r.calls;
    total.seconds += r.seconds;
}

Company load_company(std::string_view tag, const erp::DemoSize& size) {
    Company company{size, {}};
    auto t0 = Clock::now();
    testkit::ServerHarness server({.tag = tag, .demo = size});
    server.db().detach();
    std::printf("demo company: %d articles, %d customers, made in %.1f s; blocks of %d\n",
                size.articles, size.customers, since(t0), kBlock);
    testkit::ConexionIni ini = server.default_ini();
    ini.registros = std::to_string(kBlock);
    server.write_ini(ini);
    ServerContext& context = server.context();
    Remote remote(server.port());

    db::Attachment a = db::Attachment::attach(server.database().string());
    blocks::AgentScope scope;
    {
        db::Transaction tr(a);
        scope = blocks::read_agent_scope(tr, kAgent);
    }
    // The demo agent's customers: every live customer.
    const std::vector<std::int32_t> customers =
        testkit::int_column(a, "SELECT CLIENTE_ID FROM CLIENTES WHERE ESTATUS <> 'B' ORDER BY 1");
    company.roads.push_back(
        {"articles", &kArticleFacets,
         first_load(remote, a, kArticleFacets, scope, "BuscarUltArticulo",
                    "SELECT MAX(ARTICULO_ID) FROM ARTICULOS WHERE ESTATUS = 'A'", "ARTICULO_ID")});
    company.roads.push_back(
        {"customers", &kCustomerFacets,
         first_load(remote, a, kCustomerFacets, scope, "BuscarUltCliente",
                    "SELECT MAX(CLIENTE_ID) FROM CLIENTES WHERE ESTATUS <> 'B'", "CLIENTE_ID")});
    company.roads.push_back(
        {"consignees", &kConsigneeFacets,
         first_load(remote, a, kConsigneeFacets, scope, "BuscarUltDirCliente",
                    "SELECT MAX(D.DIR_CLI_ID) FROM DIRS_CLIENTES D JOIN CLIENTES C "
                    "ON C.CLIENTE_ID = D.CLIENTE_ID WHERE D.ES_DIR_PPAL <> 'S' "
                    "AND C.ESTATUS <> 'B'",
                    "DIR_CLI_ID")});
    for (const char* tipo : {"A", "L", "G"}) {
        company.roads.push_back({std::string("policies ") + tipo, &kPolicyFacets,
                                 policy_road(remote, context, tipo, customers)});
    }
    server.stop();

    Run total_s;
    Run total_d;
    for (const Road& r : company.roads) {
        report(r.name.c_str(), r.figures.server, r.figures.direct);
        if (r.facets->size() > 1) {
            report_facets(*r.facets, r.figures.server, r.figures.direct);
        }
        add(total_s, r.figures.server);
        add(total_d, r.figures.direct);
    }
    report("all", total_s, total_d);
    return company;
}

// Rows per second of each facet in the larger company over those in the smaller: about 1 when
// a facet's cost keeps step with its rows, well below 1 when it grows faster.
void report_growth(const Company& small, const Company& large) {
    std::printf(
        "growth: rows/s with %d articles, %d customers over rows/s with %d articles, %d "
        "customers\n",
        large.size.articles, large.size.customers, small.size.articles, small.size.customers);
    for (std::size_t r = 0; r < large.roads.size(); ++r) {
        const Road& a = small.roads[r];
        const Road& b = large.roads[r];
        for (std::size_t i = 0; i < b.facets->size(); ++i) {
            const double s0 =
                per_second(a.figures.server.facet_rows[i], a.figures.server.per_facet[i]);
            const double s1 =
                per_second(b.figures.server.facet_rows[i], b.figures.server.per_facet[i]);
            const double d0 =
                per_second(a.figures.direct.facet_rows[i], a.figures.direct.per_facet[i]);
            const double d1 =
                per_second(b.figures.direct.facet_rows[i], b.figures.direct.per_facet[i]);
            std::printf(
                "  %-12s %-24s server %9.0f -> %9.0f rows/s  %.2f | direct %9.0f -> %9.0f "
                "rows/s  %.2f\n",
                b.name.c_str(), (*b.facets)[i].method.c_str(), s0, s1, s0 > 0 ? s1 / s0 : 0.0, d0,
                d1, d0 > 0 ? d1 / d0 : 0.0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    erp::DemoSize large;
    large.set_articles(50000).set_customers(10000);
    int small_articles = -1;
    int small_customers = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--articles") {
            large.set_articles(value);
        } else if (option == "--customers") {
            large.set_customers(value);
        } else if (option == "--small-articles") {
            small_articles = value;
        } else if (option == "--small-customers") {
            small_customers = value;
        } else {
            std::fprintf(stderr,
                         "uso: bench_blocks [--articles N] [--customers N] [--small-articles N] "
                         "[--small-customers N]\n");
            return 2;
        }
    }
    erp::DemoSize small = large;
    small.set_articles(small_articles >= 0 ? small_articles : std::max(1, large.articles / 4))
        .set_customers(small_customers >= 0 ? small_customers : std::max(1, large.customers / 4));
    try {
        const Company first = load_company("bench-blocks-small", small);
        const Company second = load_company("bench-blocks-large", large);
        report_growth(first, second);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_blocks: %s\n", e.what());
        return 1;
    }
    return 0;
}

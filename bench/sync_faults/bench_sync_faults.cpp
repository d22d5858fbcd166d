// Synchronisation faults: agents' devices, each with a day of documents in its own local
// database, run the documents synchronisation against the real server (API_VelmorRuta, a child
// process) through a proxy that cuts connections at random points of the request or the reply,
// while the server is killed and started again. Each device runs again until every document is
// confirmed; rounds of new days follow until the proxy has made enough cuts. Then the company
// database is counted.
//
// Usage: bench_sync_faults [--devices N] [--cuts N] [--seed N]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/settings.h"
#include "client/sync/driver.h"
#include "platform/ini/ini.h"
#include "platform/text/decimal.h"
#include "testing/company_database.h"
#include "testing/local_database.h"
#include "testing/server.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace velmor;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kOrders = 6, kCollections = 6, kVisits = 6, kDeposits = 2;

// A TCP proxy on 127.0.0.1 that forwards each connection to the server and cuts some of them
// after a random number of bytes of the request or of the reply.
class CuttingProxy {
  public:
    CuttingProxy(int upstream, double probability, unsigned seed)
        : upstream_(upstream), probability_(probability), rng_(seed) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listen_, 64);
        thread_ = std::thread([this] { accept_loop(); });
    }
    ~CuttingProxy() {
        stop_ = true;
        ::shutdown(listen_, SHUT_RDWR);
        ::close(listen_);
        thread_.join();
        std::lock_guard lock(mutex_);
        for (auto& t : relays_)
            t.join();
    }
    int port() const { return port_; }
    int cuts() const { return cuts_; }
    long replies() const { return replies_; }

  private:
    struct Plan {
        bool cut = false;
        bool in_reply = false;
        std::size_t after = 0;
    };
    Plan plan() {
        std::lock_guard lock(mutex_);
        std::uniform_real_distribution<double> p(0, 1);
        Plan plan;
        plan.cut = p(rng_) < probability_;
        plan.in_reply = p(rng_) < 0.5;
        plan.after = std::uniform_int_distribution<std::size_t>(0, plan.in_reply ? 120 : 600)(rng_);
        return plan;
    }
    void accept_loop() {
        while (!stop_) {
            const int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            std::lock_guard lock(mutex_);
            relays_.emplace_back([this, client] { relay(client); });
        }
    }
    void relay(int client) {
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(upstream_));
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(server);
            ::close(client);
            return;
        }
        const Plan p = plan();
        std::size_t sent[2] = {0, 0};  // request bytes, reply bytes
        bool cut = false;
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buf[8192];
        while (!cut) {
            if (::poll(fds, 2, 10000) <= 0) {
                break;
            }
            bool closed = false;
            for (int side = 0; side < 2 && !cut && !closed; ++side) {
                if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) {
                    continue;
                }
                const ssize_t n = ::read(fds[side].fd, buf, sizeof buf);
                if (n <= 0) {
                    closed = true;
                    break;
                }
                std::size_t len = static_cast<std::size_t>(n);
                const bool reply = side == 1;
                if (p.cut && reply == p.in_reply && sent[side] + len > p.after) {
                    len = p.after > sent[side] ? p.after - sent[side] : 0;
                    cut = true;
                }
                if (len > 0 && ::write(fds[1 - side].fd, buf, len) < 0) {
                    closed = true;
                }
                sent[side] += len;
            }
            if (closed) {
                if (sent[1] > 0) {
                    ++replies_;
                }
                break;
            }
        }
        if (cut) {
            ++cuts_;
        }
        ::close(server);
        ::close(client);
    }

    int upstream_;
    double probability_;
    std::mt19937 rng_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> cuts_{0};
    std::atomic<long> replies_{0};
    std::mutex mutex_;
    std::thread thread_;
    std::vector<std::thread> relays_;
};

class Silent : public sync::Prompt, public sync::Progress, public sync::ProgramHooks {
  public:
    void message(const std::string&) override { ++messages; }
    bool confirm(const std::string&) override { return true; }
    void range(int) override {}
    void position(int) override {}
    void status(const std::string&) override {}
    void ActualizaMenuAgente(const std::string&, const std::string&) override {}
    void SetAutCobros(const std::string&) override {}
    void SetActivarDepositos(const std::string&) override {}
    int messages = 0;
};

struct Erp {
    std::int32_t cliente = 0, articulo = 0, moneda = 0, forma = 0, cuenta = 0;
    std::string nombre, clave;
    text::Decimal pct;
};

std::string first_text(db::Transaction& tr, std::string_view sql, unsigned column = 0) {
    db::Statement st(tr, sql);
    st.open();
    return st.fetch() ? st.get_text(column).value_or("") : "";
}

Erp read_erp(db::Attachment& a) {
    db::Transaction tr(a);
    Erp e;
    const std::string customer =
        "SELECT FIRST 1 CLIENTE_ID, NOMBRE FROM CLIENTES WHERE VENDEDOR_ID IS NOT NULL "
        "ORDER BY CLIENTE_ID";
    e.cliente = std::stoi(first_text(tr, customer));
    e.nombre = first_text(tr, customer, 1);
    const std::string article =
        "SELECT FIRST 1 A.ARTICULO_ID, (SELECT FIRST 1 C.CLAVE_ARTICULO FROM CLAVES_ARTICULOS C "
        "WHERE C.ARTICULO_ID = A.ARTICULO_ID), (SELECT COALESCE(SUM(I.PCTJE_IMPUESTO), 0) FROM "
        "IMPUESTOS_ARTICULOS IA JOIN IMPUESTOS I ON I.IMPUESTO_ID = IA.IMPUESTO_ID WHERE "
        "IA.ARTICULO_ID = A.ARTICULO_ID) FROM ARTICULOS A WHERE A.ES_JUEGO = 'N' ORDER BY "
        "A.ARTICULO_ID";
    e.articulo = std::stoi(first_text(tr, article));
    e.clave = first_text(tr, article, 1);
    e.pct = text::Decimal::parse_or_throw(first_text(tr, article, 2));
    e.moneda = std::stoi(first_text(tr, "SELECT FIRST 1 MONEDA_ID FROM MONEDAS ORDER BY 1"));
    e.forma = std::stoi(
        first_text(tr, "SELECT FIRST 1 FORMA_COBRO_CC_ID FROM FORMAS_COBRO_CC ORDER BY 1"));
    e.cuenta =
        std::stoi(first_text(tr, "SELECT FIRST 1 CUENTA_BAN_ID FROM CUENTAS_BANCARIAS ORDER BY 1"));
    return e;
}

std::string num(int device, int round, int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%03d", device, round, n);
    return buf;
}

// One device: its folder, settings and local database.
struct Device {
    int index = 0;
    testkit::TempDir dir{"sync-faults-device"};
    db::Attachment local;
    client::ProgramValues values;
    int runs = 0;
};

void exec(db::Attachment& a, const std::string& sql) {
    db::Transaction tr(a);
    tr.execute(sql);
    tr.commit();
}

// A day of documents; ids and folios carry the device and the round.
void seed_day(Device& d, const Erp& e, int round) {
    using text::Decimal;
    exec(d.local, "UPDATE OR INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE) VALUES (" +
                      std::to_string(e.cliente) + ", '" + e.nombre + "') MATCHING (CLIENTE_ID)");
    const Decimal neto = Decimal::parse_or_throw("33.75");
    const Decimal imp =
        Decimal::divide(Decimal::multiply(neto, e.pct, 8), Decimal::from_int(100), 2);
    const std::string cliente = std::to_string(e.cliente);
    for (int n = 0; n < kOrders; ++n) {
        const std::string k = std::to_string(d.index * 100000 + round * 1000 + n);
        exec(d.local,
             "INSERT INTO KXRUTA_PEDIDOS (PEDIDO_ID, FECHA, FOLIO, CLIENTE_ID, MONEDA_ID, "
             "DESCRIPCION, IMPORTE_NETO, TOTAL_IMPUESTOS, ESTATUS, ALMACEN_ID, "
             "DIR_CONSIG_ID) VALUES (" +
                 k + ", CURRENT_DATE, 'K" + num(d.index, round, n) + "', " + cliente + ", " +
                 std::to_string(e.moneda) + ", 'Banco', " + neto.to_string() + ", " +
                 imp.to_string() + ", 'N', 0, 0)");
        exec(d.local,
             "INSERT INTO KXRUTA_PEDIDOS_DET (PEDIDO_DET_ID, PEDIDO_ID, ARTICULO_ID, "
             "CLAVE_ARTICULO, PRECIO_UNITARIO, PRECIO_UNITARIO_IMP, PCTJE_DSCTO, "
             "PRECIO_TOTAL_NETO, PRECIO_TOTAL_IMP, UNIDADES) VALUES (" +
                 k + ", " + k + ", " + std::to_string(e.articulo) + ", '" + e.clave +
                 "', 12.5, 14.5, 10, 33.75, 39.15, 3)");
    }
    for (int n = 0; n < kCollections; ++n) {
        const std::string k = std::to_string(d.index * 100000 + round * 1000 + n);
        exec(d.local,
             "INSERT INTO KXRUTA_COBROS (COBRO_ID, FECHA, APLICACION, FOLIO, CLIENTE_ID, "
             "IMPORTE, FORMA_COBRO_ID, ANTICIPO, ESTATUS, VISITA_ID) VALUES (" +
                 k + ", CURRENT_DATE, CURRENT_DATE, 'Q" + num(d.index, round, n) + "', " + cliente +
                 ", 80, " + std::to_string(e.forma) + ", 20, 'N', 0)");
    }
    for (int n = 0; n < kVisits; ++n) {
        const std::string k = std::to_string(d.index * 100000 + round * 1000 + n);
        char hora[16];
        std::snprintf(hora, sizeof hora, "%02d:%02d:00", round % 24, n);
        exec(d.local,
             "INSERT INTO KXRUTA_VISITAS (VISITA_ID, CLIENTE_ID, FECHA, HORA_INICIO, "
             "HORA_FIN, COBROS_TOTAL, PEDIDOS_TOTAL, SINCRONIZADO) VALUES (" +
                 k + ", " + cliente + ", CURRENT_DATE, '" + hora + "', '" + hora + "', 0, 0, 'N')");
    }
    for (int n = 0; n < kDeposits; ++n) {
        const std::string k = std::to_string(d.index * 100000 + round * 1000 + n);
        exec(d.local,
             "INSERT INTO KXRUTA_DEPOSITOS_CC (DEPOSITO_CC_ID, FECHA, FORMA_COBRO_CC_ID, "
             "CUENTA_BAN_ID, REFER_MOVTO_BANCARIO, IMPORTE, ESTATUS) VALUES (" +
                 k + ", CURRENT_DATE, " + std::to_string(e.forma) + ", " +
                 std::to_string(e.cuenta) + ", 'B" + num(d.index, round, n) + "', 100, 'N')");
        exec(d.local,
             "INSERT INTO KXRUTA_DEPOSITOS_CC_DET (DEPOSITO_CC_DET_ID, DEPOSITO_CC_ID, "
             "COBRO_ID) VALUES (" +
                 k + ", " + k + ", " + k + ")");
    }
}

std::int64_t count(db::Attachment& a, const std::string& sql) {
    db::Transaction tr(a);
    const std::string t = first_text(tr, sql);
    return t.empty() ? 0 : std::stoll(t);
}

// Documents of the device not yet confirmed.
std::int64_t pending(db::Attachment& local) {
    return count(local,
                 "SELECT (SELECT COUNT(*) FROM KXRUTA_PEDIDOS WHERE ESTATUS <> 'C') + "
                 "(SELECT COUNT(*) FROM KXRUTA_COBROS WHERE ESTATUS <> 'C') + "
                 "(SELECT COUNT(*) FROM KXRUTA_VISITAS WHERE SINCRONIZADO <> 'S') + "
                 "(SELECT COUNT(*) FROM KXRUTA_DEPOSITOS_CC WHERE ESTATUS <> 'S') "
                 "FROM RDB$DATABASE");
}

struct Tally {
    std::string kind;
    std::int64_t expected, rows, distinct;
};

}  // namespace

int main(int argc, char** argv) {
    int devices = 4, target_cuts = 100;
    unsigned seed = 20261219;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view opt = argv[i];
        if (opt == "--devices")
            devices = std::stoi(argv[i + 1]);
        else if (opt == "--cuts")
            target_cuts = std::stoi(argv[i + 1]);
        else if (opt == "--seed")
            seed = static_cast<unsigned>(std::stoul(argv[i + 1]));
    }
    testkit::TempDir company_dir("sync-faults-erp");
    const fs::path company = company_dir / "EMPRESA.FDB";
    Erp erp;
    {
        db::Attachment a = testkit::create_company(
            company.string(),
            erp::DemoSize{}.set_articles(30).set_customers(20).set_agents(devices));
        a.execute_immediate("ALTER SEQUENCE FOLIOS_TEMP RESTART WITH 500000");
        erp = read_erp(a);
    }  // no attachment of the bench's own while servers are killed
    testkit::write_conexion_ini(company_dir.path(), testkit::conexion_for(company));
    testkit::ServerProcess server(company_dir.path());
    CuttingProxy proxy(server.port(), 0.12, seed);

    std::vector<std::unique_ptr<Device>> fleet;
    for (int i = 0; i < devices; ++i) {
        auto d = std::make_unique<Device>();
        d->index = i + 1;
        d->local = testkit::create_upgraded_local_database(d->dir / "LOCAL.FDB");
        ini::IniFile f;
        f.set("CONEXION", "IPservidor", "http://127.0.0.1:" + std::to_string(proxy.port()) + "/");
        f.save(d->dir / "Conexion.ini");
        d->values.settings = client::load_settings(d->dir / "Conexion.ini").value();
        char serial[16];
        std::snprintf(serial, sizeof serial, "DEMO-%04d", i + 1);
        d->values.NoSerie = serial;
        d->values.FechaOperacion = text::now_local();
        fleet.push_back(std::move(d));
    }

    std::atomic<bool> done{false};
    std::thread killer([&] {
        std::mt19937 rng(seed + 1);
        std::uniform_int_distribution<int> wait(100, 600);
        while (!done) {
            const long seen = proxy.replies();
            while (!done && proxy.replies() < seen + 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(wait(rng)));
            if (done)
                break;
            server.kill();
            server.start();
        }
    });

    const auto start = Clock::now();
    int rounds = 0;
    bool stuck = false;
    while (!stuck && (rounds == 0 || proxy.cuts() < target_cuts) && rounds < 20) {
        ++rounds;
        std::vector<std::jthread> agents;
        for (auto& d : fleet) {
            seed_day(*d, erp, rounds);
            agents.emplace_back([&, dev = d.get()] {
                Silent quiet;
                for (int attempt = 0; attempt < 200 && pending(dev->local) > 0; ++attempt) {
                    sync::CurlTransport wire(5000);
                    sync::SyncDriver driver(wire, dev->local, dev->values,
                                            dev->dir / "Conexion.ini",
                                            dev->dir / "Sincronizaciones.ini", quiet, quiet, quiet);
                    driver.SincronizarDocumentos();
                    ++dev->runs;
                }
            });
        }
        agents.clear();
        for (auto& d : fleet)
            stuck = stuck || pending(d->local) > 0;
    }
    done = true;
    killer.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int kills = server.kills();
    server.kill();

    db::Attachment a = db::Attachment::attach(company.string());
    const std::int64_t per_round = static_cast<std::int64_t>(devices) * rounds;
    const std::vector<Tally> tallies = {
        {"pedidos", per_round * kOrders,
         count(a, "SELECT COUNT(*) FROM DOCTOS_VE WHERE TIPO_DOCTO = 'P' AND FOLIO STARTING 'K'"),
         count(a,
               "SELECT COUNT(DISTINCT FOLIO) FROM DOCTOS_VE WHERE TIPO_DOCTO = 'P' AND FOLIO "
               "STARTING 'K'")},
        {"cobros", per_round * kCollections,
         count(a, "SELECT COUNT(*) FROM KXRUTA_CC WHERE FOLIO STARTING 'Q'"),
         count(a, "SELECT COUNT(DISTINCT FOLIO) FROM KXRUTA_CC WHERE FOLIO STARTING 'Q'")},
        {"visitas", per_round * kVisits, count(a, "SELECT COUNT(*) FROM KXRUTA_VISITAS"),
         count(a,
               "SELECT COUNT(*) FROM (SELECT DISTINCT AGENTE_ID, FECHA, HORA_INICIO FROM "
               "KXRUTA_VISITAS)")},
        {"depósitos", per_round * kDeposits,
         count(a, "SELECT COUNT(*) FROM DEPOSITOS_CC WHERE REFER_MOVTO_BANCARIO STARTING 'B'"),
         count(a,
               "SELECT COUNT(DISTINCT REFER_MOVTO_BANCARIO) FROM DEPOSITOS_CC WHERE "
               "REFER_MOVTO_BANCARIO STARTING 'B'")},
    };
    std::int64_t unconfirmed = 0;
    int runs = 0;
    for (auto& d : fleet) {
        unconfirmed += pending(d->local);
        runs += d->runs;
    }
    std::printf("sync_faults: %d devices, %d rounds, %d runs, %d cuts, %d server kills, %.1f s\n",
                devices, rounds, runs, proxy.cuts(), kills, seconds);
    std::printf("%-10s %9s %9s %9s %12s\n", "documento", "esperados", "guardados", "faltantes",
                "dos veces");
    bool ok = unconfirmed == 0 && proxy.cuts() >= target_cuts;
    for (const Tally& t : tallies) {
        const std::int64_t missing = t.expected - t.distinct;
        const std::int64_t twice = t.rows - t.distinct;
        // Padded by characters, not bytes.
        const auto extra =
            std::count_if(t.kind.begin(), t.kind.end(), [](char c) { return (c & 0xC0) == 0x80; });
        std::printf("%-*s %9lld %9lld %9lld %12lld\n", 10 + static_cast<int>(extra), t.kind.c_str(),
                    static_cast<long long>(t.expected), static_cast<long long>(t.distinct),
                    static_cast<long long>(missing), static_cast<long long>(twice));
        ok = ok && missing == 0 && twice == 0;
    }
    std::printf("sin confirmar en los dispositivos: %lld\n", static_cast<long long>(unconfirmed));
    std::printf("%s\n", ok ? "OK" : "FALLA");
    return ok ? 0 : 1;
}

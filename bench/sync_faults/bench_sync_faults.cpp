// Synchronisation faults: agents' devices, each with a day of documents in its own local
// database, run the documents synchronisation (the client as a child process of this program)
// against the real server (API_VelmorRuta, a child process) through a proxy that cuts connections
// at random points of the request, or of the reply inside its headers, just past them or inside
// its body, while the server is killed and started again and the client itself is killed at
// random points and run again on the same folder. Each device runs a few times per day; rounds of
// new days follow until the proxy has made enough cuts. Then, with no faults, every device runs
// again until its documents are all confirmed (at most a few quiet runs), a confirmed document
// must never go back, and the company database is counted.
//
// Usage: bench_sync_faults [--devices N] [--cuts N] [--seed N]
// (--client DIR --device N is the child: one run of the client on a device's folder.)
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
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

// Where a connection is cut: after some bytes of the request, or of the reply inside its
// headers, just past them or inside its body.
enum class Cut { None, Request, ReplyHeaders, PastHeaders, ReplyBody };
constexpr int kCutKinds = 5;
constexpr const char* kCutNames[kCutKinds] = {"", "petición", "encabezados", "tras encabezados",
                                              "cuerpo"};

// The length the reply's headers declare for its body, or npos.
std::size_t content_length(std::string_view headers) {
    std::string lower(headers);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return std::string::npos;
    }
    return std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

// A TCP proxy on 127.0.0.1 that forwards each connection to the server and cuts some of them
// after a random number of bytes of the request or at a random place of the reply. Quiet, it
// cuts nothing.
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
    int cuts(Cut kind) const { return by_kind_[static_cast<int>(kind)]; }
    long replies() const { return replies_; }
    void quiet() {
        std::lock_guard lock(mutex_);
        quiet_ = true;
    }

  private:
    struct Plan {
        Cut kind = Cut::None;
        std::size_t after = 0;  // request bytes, or reply bytes past the point the kind names
        double share = 0;       // of the headers or of the body, for the reply kinds
    };
    Plan plan() {
        std::lock_guard lock(mutex_);
        std::uniform_real_distribution<double> p(0, 1);
        Plan plan;
        if (quiet_ || p(rng_) >= probability_) {
            return plan;
        }
        const double k = p(rng_);
        plan.kind = k < 0.4   ? Cut::Request
                    : k < 0.6 ? Cut::ReplyHeaders
                    : k < 0.8 ? Cut::PastHeaders
                              : Cut::ReplyBody;
        plan.after = std::uniform_int_distribution<std::size_t>(0, 600)(rng_);
        plan.share = p(rng_);
        return plan;
    }
    // The reply byte at which the plan cuts, once the headers end at `end` (past the blank
    // line); npos for no cut.
    static std::size_t reply_cut(const Plan& p, std::string_view head, std::size_t end, Cut& kind) {
        kind = p.kind;
        if (p.kind == Cut::ReplyHeaders) {
            return 1 + static_cast<std::size_t>(p.share * static_cast<double>(end - 2));
        }
        const std::size_t body = content_length(head.substr(0, end));
        if (p.kind == Cut::ReplyBody && body != std::string::npos && body >= 2) {
            return end + 1 + static_cast<std::size_t>(p.share * static_cast<double>(body - 2));
        }
        if (p.kind == Cut::ReplyBody && body == std::string::npos) {
            return end + 1 + static_cast<std::size_t>(p.share * 64);
        }
        kind = Cut::PastHeaders;  // a body too short to cut inside
        return end;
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
    static bool write_all(int fd, const char* data, std::size_t len) {
        while (len > 0) {
            const ssize_t n = ::write(fd, data, len);
            if (n <= 0) {
                return false;
            }
            data += n;
            len -= static_cast<std::size_t>(n);
        }
        return true;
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
        const bool cut_reply = p.kind != Cut::None && p.kind != Cut::Request;
        std::size_t sent[2] = {0, 0};  // request bytes, reply bytes forwarded
        std::string reply;             // reply bytes read, while a reply cut is planned
        std::size_t reply_cut_at = std::string::npos;
        Cut done = Cut::None;
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buf[8192];
        bool cut = false;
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
                const bool is_reply = side == 1;
                if (n <= 0) {
                    // A reply that ended before its cut goes through whole.
                    if (is_reply && cut_reply && sent[1] < reply.size()) {
                        write_all(client, reply.data() + sent[1], reply.size() - sent[1]);
                        sent[1] = reply.size();
                    }
                    closed = true;
                    break;
                }
                std::size_t len = static_cast<std::size_t>(n);
                if (is_reply && cut_reply) {
                    reply.append(buf, len);
                    if (reply_cut_at == std::string::npos) {
                        const std::size_t end = reply.find("\r\n\r\n");
                        if (end == std::string::npos) {
                            continue;  // held until the headers are whole
                        }
                        reply_cut_at = reply_cut(p, reply, end + 4, done);
                    }
                    const std::size_t upto = std::min(reply.size(), reply_cut_at);
                    if (upto > sent[1] &&
                        !write_all(client, reply.data() + sent[1], upto - sent[1])) {
                        closed = true;
                    }
                    sent[1] = std::max(sent[1], upto);
                    cut = sent[1] == reply_cut_at;
                    continue;
                }
                if (p.kind == Cut::Request && !is_reply && sent[0] + len > p.after) {
                    len = p.after > sent[0] ? p.after - sent[0] : 0;
                    cut = true;
                    done = Cut::Request;
                }
                if (len > 0 && !write_all(fds[1 - side].fd, buf, len)) {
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
            ++by_kind_[static_cast<int>(done)];
        }
        ::close(server);
        ::close(client);
    }

    int upstream_;
    double probability_;
    std::mt19937 rng_;
    int listen_ = -1;
    int port_ = 0;
    bool quiet_ = false;  // under mutex_
    std::atomic<bool> stop_{false};
    std::atomic<int> cuts_{0};
    std::atomic<int> by_kind_[kCutKinds] = {};
    std::atomic<long> replies_{0};
    std::mutex mutex_;
    std::thread thread_;
    std::vector<std::thread> relays_;
};

class Silent : public sync::Prompt, public sync::NoProgress, public sync::NoHooks {
  public:
    void message(const std::string& text) override { messages.push_back(text); }
    bool confirm(const std::string&) override { return true; }
    std::vector<std::string> messages;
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

// One device: its folder, settings and local database. The client runs as a child process on
// the folder; the bench's own attachment, closed while the client runs, seeds and counts.
struct Device {
    int index = 0;
    testkit::TempDir dir{"sync-faults-device"};
    db::Attachment local;
    int runs = 0;
    std::chrono::milliseconds typical{400};  // of a run that ended by itself
};

std::string serial(int index) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "DEMO-%04d", index);
    return buf;
}

// The child: one documents synchronisation of the device in `dir`; its closing notes and the
// start of its messages are appended to notas.log there. It tells the bench on descriptor 3 when
// its attachment is open ('A') and when the synchronisation is over ('D'), and waits for the bench
// on descriptor 4 before it detaches: the bench kills it only in between, as a process killed
// inside the engine's attach or detach leaves its shared trace section locked for every other
// process.
int run_client(const fs::path& dir, int index) {
    const auto tell = [](char c) { return ::write(3, &c, 1) == 1; };
    db::Attachment local = db::Attachment::attach((dir / "LOCAL.FDB").string());
    client::ProgramValues values;
    values.settings = client::load_settings(dir / "Conexion.ini").value();
    values.NoSerie = serial(index);
    values.FechaOperacion = text::now_local();
    Silent quiet;
    sync::CurlTransport wire(5000);
    sync::SyncDriver driver(wire, local, values, dir / "Conexion.ini", dir / "Sincronizaciones.ini",
                            quiet, quiet, quiet);
    const bool told = tell('A');
    driver.SincronizarDocumentos();
    std::ofstream log(dir / "notas.log", std::ios::app);
    for (const std::string& note : driver.notes())
        log << note << '\n';
    for (std::string text : quiet.messages) {
        std::replace(text.begin(), text.end(), '\r', ' ');
        log << "mensaje: " << text.substr(0, 240) << '\n';
    }
    log << "--\n";
    log.close();
    if (told && tell('D')) {
        char ack = 0;
        [[maybe_unused]] const ssize_t n = ::read(4, &ack, 1);
    }
    return 0;
}

enum class RunEnd { Finished, Killed, Failed };

// Runs the client once on the device's folder. With `kill_after`, kills it (SIGKILL) that long
// after its attachment is open unless its synchronisation is over by then. A run that takes
// longer than two minutes is killed and counted as failed.
RunEnd run_once(const fs::path& self, Device& d,
                std::optional<std::chrono::milliseconds> kill_after) {
    const std::string exe = self.string(), dir = d.dir.path().string(),
                      index = std::to_string(d.index);
    const char* argv[] = {exe.c_str(), "--client", dir.c_str(), "--device", index.c_str(), nullptr};
    int report[2], ack[2];
    if (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(ack, O_CLOEXEC) != 0) {
        return RunEnd::Failed;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    posix_spawn_file_actions_adddup2(&actions, ack[0], 4);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr,
                                      const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    ::close(ack[0]);
    const auto finish = [&](RunEnd end) {
        ::close(report[0]);
        ::close(ack[1]);
        return end;
    };
    if (spawned != 0) {
        return finish(RunEnd::Failed);
    }
    const auto start = Clock::now();
    std::optional<Clock::time_point> attached, over;
    bool open = true;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        pollfd fd{report[0], POLLIN, 0};
        if (open && ::poll(&fd, 1, 2) > 0) {
            char c = 0;
            if (::read(report[0], &c, 1) != 1) {
                open = false;
            } else if (c == 'A') {
                attached = Clock::now();
            } else if (c == 'D') {
                over = Clock::now();
                [[maybe_unused]] const ssize_t n = ::write(ack[1], "K", 1);
            }
        } else if (!open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const bool hung = Clock::now() - start > std::chrono::minutes(2);
        if (hung || (kill_after && attached && !over && Clock::now() - *attached >= *kill_after)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            if (hung) {
                std::fprintf(stderr, "dispositivo %d: corrida bloqueada, terminada\n", d.index);
            }
            return finish(hung ? RunEnd::Failed : RunEnd::Killed);
        }
    }
    if (attached && over) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(*over - *attached);
        d.typical = (d.typical * 3 + took) / 4;
    }
    return finish(WIFEXITED(status) && WEXITSTATUS(status) == 0 ? RunEnd::Finished
                                                                : RunEnd::Failed);
}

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

// The device's confirmed documents, by kind and id.
std::set<std::string> confirmed(db::Attachment& local) {
    db::Transaction tr(local);
    db::Statement st(tr,
                     "SELECT 'P' || PEDIDO_ID FROM KXRUTA_PEDIDOS WHERE ESTATUS = 'C' UNION ALL "
                     "SELECT 'Q' || COBRO_ID FROM KXRUTA_COBROS WHERE ESTATUS = 'C' UNION ALL "
                     "SELECT 'V' || VISITA_ID FROM KXRUTA_VISITAS WHERE SINCRONIZADO = 'S' "
                     "UNION ALL SELECT 'B' || DEPOSITO_CC_ID FROM KXRUTA_DEPOSITOS_CC WHERE "
                     "ESTATUS = 'S'");
    st.open();
    std::set<std::string> ids;
    while (st.fetch())
        ids.insert(st.get_text(0).value_or(""));
    return ids;
}

// The statuses of the device's documents not confirmed, e.g. "pedidos E:2 cobros N:1".
std::string unconfirmed_states(db::Attachment& local) {
    db::Transaction tr(local);
    db::Statement st(tr,
                     "SELECT 'pedidos', COALESCE(ESTATUS, '-'), COUNT(*) FROM KXRUTA_PEDIDOS "
                     "WHERE COALESCE(ESTATUS, '-') <> 'C' GROUP BY 1, 2 UNION ALL "
                     "SELECT 'cobros', COALESCE(ESTATUS, '-'), COUNT(*) FROM KXRUTA_COBROS "
                     "WHERE COALESCE(ESTATUS, '-') <> 'C' GROUP BY 1, 2 UNION ALL "
                     "SELECT 'visitas', COALESCE(SINCRONIZADO, '-'), COUNT(*) FROM "
                     "KXRUTA_VISITAS WHERE COALESCE(SINCRONIZADO, '-') <> 'S' GROUP BY 1, 2 "
                     "UNION ALL SELECT 'depositos', COALESCE(ESTATUS, '-'), COUNT(*) FROM "
                     "KXRUTA_DEPOSITOS_CC WHERE COALESCE(ESTATUS, '-') <> 'S' GROUP BY 1, 2");
    st.open();
    std::string out;
    while (st.fetch())
        out += " " + st.get_text(0).value_or("") + " " + st.get_text(1).value_or("") + ":" +
               st.get_text(2).value_or("");
    return out;
}

struct Tally {
    std::string kind;
    std::int64_t expected, rows, distinct;
};

}  // namespace

int main(int argc, char** argv) {
    int devices = 4, target_cuts = 100;
    unsigned seed = 20261219;
    std::string client_dir;
    int client_device = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view opt = argv[i];
        if (opt == "--devices")
            devices = std::stoi(argv[i + 1]);
        else if (opt == "--cuts")
            target_cuts = std::stoi(argv[i + 1]);
        else if (opt == "--seed")
            seed = static_cast<unsigned>(std::stoul(argv[i + 1]));
        else if (opt == "--client")
            client_dir = argv[i + 1];
        else if (opt == "--device")
            client_device = std::stoi(argv[i + 1]);
    }
    if (!client_dir.empty()) {
        return run_client(client_dir, client_device);
    }
    const fs::path self = fs::read_symlink("/proc/self/exe");
    // The engine's lock files of this bench and its children, apart from every other process: a
    // server killed inside the engine's shared sections can then stall only this bench.
    testkit::TempDir locks("sync-faults-locks");
    ::setenv("FIREBIRD_LOCK", locks.path().c_str(), 1);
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

    std::atomic<int> client_kills{0}, client_failures{0};
    std::atomic<std::int64_t> regressions{0};
    // One run of the device's client; a confirmed document that is not confirmed afterwards
    // went back.
    const auto run = [&](Device& d, std::optional<std::chrono::milliseconds> kill_after) {
        const std::set<std::string> before = confirmed(d.local);
        // A process killed inside the engine's lock table leaves it locked for any other process
        // attached to the database: the client runs alone on its own, as on the device.
        d.local.detach();
        const RunEnd end = run_once(self, d, kill_after);
        d.local = db::Attachment::attach((d.dir / "LOCAL.FDB").string());
        ++d.runs;
        client_kills += end == RunEnd::Killed;
        client_failures += end == RunEnd::Failed;
        const std::set<std::string> after = confirmed(d.local);
        regressions += std::count_if(before.begin(), before.end(),
                                     [&](const std::string& id) { return !after.contains(id); });
    };

    // Faulted: rounds of a new day per device, each device running a few times under cuts,
    // server kills and kills of its own client, until the proxy has made enough cuts.
    constexpr int kFaultedRuns = 10;
    const auto start = Clock::now();
    int rounds = 0;
    while ((rounds == 0 || proxy.cuts() < target_cuts) && rounds < 20) {
        ++rounds;
        std::vector<std::jthread> agents;
        for (auto& d : fleet) {
            seed_day(*d, erp, rounds);
            agents.emplace_back([&, dev = d.get()] {
                std::mt19937 rng(seed + 100 * static_cast<unsigned>(rounds) +
                                 static_cast<unsigned>(dev->index));
                std::uniform_real_distribution<double> p(0, 1);
                for (int attempt = 0; attempt < kFaultedRuns && pending(dev->local) > 0;
                     ++attempt) {
                    std::optional<std::chrono::milliseconds> kill_after;
                    if (p(rng) < 0.25) {
                        kill_after = std::chrono::milliseconds(static_cast<long>(
                            p(rng) * 1.2 * static_cast<double>(dev->typical.count())));
                    }
                    run(*dev, kill_after);
                }
            });
        }
    }
    done = true;
    killer.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const int kills = server.kills();

    // Quiet: no cuts, no kills; every device runs again, at least once, until all its documents
    // are confirmed.
    constexpr int kQuietRuns = 5;
    proxy.quiet();
    std::vector<int> converged_after(fleet.size(), -1);
    int quiet_runs = 0;
    // The unconfirmed documents now, per device; a device converged after the quiet run that
    // left it none, as long as none comes back.
    const auto tell = [&](const std::string& when) {
        std::int64_t left = 0;
        std::string each;
        for (std::size_t i = 0; i < fleet.size(); ++i) {
            const std::int64_t n = pending(fleet[i]->local);
            left += n;
            each += (i == 0 ? "" : " ") + std::to_string(n);
            converged_after[i] = n > 0                    ? -1
                                 : converged_after[i] < 0 ? quiet_runs
                                                          : converged_after[i];
        }
        std::printf("%s: sin confirmar %lld (por dispositivo: %s)\n", when.c_str(),
                    static_cast<long long>(left), each.c_str());
        std::fflush(stdout);
    };
    tell("al terminar las fallas");
    while (quiet_runs == 0 ||
           (quiet_runs < kQuietRuns && std::find(converged_after.begin(), converged_after.end(),
                                                 -1) != converged_after.end())) {
        ++quiet_runs;
        {
            std::vector<std::jthread> agents;
            for (auto& d : fleet)
                agents.emplace_back([&, dev = d.get()] { run(*dev, std::nullopt); });
        }
        tell("corrida tranquila " + std::to_string(quiet_runs));
    }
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
    std::printf(
        "cortes: %d en la petición, %d en los encabezados, %d tras los encabezados, %d en "
        "el cuerpo; cliente matado %d veces, %d fallas del cliente\n",
        proxy.cuts(Cut::Request), proxy.cuts(Cut::ReplyHeaders), proxy.cuts(Cut::PastHeaders),
        proxy.cuts(Cut::ReplyBody), client_kills.load(), client_failures.load());
    std::printf("confirmados que volvieron atrás: %lld\n", static_cast<long long>(regressions));
    int converged = 0, slowest = 0;
    for (std::size_t i = 0; i < fleet.size(); ++i) {
        if (converged_after[i] >= 0) {
            ++converged;
            slowest = std::max(slowest, converged_after[i]);
        } else {
            std::printf("dispositivo %d sin converger:%s\n", fleet[i]->index,
                        unconfirmed_states(fleet[i]->local).c_str());
        }
    }
    if (converged == devices)
        std::printf("convergencia: los %d dispositivos, tras %d corridas tranquilas\n", devices,
                    slowest);
    else
        std::printf("convergencia: %d de %d dispositivos tras %d corridas tranquilas\n", converged,
                    devices, quiet_runs);
    ok = ok && converged == devices && regressions == 0 && client_failures == 0;
    std::printf("%s\n", ok ? "OK" : "FALLA");
    return ok ? 0 : 1;
}

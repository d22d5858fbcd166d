// The client's first load of a large company over loopback, end to end (every catalogue's
// road, writes and commits into a fresh local database), against the server-side time of the
// same blocks: every request the load made, sent again back to back without writing anything,
// as bench_blocks times the server. Prints both, their ratio, where the load's time went (waiting
// for the server, writing the local database, the rest), its rows per second and the client's
// memory (the server runs as a process of its own, so the figures are the client's alone), and
// the CPU seconds of the client and of the server process, in all and per road (articles,
// customers, policies; the part in the kernel apart) with the road's requests, local writing and
// the local database's pages (read from and written to its file, fetched from its page cache),
// per 1000 rows: figures that stay meaningful on a loaded machine, the pages exactly so. Two
// companies, the larger (100,000 articles, 20,000 customers by default) and the smaller (half of
// it), so that a cost growing faster than the company shows in the rows per second; on a machine
// too slow for the larger, --small-articles 0 runs the larger size alone, and --articles and
// --customers set it.
//
// --no-replay leaves out the second sending of the requests (it doubles the run's time).
// --local-cache N attaches the local database with a page cache of N pages (0: the engine's
// default) in place of the client's own.
// --runs N loads each company N times, the sizes taking turns, and compares the medians of the
// rows per second and the per-road figures of all the runs: a single pair of loads moves with
// the disk's moment more than the 10 % it is compared against.
// --no-forced-writes has the company and the local database write their pages through the
// system's cache, so that the figures tell the program's cost apart from a busy disk's.
//
// bench_first_load [--articles N] [--customers N] [--small-articles N] [--small-customers N]
//                  [--no-replay] [--local-cache N] [--runs N] [--no-forced-writes]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/common/cpu_time.h"
#include "bench/common/runner.h"
#include "client/settings.h"
#include "client/sync/catalogue_roads.h"
#include "client/sync/driver.h"
#include "platform/ini/ini.h"
#include "platform/text/dates.h"
#include "sql/demo_data.h"
#include "testing/local_database.h"
#include "testing/server.h"

using namespace velmor;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Resident and peak resident memory of this process, in MB.
double status_mb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
        }
    }
    return 0;
}

// The libcurl wire, keeping every request it sent and the time its replies took.
class RecordingWire : public sync::Transport {
  public:
    std::vector<std::pair<std::string, std::string>> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    std::size_t count() const {
        std::lock_guard lock(mutex_);
        return sent_.size();
    }
    double seconds() const {
        std::lock_guard lock(mutex_);
        return seconds_;
    }
    std::size_t bytes() const {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

  protected:
    sync::HttpReply exchange(const std::string& url, std::string_view body,
                             sync::Delivery delivery) override {
        const auto t0 = Clock::now();
        sync::HttpReply reply = curl_.post(url, body, delivery);
        std::lock_guard lock(mutex_);
        seconds_ += since(t0);
        bytes_ += reply.body.size();
        sent_.emplace_back(url, std::string(body));
        return reply;
    }

  private:
    sync::CurlTransport curl_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> sent_;
    double seconds_ = 0;
    std::size_t bytes_ = 0;
};

// What a run counts as it goes: a step's share is the difference between two marks.
struct Counts {
    double client_cpu = 0;
    double server_cpu = 0;
    double client_system = 0;  // of the CPU, in the kernel
    double server_system = 0;
    double writing = 0;  // s
    std::size_t requests = 0;
    // The local database's pages: read from and written to its file, and looked up in its
    // page cache.
    std::int64_t page_reads = 0;
    std::int64_t page_writes = 0;
    std::int64_t page_fetches = 0;

    // Adds what was counted from a to b.
    void add_between(const Counts& a, const Counts& b) {
        client_cpu += b.client_cpu - a.client_cpu;
        server_cpu += b.server_cpu - a.server_cpu;
        client_system += b.client_system - a.client_system;
        server_system += b.server_system - a.server_system;
        writing += b.writing - a.writing;
        requests += b.requests - a.requests;
        page_reads += b.page_reads - a.page_reads;
        page_writes += b.page_writes - a.page_writes;
        page_fetches += b.page_fetches - a.page_fetches;
    }
};

// Where a run stood at the start of a step: its figures so far.
struct Mark : Counts {
    Clock::time_point at;
};

// The attachment's page reads, writes and fetches so far, into the mark.
void count_pages(db::Attachment& attachment, Mark& mark) {
    db::Transaction t(attachment, db::TransactionOptions().set_read_only());
    db::Statement st(t,
                     "SELECT I.MON$PAGE_READS, I.MON$PAGE_WRITES, I.MON$PAGE_FETCHES FROM "
                     "MON$ATTACHMENTS A JOIN MON$IO_STATS I ON I.MON$STAT_ID = A.MON$STAT_ID "
                     "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    st.open();
    if (st.fetch()) {
        mark.page_reads = st.get_int64(0).value_or(0);
        mark.page_writes = st.get_int64(1).value_or(0);
        mark.page_fetches = st.get_int64(2).value_or(0);
    }
}

struct Quiet : sync::Prompt, sync::Progress, sync::ProgramHooks {
    void message(const std::string& text) override { messages.push_back(text); }
    bool confirm(const std::string&) override { return true; }
    void range(int) override {}
    void position(int) override {
        const auto now = Clock::now();
        if (started) {
            steps.push_back(std::chrono::duration<double>(now - last).count());
        }
        started = true;
        last = now;
        marks.push_back(mark());
    }
    bool started = false;
    Clock::time_point last;
    std::vector<double> steps;
    std::function<Mark()> mark;  // called on the run's thread
    std::vector<Mark> marks;
    void status(const std::string&) override {}
    void ActualizaMenuAgente(const std::string&, bool) override {}
    void SetAutCobros(const std::string&) override {}
    void SetActivarDepositos(const std::string&) override {}
    std::vector<std::string> messages;
};

// Samples the resident memory while the load runs.
class MemorySampler {
  public:
    MemorySampler() {
        thread_ = std::thread([this] {
            while (!done_) {
                {
                    std::lock_guard lock(mutex_);
                    samples_.push_back(status_mb("VmRSS:"));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    }
    ~MemorySampler() { stop(); }
    void stop() {
        done_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Largest sample of each quarter of the run.
    std::vector<double> quarters() const {
        std::lock_guard lock(mutex_);
        std::vector<double> q(4, 0.0);
        for (std::size_t i = 0; i < samples_.size(); ++i) {
            double& m = q[std::min<std::size_t>(3, i * 4 / samples_.size())];
            m = std::max(m, samples_[i]);
        }
        return q;
    }

  private:
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::vector<double> samples_;
    std::thread thread_;
};

double share(double part, double whole) {
    return whole > 0 ? 100.0 * part / whole : 0.0;
}

// The road a step belongs to, by the first request it sends.
std::string road_of(std::string_view url) {
    static constexpr std::pair<std::string_view, std::string_view> kFirstRequests[] = {
        {"/BuscarUltArticulo", "articles"},
        {"/BuscarUltCliente", "customers"},
        {"/BuscarUltDirCliente", "customers"},
        {"/ExistenDsctoCliArt", "policies"},
    };
    for (const auto& [method, road] : kFirstRequests) {
        if (url.ends_with(method)) {
            return std::string(road);
        }
    }
    return "other";
}

struct RoadFigures : Counts {
    double seconds = 0;
    long long rows = 0;

    void add(const RoadFigures& other) {
        add_between(Counts{}, other);
        seconds += other.seconds;
        rows += other.rows;
    }
};

struct SizeFigures {
    double seconds = 0;
    long long rows = 0;
    std::map<std::string, RoadFigures> roads;
};

// Per 1000 rows of the road.
double per_k(double value, long long rows) {
    return rows > 0 ? 1000.0 * value / static_cast<double>(rows) : 0.0;
}

struct Options {
    bool replayed = true;
    int local_cache = -1;  // pages; -1: as the client attaches it
    int runs = 1;          // first loads of each company
    bool forced_writes = true;
};

// A demo company, made once and loaded as many times as the runs ask.
std::unique_ptr<testkit::ServerHarness> make_company(const erp::DemoSize& size,
                                                     const Options& options) {
    const auto t0 = Clock::now();
    auto company = std::make_unique<testkit::ServerHarness>(
        testkit::ServerOptions{.tag = "first-load", .demo = size});
    company->stop();
    if (!options.forced_writes) {
        // The setting stays in the database's header for the server's attachments.
        db::Attachment::attach(company->database().string(),
                               db::AttachOptions().set_forced_writes(false))
            .detach();
    }
    std::printf("demo company: %d articles, %d customers, made in %.1f s\n", size.articles,
                size.customers, since(t0));
    return company;
}

// One first load of the company into a fresh local database, measured and printed.
SizeFigures first_load(const testkit::ServerHarness& company, const erp::DemoSize& size,
                       const Options& options) {
    const bool replayed = options.replayed;
    auto t0 = Clock::now();
    std::printf("\n== first load of %d articles, %d customers; blocks of 500\n", size.articles,
                size.customers);
    {
        std::ifstream in("/proc/loadavg");
        std::string load;
        std::getline(in, load);
        std::printf("load average: %s\n", load.c_str());
    }
    testkit::ServerProcess server(company.folder());

    testkit::TempDatabase local = testkit::temp_local_database({.tag = "first-load"});
    if (options.local_cache >= 0 || !options.forced_writes) {
        db::AttachOptions o;
        if (options.local_cache >= 0) {
            o.set_buffers(options.local_cache);
        }
        if (!options.forced_writes) {
            o.set_forced_writes(false);
        }
        local.attachment().detach();
        local.attachment() = db::Attachment::attach(local.file().string(), o);
    }
    {
        db::Transaction t(local.attachment(), db::TransactionOptions().set_read_only());
        db::Statement st(t, "SELECT MON$PAGE_BUFFERS, MON$PAGE_SIZE FROM MON$DATABASE");
        st.execute();
        const std::int64_t pages = st.get_int64(0).value_or(0);
        const std::int64_t page_size = st.get_int64(1).value_or(0);
        std::printf("local page cache: %lld pages of %lld bytes (%.1f MB)\n",
                    static_cast<long long>(pages), static_cast<long long>(page_size),
                    static_cast<double>(pages * page_size) / (1024.0 * 1024.0));
    }
    const auto folder = local.dir().path();
    ::setenv("VELMOR_REGISTRY", (folder / "registry.ini").c_str(), 1);
    ini::IniFile settings;
    settings.set("CONEXION", "IPservidor",
                 "http://127.0.0.1:" + std::to_string(server.port()) + "/");
    settings.set("CONEXION", "NuevoCliente", "S");
    settings.set("CONEXION", "SincronizarAlmacenes", "S");
    settings.save(folder / "Conexion.ini");
    client::ProgramValues values;
    values.settings = client::load_settings(folder / "Conexion.ini").value();
    values.NoSerie = std::string(erp::kDemoSerial);
    values.FechaOperacion = text::now_local();

    RecordingWire wire;
    Quiet quiet;
    sync::RunTimes times;
    const pid_t server_pid = server.pid();
    quiet.mark = [&] {
        const bench::CpuSeconds client = bench::own_cpu();
        const bench::CpuSeconds server_side = bench::process_cpu(server_pid);
        Mark m;
        m.at = Clock::now();
        m.client_cpu = client.total();
        m.server_cpu = server_side.total();
        m.client_system = client.system;
        m.server_system = server_side.system;
        m.writing = std::chrono::duration<double>(times.writing).count();
        m.requests = wire.count();
        count_pages(local.attachment(), m);
        return m;
    };
    const double rss_before = status_mb("VmRSS:");
    sync::SyncDriver driver(wire, local.attachment(), values, folder / "Conexion.ini",
                            folder / "Sincronizaciones.ini", quiet, quiet, quiet);
    sync::add_catalogue_roads(driver);
    driver.measure(&times);
    MemorySampler memory;
    const Mark begin = quiet.mark();
    t0 = Clock::now();
    const sync::RunResult result = driver.SincronizarTodo(sync::Period::CargaInicial, "T");
    const double client_seconds = since(t0);
    const Mark end = quiet.mark();
    quiet.marks.push_back(end);
    memory.stop();
    if (result.outcome != sync::Outcome::Completed) {
        throw std::runtime_error("first load failed: " +
                                 (quiet.messages.empty() ? "?" : quiet.messages.back()));
    }
    const auto sent = wire.sent();

    // The same requests again, back to back, nothing written.
    sync::CurlTransport replay;
    t0 = Clock::now();
    for (const auto& [url, body] : sent) {
        if (!replayed) {
            break;
        }
        replay.post(url, body);
    }
    const double server_seconds = since(t0);

    db::Transaction tr(local.attachment());
    auto count = [&](const char* sql) {
        db::Statement st(tr, sql);
        st.open();
        st.fetch();
        return static_cast<long long>(st.get_int64(0).value_or(0));
    };
    const long long articles = count("SELECT COUNT(*) FROM KXRUTA_ARTICULOS");
    const long long customers = count("SELECT COUNT(*) FROM KXRUTA_CLIENTES");
    const long long consignees = count("SELECT COUNT(*) FROM KXRUTA_DIRS_CLIENTES");
    const long long policies = count(
        "SELECT (SELECT COUNT(*) FROM KXRUTA_CLI_ARTS) + (SELECT COUNT(*) FROM KXRUTA_CLI_LINEA) "
        "+ (SELECT COUNT(*) FROM KXRUTA_CLI_GRUPO) FROM RDB$DATABASE");
    const long long rows = articles + customers + consignees + policies;
    SizeFigures figures{client_seconds, rows, {}};
    for (std::size_t i = 0; i + 1 < quiet.marks.size(); ++i) {
        const Mark& a = quiet.marks[i];
        const Mark& b = quiet.marks[i + 1];
        RoadFigures& road =
            figures.roads[a.requests < b.requests ? road_of(sent[a.requests].first) : "other"];
        road.seconds += std::chrono::duration<double>(b.at - a.at).count();
        road.add_between(a, b);
    }
    figures.roads["articles"].rows = articles;
    figures.roads["customers"].rows = customers + consignees;
    figures.roads["policies"].rows = policies;
    std::printf("local database: %lld articles, %lld customers, %lld consignees, %lld policies\n",
                articles, customers, consignees, policies);
    std::printf("requests: %zu, %.1f MB of replies; the replies took %.2f s in all\n", sent.size(),
                static_cast<double>(wire.bytes()) / 1e6, wire.seconds());
    std::printf("client first load, end to end: %.2f s; %.0f rows/s, %.0f requests/s\n",
                client_seconds, static_cast<double>(rows) / client_seconds,
                static_cast<double>(sent.size()) / client_seconds);
    const double waiting = std::chrono::duration<double>(times.waiting).count();
    const double writing = std::chrono::duration<double>(times.writing).count();
    const double rest = client_seconds - waiting - writing;
    std::printf(
        "  of it: waiting for the server's replies %.2f s (%.0f %%), writing the local "
        "database %.2f s (%.0f %%), the rest %.2f s (%.0f %%)\n",
        waiting, share(waiting, client_seconds), writing, share(writing, client_seconds), rest,
        share(rest, client_seconds));
    std::printf(
        "CPU of the load: client %.2f s, server %.2f s (%.2f s together for %.0f s of wall)\n",
        end.client_cpu - begin.client_cpu, end.server_cpu - begin.server_cpu,
        end.client_cpu - begin.client_cpu + end.server_cpu - begin.server_cpu, client_seconds);
    std::printf(
        "per road: wall s, requests, local writing s, client CPU s, server CPU s; per 1000 rows: "
        "requests, writing ms, client CPU ms, server CPU ms (of them in the kernel); local pages "
        "read, written, fetched\n");
    for (const auto& [name, r] : figures.roads) {
        std::printf(
            "  %-9s %8lld rows %7.1f s %7zu req %6.1f s %6.1f s %6.1f s | %6.1f req %6.0f ms "
            "%6.0f ms (%4.0f) %6.0f ms (%4.0f) | %6.0f %6.0f %7.0f\n",
            name.c_str(), r.rows, r.seconds, r.requests, r.writing, r.client_cpu, r.server_cpu,
            per_k(static_cast<double>(r.requests), r.rows), per_k(1000 * r.writing, r.rows),
            per_k(1000 * r.client_cpu, r.rows), per_k(1000 * r.client_system, r.rows),
            per_k(1000 * r.server_cpu, r.rows), per_k(1000 * r.server_system, r.rows),
            per_k(static_cast<double>(r.page_reads), r.rows),
            per_k(static_cast<double>(r.page_writes), r.rows),
            per_k(static_cast<double>(r.page_fetches), r.rows));
    }
    if (replayed) {
        std::printf("server-side time of the same blocks: %.2f s\n", server_seconds);
        std::printf("ratio client / server: %.2f (goal <= 1.5)\n", client_seconds / server_seconds);
    }
    std::printf("time between progress steps (s):");
    for (const double t : quiet.steps) {
        std::printf(" %.1f", t);
    }
    std::printf("\n");
    const std::vector<double> q = memory.quarters();
    std::printf(
        "client RSS: %.1f MB before; largest per quarter of the load %.1f / %.1f / %.1f / %.1f "
        "MB; peak RSS %.1f MB\n",
        rss_before, q[0], q[1], q[2], q[3], status_mb("VmHWM:"));
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    // Each line as it comes: a run of both sizes takes many minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    erp::DemoSize large, small;
    large.set_articles(100000).set_customers(20000);
    int small_articles = -1, small_customers = -1;
    Options options;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--no-replay") {
            options.replayed = false;
            --i;
            continue;
        }
        if (option == "--no-forced-writes") {
            options.forced_writes = false;
            --i;
            continue;
        }
        const int value = i + 1 < argc ? std::atoi(argv[i + 1]) : -1;
        if (option == "--articles" && value > 0) {
            large.set_articles(value);
        } else if (option == "--customers" && value > 0) {
            large.set_customers(value);
        } else if (option == "--small-articles" && value >= 0) {
            small_articles = value;
        } else if (option == "--small-customers" && value >= 0) {
            small_customers = value;
        } else if (option == "--local-cache" && value >= 0) {
            options.local_cache = value;
        } else if (option == "--runs" && value > 0) {
            options.runs = value;
        } else {
            std::fprintf(stderr,
                         "uso: bench_first_load [--articles N] [--customers N] "
                         "[--small-articles N] [--small-customers N] [--no-replay] "
                         "[--local-cache N] [--runs N] [--no-forced-writes]\n");
            return 2;
        }
    }
    small.set_articles(small_articles >= 0 ? small_articles : large.articles / 2)
        .set_customers(small_customers >= 0 ? small_customers : large.customers / 2);
    try {
        std::vector<erp::DemoSize> sizes;
        if (small.articles > 0 && small.customers > 0) {
            sizes.push_back(small);
        }
        sizes.push_back(large);
        std::vector<std::unique_ptr<testkit::ServerHarness>> companies;
        for (const erp::DemoSize& size : sizes) {
            companies.push_back(make_company(size, options));
        }
        // The sizes take turns, so that a disk slower at one moment of the run weighs on both.
        std::vector<std::vector<SizeFigures>> figures(sizes.size());
        for (int run = 0; run < options.runs; ++run) {
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                if (options.runs > 1) {
                    std::printf("\n-- run %d of %d", run + 1, options.runs);
                }
                figures[i].push_back(first_load(*companies[i], sizes[i], options));
            }
        }
        std::vector<double> medians;
        std::printf("\nrows per second, end to end:\n");
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            std::vector<double> rates;
            std::printf("  %d / %d:", sizes[i].articles, sizes[i].customers);
            for (const SizeFigures& f : figures[i]) {
                rates.push_back(static_cast<double>(f.rows) / f.seconds);
                std::printf(" %.0f (%lld rows in %.2f s)", rates.back(), f.rows, f.seconds);
            }
            medians.push_back(bench::quantile(rates, 0.5));
            if (rates.size() > 1) {
                std::printf("; median %.0f", medians.back());
            }
            std::printf("\n");
        }
        if (sizes.size() == 2) {
            std::printf("larger against smaller: %+.1f %% rows/s%s (goal within 10 %%)\n",
                        100.0 * (medians[1] - medians[0]) / medians[0],
                        options.runs > 1 ? " of the medians" : "");
            // Each road's counts over all the runs of a size.
            std::map<std::string, RoadFigures> totals[2];
            for (std::size_t i = 0; i < 2; ++i) {
                for (const SizeFigures& f : figures[i]) {
                    for (const auto& [name, road] : f.roads) {
                        totals[i][name].add(road);
                    }
                }
            }
            auto growth = [](double small_value, double large_value) {
                return small_value > 0 ? 100.0 * (large_value - small_value) / small_value : 0.0;
            };
            std::printf(
                "per 1000 rows, larger against smaller: wall, requests, writing, client CPU, "
                "server CPU (client, server in the kernel); local pages read, written, fetched\n");
            for (const char* name : {"articles", "customers", "policies"}) {
                const RoadFigures& s = totals[0][name];
                const RoadFigures& l = totals[1][name];
                auto k = [](const RoadFigures& r, double v) { return per_k(v, r.rows); };
                std::printf(
                    "  %-9s %+6.1f %% %+6.1f %% %+6.1f %% %+6.1f %% %+6.1f %% (%+6.1f %% %+6.1f "
                    "%%); %+6.1f %% %+6.1f %% %+6.1f %%\n",
                    name, growth(k(s, s.seconds), k(l, l.seconds)),
                    growth(k(s, static_cast<double>(s.requests)),
                           k(l, static_cast<double>(l.requests))),
                    growth(k(s, s.writing), k(l, l.writing)),
                    growth(k(s, s.client_cpu), k(l, l.client_cpu)),
                    growth(k(s, s.server_cpu), k(l, l.server_cpu)),
                    growth(k(s, s.client_system), k(l, l.client_system)),
                    growth(k(s, s.server_system), k(l, l.server_system)),
                    growth(k(s, static_cast<double>(s.page_reads)),
                           k(l, static_cast<double>(l.page_reads))),
                    growth(k(s, static_cast<double>(s.page_writes)),
                           k(l, static_cast<double>(l.page_writes))),
                    growth(k(s, static_cast<double>(s.page_fetches)),
                           k(l, static_cast<double>(l.page_fetches))));
            }
        }
        std::printf(
            "the goal end to end: <= 2x the time bench_blocks fetches the same rows directly "
            "from the ERP\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_first_load: %s\n", e.what());
        return 1;
    }
}

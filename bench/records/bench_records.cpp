// Calls per second of GetCatArticulos and GetCatClientes on a demo company (20,000 articles,
// 5,000 customers): through the server over loopback at 1 and 32 connections, and the same
// method bodies run in-process from 1, 8 and 32 threads over open attachments, and at 1 with
// each call handed to a thread of its own and waited for (what a call through any server pays
// at least); the ratio of the server at 32 to in-process at 32 and to the best in-process
// figure, of the server at 1 to in-process at 1 and to in-process handed over; the median and
// 90th percentile time of a single call, the process's CPU time and context switches per call;
// and the median time of a bare transaction on the same database, the part of a call the disk
// decides. Options: --method NAME (one of the two only), --single (the runs at 1 connection and
// 1 thread only), --seconds N (of each run, 3 by default), --only server|direct (with
// --single), --no-forced-writes (the company database writes its pages through the system's
// cache: the figures then tell the program's cost apart from a busy disk's).
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/runner.h"
#include "platform/db/db.h"
#include "platform/text/codepage.h"
#include "server/call.h"
#include "server/http_front.h"
#include "server/method_table.h"
#include "sql/demo_data.h"
#include "sql/erp_schema.h"
#include "testing/rest_client.h"
#include "testing/server.h"
#include "testing/temp_database.h"

using namespace velmor;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    std::string method;  // empty: both
    bool single = false;
    std::string only;  // "server", "direct" or empty: both
    std::chrono::duration<double> run_time = std::chrono::seconds(3);
    bool forced_writes = true;
};

using Figures = bench::RunFigures;

constexpr std::chrono::seconds kWarmUp{3};

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Voluntary and involuntary context switches of all the process's threads so far.
double context_switches() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_nvcsw + u.ru_nivcsw);
}

// A run's figures and the process's CPU time and context switches per call (the engine and the
// server run in this process): on a shared machine it moves less than the wall-clock figures.
struct Run {
    Figures figures;
    double cpu_ms = 0;
    double switches = 0;
    double p90_ms = 0;
};

// Runs the calls from n threads for the run time; each thread walks the ids from its own
// offset.
template <class CallOnce>
Run run(std::chrono::duration<double> run_time, int threads, std::size_t id_count,
        CallOnce call_once) {
    std::vector<std::vector<double>> times(static_cast<std::size_t>(threads));
    const double cpu = process_cpu_seconds();
    const double switched = context_switches();
    Run r;
    r.figures = bench::run_for(threads, run_time, [&](int t) -> bench::CallOnce {
        auto state = std::make_shared<decltype(call_once.make_state())>(call_once.make_state());
        const std::size_t offset = static_cast<std::size_t>(t) * 997;
        std::vector<double>* mine = &times[static_cast<std::size_t>(t)];
        return [=](std::size_t i) {
            const auto before = Clock::now();
            const bool ok = call_once(*state, (offset + i) % id_count);
            mine->push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - before).count());
            return ok;
        };
    });
    const auto calls = static_cast<double>(std::max(1L, r.figures.calls));
    r.cpu_ms = (process_cpu_seconds() - cpu) * 1000 / calls;
    r.switches = (context_switches() - switched) / calls;
    std::vector<double> all;
    for (const auto& v : times) {
        all.insert(all.end(), v.begin(), v.end());
    }
    r.p90_ms = bench::quantile(std::move(all), 0.9);
    return r;
}

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--single") {
            o.single = true;
        } else if (arg == "--method" && has_value) {
            o.method = argv[++i];
        } else if (arg == "--only" && has_value) {
            o.only = argv[++i];
        } else if (arg == "--no-forced-writes") {
            o.forced_writes = false;
        } else if (arg == "--seconds" && has_value) {
            o.run_time = std::chrono::duration<double>(std::stod(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: bench_records [--method GetCatArticulos|GetCatClientes] "
                         "[--single] [--only server|direct] [--seconds N] "
                         "[--no-forced-writes]\n");
            std::exit(2);
        }
    }
    return o;
}

// The median time of a bare read-only transaction, started and rolled back: with forced writes
// the engine writes pages through at both ends, so on a busy disk this is most of a call.
double transaction_ms(db::Attachment& attachment) {
    db::TransactionOptions o;
    o.set_isolation(db::Isolation::ReadCommitted).set_read_only();
    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        const auto before = Clock::now();
        db::Transaction t(attachment, o);
        t.rollback();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    }
    return bench::quantile(std::move(times), 0.5);
}

void print_single(const char* what, const Run& r) {
    std::printf(
        "  %-24s %8.0f calls/s  median %.2f ms  p90 %.2f ms  cpu %.2f ms/call  %.1f "
        "switches/call\n",
        what, r.figures.per_second, r.figures.median_ms, r.p90_ms, r.cpu_ms, r.switches);
}

struct OverHttp {
    int port;
    std::string method;
    const std::vector<std::int32_t>* ids;
    std::unique_ptr<testkit::RestClient> make_state() const {
        return std::make_unique<testkit::RestClient>(port);
    }
    bool operator()(std::unique_ptr<testkit::RestClient>& c, std::size_t i) const {
        const auto r = c->post(method, {std::to_string((*ids)[i])});
        return r && r->status == 200;
    }
};

// A thread of its own that runs each job it is handed while the caller waits, as a server's
// worker runs a client's call: the in-process call plus one hand-over each way, the part of a
// call through any server that no front can save.
class HandOver {
  public:
    HandOver() : thread_([this] { serve(); }) {}
    ~HandOver() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    void run(std::function<void()> job) {
        std::unique_lock lock(mutex_);
        job_ = std::move(job);
        changed_.notify_all();
        changed_.wait(lock, [this] { return !job_; });
    }

  private:
    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return job_ || stop_; });
            if (stop_) {
                return;
            }
            lock.unlock();
            job_();
            lock.lock();
            job_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool stop_ = false;
    std::thread thread_;
};

struct InProcess {
    server::ServerContext* context;
    const server::MethodSpec* method;
    const std::vector<std::int32_t>* ids;
    bool handed_over = false;
    std::shared_ptr<HandOver> make_state() const {
        return handed_over ? std::make_shared<HandOver>() : nullptr;
    }
    bool operator()(const std::shared_ptr<HandOver>& hand_over, std::size_t i) const {
        std::vector<server::ParamValue> values(method->params.size());
        for (std::size_t p = 0; p < values.size(); ++p) {
            values[p].type = method->params[p].type;
        }
        values[0].integer = (*ids)[i];
        bool ok = false;
        auto call = [&] {
            ok = server::run_call(*context, *method, std::move(values)).status == 200;
        };
        if (hand_over) {
            hand_over->run(call);
        } else {
            call();
        }
        return ok;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse_options(argc, argv);
    const auto start = Clock::now();
    // The server with the limits the daemon runs with.
    testkit::ServerHarness server(
        {.tag = "bench-records", .demo = erp::DemoSize().set_articles(20000).set_customers(5000)});
    const std::vector<std::int32_t> articulos =
        testkit::int_column(server.db(), "SELECT ARTICULO_ID FROM ARTICULOS ORDER BY ARTICULO_ID");
    const std::vector<std::int32_t> clientes =
        testkit::int_column(server.db(), "SELECT CLIENTE_ID FROM CLIENTES ORDER BY CLIENTE_ID");
    server.db().detach();
    db::Attachment own = db::Attachment::attach(
        server.database().string(), db::AttachOptions().set_forced_writes(options.forced_writes));
    std::printf("demo company: %zu articles, %zu customers (%.1f s)\n", articulos.size(),
                clientes.size(), std::chrono::duration<double>(Clock::now() - start).count());

    long failures = 0;
    for (const auto& [name, ids] :
         {std::pair{"GetCatArticulos", &articulos}, std::pair{"GetCatClientes", &clientes}}) {
        if (!options.method.empty() && options.method != name) {
            continue;
        }
        const server::MethodSpec* spec = server::find_method("update" + std::string(name));
        const OverHttp http{server.port(), name, ids};
        const InProcess direct{&server.context(), spec, ids};
        const bool over_http = options.only != "direct";
        const bool in_process = options.only != "server";
        // Warms the attachments and the page cache.
        if (over_http) {
            run(kWarmUp, 4, ids->size(), http);
        } else {
            run(kWarmUp, 4, ids->size(), direct);
        }
        std::printf("%s\n", name);
        std::printf("  a bare transaction:       median %.2f ms\n", transaction_ms(own));
        std::optional<Run> one;
        std::optional<Run> in_process_one;
        if (over_http) {
            one = run(options.run_time, 1, ids->size(), http);
            print_single("server, 1 connection:", *one);
            failures += one->figures.failures;
        }
        std::optional<Run> handed_over_one;
        if (in_process) {
            in_process_one = run(options.run_time, 1, ids->size(), direct);
            print_single("direct, 1 thread:", *in_process_one);
            InProcess handed_over = direct;
            handed_over.handed_over = true;
            handed_over_one = run(options.run_time, 1, ids->size(), handed_over);
            print_single("direct, handed over:", *handed_over_one);
            failures += in_process_one->figures.failures + handed_over_one->figures.failures;
        }
        if (one && in_process_one) {
            std::printf("  ratio server/direct at 1: %.2f; to direct handed over: %.2f\n",
                        one->figures.per_second / in_process_one->figures.per_second,
                        one->figures.per_second / handed_over_one->figures.per_second);
        }
        if (!options.single) {
            const Figures many = run(options.run_time, 32, ids->size(), http).figures;
            const Figures in_process_eight = run(options.run_time, 8, ids->size(), direct).figures;
            const Figures in_process_many = run(options.run_time, 32, ids->size(), direct).figures;
            std::printf("  server, 32 connections:  %8.0f calls/s  median %.2f ms\n",
                        many.per_second, many.median_ms);
            std::printf("  direct, 8 threads:       %8.0f calls/s  median %.2f ms\n",
                        in_process_eight.per_second, in_process_eight.median_ms);
            std::printf("  direct, 32 threads:      %8.0f calls/s  median %.2f ms\n",
                        in_process_many.per_second, in_process_many.median_ms);
            std::printf("  ratio server/direct at 32: %.2f\n",
                        many.per_second / in_process_many.per_second);
            std::printf("  ratio server at 32/best direct: %.2f\n",
                        many.per_second /
                            std::max(in_process_eight.per_second, in_process_many.per_second));
            failures += many.failures + in_process_eight.failures + in_process_many.failures;
        }
    }
    if (failures > 0) {
        std::printf("failed calls: %ld\n", failures);
    }
    return 0;
}

// Calls per second of GetCatArticulos and GetCatClientes on a demo company (20,000 articles,
// 5,000 customers): through the server over loopback at 1 and 32 connections, and the same
// method bodies run in-process from 1, 8 and 32 threads over open attachments; the ratio of
// the server at 32 to in-process at 32 and to the best in-process figure, of the server at 1 to
// in-process at 1, the median time of a single call and the process's CPU time per call.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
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

constexpr auto kRun = std::chrono::seconds(3);

using Figures = bench::RunFigures;

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A run's figures and the process's CPU time per call (the engine and the server run in this
// process): on a shared machine it moves less than the wall-clock figures.
struct Run {
    Figures figures;
    double cpu_ms = 0;
};

// Runs the calls from n threads for the run time; each thread walks the ids from its own
// offset.
template <class CallOnce>
Run run(int threads, std::size_t id_count, CallOnce call_once) {
    const double cpu = process_cpu_seconds();
    Run r;
    r.figures = bench::run_for(threads, kRun, [&](int t) -> bench::CallOnce {
        auto state = std::make_shared<decltype(call_once.make_state())>(call_once.make_state());
        const std::size_t offset = static_cast<std::size_t>(t) * 997;
        return [=](std::size_t i) { return call_once(*state, (offset + i) % id_count); };
    });
    r.cpu_ms =
        (process_cpu_seconds() - cpu) * 1000 / static_cast<double>(std::max(1L, r.figures.calls));
    return r;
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

struct InProcess {
    server::ServerContext* context;
    const server::MethodSpec* method;
    const std::vector<std::int32_t>* ids;
    int make_state() const { return 0; }
    bool operator()(int&, std::size_t i) const {
        std::vector<server::ParamValue> values(method->params.size());
        for (std::size_t p = 0; p < values.size(); ++p) {
            values[p].type = method->params[p].type;
        }
        values[0].integer = (*ids)[i];
        return server::run_call(*context, *method, std::move(values)).status == 200;
    }
};

}  // namespace

int main() {
    const auto start = Clock::now();
    // The server with the limits the daemon runs with.
    testkit::ServerHarness server(
        {.tag = "bench-records", .demo = erp::DemoSize().set_articles(20000).set_customers(5000)});
    const std::vector<std::int32_t> articulos =
        testkit::int_column(server.db(), "SELECT ARTICULO_ID FROM ARTICULOS ORDER BY ARTICULO_ID");
    const std::vector<std::int32_t> clientes =
        testkit::int_column(server.db(), "SELECT CLIENTE_ID FROM CLIENTES ORDER BY CLIENTE_ID");
    server.db().detach();
    std::printf("demo company: %zu articles, %zu customers (%.1f s)\n", articulos.size(),
                clientes.size(), std::chrono::duration<double>(Clock::now() - start).count());

    for (const auto& [name, ids] :
         {std::pair{"GetCatArticulos", &articulos}, std::pair{"GetCatClientes", &clientes}}) {
        const server::MethodSpec* spec = server::find_method("update" + std::string(name));
        const OverHttp http{server.port(), name, ids};
        const InProcess direct{&server.context(), spec, ids};
        run(4, ids->size(), http);  // warm the attachments and the page cache
        const Run one_run = run(1, ids->size(), http);
        const Figures& one = one_run.figures;
        const Figures many = run(32, ids->size(), http).figures;
        const Run in_process_one_run = run(1, ids->size(), direct);
        const Figures& in_process_one = in_process_one_run.figures;
        const Figures in_process_eight = run(8, ids->size(), direct).figures;
        const Figures in_process = run(32, ids->size(), direct).figures;
        std::printf("%s\n", name);
        std::printf("  server, 1 connection:    %8.0f calls/s  median %.2f ms  cpu %.2f ms/call\n",
                    one.per_second, one.median_ms, one_run.cpu_ms);
        std::printf("  server, 32 connections:  %8.0f calls/s  median %.2f ms\n", many.per_second,
                    many.median_ms);
        std::printf("  direct, 1 thread:        %8.0f calls/s  median %.2f ms  cpu %.2f ms/call\n",
                    in_process_one.per_second, in_process_one.median_ms, in_process_one_run.cpu_ms);
        std::printf("  direct, 8 threads:       %8.0f calls/s  median %.2f ms\n",
                    in_process_eight.per_second, in_process_eight.median_ms);
        std::printf("  direct, 32 threads:      %8.0f calls/s  median %.2f ms\n",
                    in_process.per_second, in_process.median_ms);
        std::printf("  ratio server/direct at 32: %.2f\n", many.per_second / in_process.per_second);
        std::printf("  ratio server at 32/best direct: %.2f\n",
                    many.per_second / std::max(in_process_eight.per_second, in_process.per_second));
        std::printf("  ratio server/direct at 1: %.2f\n",
                    one.per_second / in_process_one.per_second);
        const long failures = one.failures + many.failures + in_process_one.failures +
                              in_process_eight.failures + in_process.failures;
        if (failures > 0) {
            std::printf("  failed calls: %ld\n", failures);
        }
    }
    return 0;
}

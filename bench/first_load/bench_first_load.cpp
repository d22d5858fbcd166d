// The client's first load of a large company over loopback, end to end (every catalogue's
// road, writes and commits into a fresh local database), against the server-side time of the
// same blocks: every request the load made, sent again back to back without writing anything,
// as bench_blocks times the server. Prints both, their ratio and the client's memory (the server
// runs as a process of its own, so the figures are the client's alone).
//
// bench_first_load [--articles N] [--customers N]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// The libcurl wire, keeping every request it sent.
class RecordingWire : public sync::Transport {
  public:
    sync::HttpReply post(const std::string& url, std::string_view body) override {
        {
            std::lock_guard lock(mutex_);
            sent_.emplace_back(url, std::string(body));
        }
        return curl_.post(url, body);
    }
    std::vector<std::pair<std::string, std::string>> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }

  private:
    sync::CurlTransport curl_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> sent_;
};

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
    }
    bool started = false;
    Clock::time_point last;
    std::vector<double> steps;
    void status(const std::string&) override {}
    void ActualizaMenuAgente(const std::string&, const std::string&) override {}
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

}  // namespace

int main(int argc, char** argv) {
    erp::DemoSize size;
    size.set_articles(50000).set_customers(10000);
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--articles") == 0) {
            size.set_articles(std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--customers") == 0) {
            size.set_customers(std::atoi(argv[i + 1]));
        }
    }
    try {
        auto t0 = Clock::now();
        testkit::ServerHarness company({.tag = "first-load", .demo = size});
        company.stop();
        std::printf("demo company: %d articles, %d customers, made in %.1f s; blocks of 500\n",
                    size.articles, size.customers, since(t0));
        testkit::ServerProcess server(company.folder());

        testkit::TempDatabase local = testkit::temp_local_database({.tag = "first-load"});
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
        const double rss_before = status_mb("VmRSS:");
        sync::SyncDriver driver(wire, local.attachment(), values, folder / "Conexion.ini",
                                folder / "Sincronizaciones.ini", quiet, quiet, quiet);
        sync::add_catalogue_roads(driver);
        MemorySampler memory;
        t0 = Clock::now();
        const sync::RunResult result = driver.SincronizarTodo(sync::Period::CargaInicial, "T");
        const double client_seconds = since(t0);
        memory.stop();
        if (result.outcome != sync::Outcome::Completed) {
            std::fprintf(stderr, "first load failed: %s\n",
                         quiet.messages.empty() ? "?" : quiet.messages.back().c_str());
            return 1;
        }
        const auto sent = wire.sent();

        // The same requests again, back to back, nothing written.
        sync::CurlTransport replay;
        t0 = Clock::now();
        std::size_t bytes = 0;
        for (const auto& [url, body] : sent) {
            bytes += replay.post(url, body).body.size();
        }
        const double server_seconds = since(t0);

        db::Transaction tr(local.attachment());
        auto count = [&](const char* sql) {
            db::Statement st(tr, sql);
            st.open();
            st.fetch();
            return st.get_int64(0).value_or(0);
        };
        std::printf(
            "local database: %lld articles, %lld customers, %lld consignees, %lld "
            "policies\n",
            static_cast<long long>(count("SELECT COUNT(*) FROM KXRUTA_ARTICULOS")),
            static_cast<long long>(count("SELECT COUNT(*) FROM KXRUTA_CLIENTES")),
            static_cast<long long>(count("SELECT COUNT(*) FROM KXRUTA_DIRS_CLIENTES")),
            static_cast<long long>(count("SELECT (SELECT COUNT(*) FROM KXRUTA_CLI_ARTS) + "
                                         "(SELECT COUNT(*) FROM KXRUTA_CLI_LINEA) + "
                                         "(SELECT COUNT(*) FROM KXRUTA_CLI_GRUPO) FROM "
                                         "RDB$DATABASE")));
        std::printf("requests: %zu, %.1f MB of replies\n", sent.size(),
                    static_cast<double>(bytes) / 1e6);
        std::printf("client first load, end to end: %.2f s\n", client_seconds);
        std::printf("server-side time of the same blocks: %.2f s\n", server_seconds);
        std::printf("ratio client / server: %.2f (goal <= 1.5)\n", client_seconds / server_seconds);
        std::printf("time between progress steps (s):");
        for (const double t : quiet.steps) {
            std::printf(" %.1f", t);
        }
        std::printf("\n");
        const std::vector<double> q = memory.quarters();
        std::printf(
            "client RSS: %.1f MB before; largest per quarter of the load %.1f / %.1f / "
            "%.1f / %.1f MB; peak RSS %.1f MB\n",
            rss_before, q[0], q[1], q[2], q[3], status_mb("VmHWM:"));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_first_load: %s\n", e.what());
        return 1;
    }
}

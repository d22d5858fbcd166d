// Handshake calls through the server with no load, then, on the same server, among slow and idle
// sockets while an office user holds one agent's row and that agent keeps uploading, then with
// the row still held while that agent sends 16 and 64 uploads at once: calls per second, median
// and p99 latency, unanswered calls, and the ratio of the medians.
//   bench_hostile [--quiet-seconds 8] [--load-seconds 25] [--burst-seconds 25] [--clients 4]
//                 [--slow 200] [--idle 1000] [--timeout 5]
// A call without a reply within --timeout seconds counts as unanswered; its time counts too.

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/common/handshake.h"
#include "bench/common/runner.h"
#include "bench/hostile/hostile_sockets.h"
#include "platform/db/db.h"
#include "platform/text/base64.h"
#include "platform/text/codepage.h"
#include "server/methods_uploads_common.h"
#include "sql/demo_data.h"
#include "testing/rest_client.h"
#include "testing/server.h"

using namespace velmor;

namespace {

using Clock = std::chrono::steady_clock;

// The handshakes are the second agent's; the first agent's row is the one held.
constexpr std::string_view kSerial = "DEMO-0002";
constexpr std::string_view kAgent = "A2";
constexpr std::string_view kHeldAgent = erp::kDemoAgentKey;

struct Options {
    double quiet_seconds = 8;
    double load_seconds = 25;
    double burst_seconds = 25;  // each phase of many uploads at once
    int clients = 4;
    int slow = 200;
    int idle = 1000;
    int timeout = 5;  // seconds a handshake waits for its reply
};

struct Phase {
    bench::RunFigures figures;
    long unanswered = 0;  // no reply within the time-out
    long wrong = 0;       // a reply, but not the handshake's
};

Phase handshakes(int port, const Options& o, double seconds) {
    std::atomic<long> unanswered{0}, wrong{0};
    const std::chrono::seconds timeout(o.timeout);
    Phase phase;
    phase.figures = bench::run_for(
        o.clients, std::chrono::duration<double>(seconds), [&](int) -> bench::CallOnce {
            auto client = std::make_shared<testkit::RestClient>(port, timeout, timeout);
            return [client, &unanswered, &wrong](std::size_t) {
                const auto reply = client->post(bench::kHandshakeMethod, {std::string(kSerial)});
                if (!reply) {
                    ++unanswered;
                    return false;
                }
                if (reply->status != 200 || !bench::is_handshake_of(reply->body, kAgent)) {
                    ++wrong;
                    return false;
                }
                return true;
            };
        });
    phase.unanswered = unanswered;
    phase.wrong = wrong;
    return phase;
}

// Rounds of uploads of the held agent over and over: each round sends `senders` uploads at
// once and ends when all are answered, each upload waiting for the row or refused.
class HeldAgentUploads {
  public:
    // An upload without a reply within `timeout` counts as unanswered.
    HeldAgentUploads(int port, std::chrono::seconds timeout, int senders = 1)
        : thread_([this, port, timeout, senders] { run(port, timeout, senders); }) {}
    ~HeldAgentUploads() { join(); }
    HeldAgentUploads(const HeldAgentUploads&) = delete;
    HeldAgentUploads& operator=(const HeldAgentUploads&) = delete;

    // Asks the loop to end after the round in progress.
    void request_stop() { stop_ = true; }
    // Waits for the loop to end.
    void join() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    long busy = 0;        // answered with the agent's busy text
    long other = 0;       // answered otherwise
    long unanswered = 0;  // no reply within the time-out
    long rounds = 0;
    double slowest_s = 0;

  private:
    struct Sent {
        std::optional<testkit::RestReply> reply;
        double took_s = 0;
    };

    void run(int port, std::chrono::seconds timeout, int senders) {
        const std::string visits = text::base64_encode("<Visitas></Visitas>");
        const std::string busy_text = server::uploads::agent_busy_message(kHeldAgent);
        std::vector<std::unique_ptr<testkit::RestClient>> clients;
        for (int i = 0; i < senders; ++i) {
            clients.push_back(std::make_unique<testkit::RestClient>(port, timeout));
        }
        std::vector<Sent> sent(clients.size());
        while (!stop_) {
            {
                std::vector<std::jthread> round;
                for (std::size_t i = 0; i < clients.size(); ++i) {
                    round.emplace_back([&, i] {
                        const auto start = Clock::now();
                        sent[i].reply =
                            clients[i]->post("Visitas", {visits, std::string(kHeldAgent)});
                        sent[i].took_s =
                            std::chrono::duration<double>(Clock::now() - start).count();
                    });
                }
            }
            ++rounds;
            for (const Sent& one : sent) {
                slowest_s = std::max(slowest_s, one.took_s);
                if (!one.reply) {
                    ++unanswered;
                } else if (one.reply->status == 200 &&
                           text::latin1_to_utf8(one.reply->body) == busy_text) {
                    ++busy;
                } else if (!stop_) {
                    ++other;
                }
            }
        }
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void print_phase(const char* name, const Phase& p) {
    std::printf("%-34s %9.0f %10.2f %9.2f %11ld %7ld %8ld\n", name, p.figures.per_second,
                p.figures.median_ms, p.figures.p99_ms, p.unanswered, p.wrong, p.figures.calls);
}

// Room for the hostile sockets on the client side and the server's in this same process.
void raise_open_files() {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
    ::getrlimit(RLIMIT_NOFILE, &r);
    std::printf("open files allowed: %llu\n", static_cast<unsigned long long>(r.rlim_cur));
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        const double value = std::atof(argv[i + 1]);
        if (option == "--quiet-seconds") {
            o.quiet_seconds = value;
        } else if (option == "--load-seconds") {
            o.load_seconds = value;
        } else if (option == "--burst-seconds") {
            o.burst_seconds = value;
        } else if (option == "--clients") {
            o.clients = static_cast<int>(value);
        } else if (option == "--slow") {
            o.slow = static_cast<int>(value);
        } else if (option == "--idle") {
            o.idle = static_cast<int>(value);
        } else if (option == "--timeout") {
            o.timeout = static_cast<int>(value);
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    raise_open_files();

    testkit::ServerHarness server({.tag = "bench-hostile", .demo = erp::DemoSize{}.set_agents(2)});
    server.db().detach();
    const int port = server.port();
    handshakes(port, {.clients = 1}, 0.3);  // warm the attachments

    const Phase quiet = handshakes(port, o, o.quiet_seconds);

    const auto opening = Clock::now();
    auto hostile = std::make_unique<bench::HostileSockets>(port, o.slow, o.idle);
    const bool all_open = hostile->wait_connected(std::chrono::seconds(10));
    const std::chrono::duration<double> opened_in = Clock::now() - opening;
    db::Attachment office = db::Attachment::attach(server.database().string());
    db::Transaction holder(office);
    holder.execute("UPDATE KXRUTA_AGENTES SET NOMBRE = NOMBRE WHERE CLAVE = '" +
                   std::string(kHeldAgent) + "'");
    // Its busy answer is due after the lock time-out, and any answer within the call's deadline.
    const auto deadline =
        std::chrono::duration_cast<std::chrono::seconds>(server.context().limits.deadline);
    HeldAgentUploads uploads(port, deadline + std::chrono::seconds(o.timeout));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the upload waits on the row

    const Phase loaded = handshakes(port, o, o.load_seconds);
    const bench::HostileCounts seen = hostile->counts();

    hostile.reset();
    uploads.join();  // its upload in progress ends at the lock time-out

    // The held agent's uploads many at once, a new round of them once all are answered.
    struct Burst {
        int senders = 0;
        Phase handshakes;
        long busy = 0, other = 0, unanswered = 0, rounds = 0;
        double slowest_s = 0;
    };
    std::vector<Burst> bursts;
    for (const int senders : {16, 64}) {
        HeldAgentUploads many(port, deadline + std::chrono::seconds(o.timeout), senders);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Burst b{.senders = senders, .handshakes = handshakes(port, o, o.burst_seconds)};
        many.join();
        b.busy = many.busy;
        b.other = many.other;
        b.unanswered = many.unanswered;
        b.rounds = many.rounds;
        b.slowest_s = many.slowest_s;
        bursts.push_back(b);
    }

    holder.rollback();
    server.stop();

    std::printf("handshakes (%s, agent %s) from %d clients; unanswered: no reply in %d s\n",
                std::string(bench::kHandshakeMethod).c_str(), std::string(kAgent).c_str(),
                o.clients, o.timeout);
    std::printf("%-34s %9s %10s %9s %11s %7s %8s\n", "", "calls/s", "median ms", "p99 ms",
                "unanswered", "failed", "calls");
    print_phase("no load", quiet);
    const std::string load_name =
        std::to_string(o.slow) + " slow, " + std::to_string(o.idle) + " idle, agent row held";
    print_phase(load_name.c_str(), loaded);
    const double ratio =
        quiet.figures.median_ms > 0 ? loaded.figures.median_ms / quiet.figures.median_ms : 0;
    std::printf(
        "ratio of the medians (loaded / no load): %.2f  (goal: at most 2, none unanswered)\n",
        ratio);
    std::printf("hostile sockets: %s connected in %.1f s; at the end %d slow and %d idle open\n",
                all_open ? "all" : "NOT all", opened_in.count(), seen.slow_open, seen.idle_open);
    std::printf(
        "closed by the server: %ld slow, %ld idle silent, %ld idle after a reply (%ld "
        "replies); connect failures: %ld\n",
        seen.slow_closes, seen.silent_closes, seen.answered_closes, seen.idle_replies,
        seen.connect_failures);
    std::printf(
        "held agent %s: uploads answered with the busy text: %ld, otherwise: %ld, "
        "unanswered: %ld; slowest %.1f s\n",
        std::string(kHeldAgent).c_str(), uploads.busy, uploads.other, uploads.unanswered,
        uploads.slowest_s);
    bool met = ratio <= 2 && loaded.unanswered == 0 && quiet.unanswered == 0;
    std::printf("\nagent row held, the held agent sending uploads at once (%.0f s each):\n",
                o.burst_seconds);
    for (const Burst& b : bursts) {
        const std::string name = std::to_string(b.senders) + " uploads at once";
        print_phase(name.c_str(), b.handshakes);
        const double r = quiet.figures.median_ms > 0
                             ? b.handshakes.figures.median_ms / quiet.figures.median_ms
                             : 0;
        std::printf(
            "  ratio of the medians %.2f; %ld rounds, uploads answered busy: %ld, otherwise: "
            "%ld, unanswered: %ld; slowest %.1f s\n",
            r, b.rounds, b.busy, b.other, b.unanswered, b.slowest_s);
        met = met && r <= 2 && b.handshakes.unanswered == 0;
    }
    std::printf("goal %s\n", met ? "met" : "missed");
    return 0;
}

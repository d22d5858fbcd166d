/*
 * Measures how a supplied piece of work performs when several threads repeat it for a set time.
 * Each thread builds its own work, then times its calls until the caller's thread raises a shared
 * stop flag; once all threads are joined, their timings are merged and reduced to a rate and two
 * quantiles.
 */
#include "bench/common/runner.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <vector>

namespace velmor::bench {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

double quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0;
    }
    // Adding 0.5 before the cast rounds to the nearest index: four values with q 0.5 give 3 * 0.5
    // + 0.5 = 2, the third smallest.
    const auto at = values.begin() +
                    static_cast<std::ptrdiff_t>(static_cast<double>(values.size() - 1) * q + 0.5);
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

RunFigures run_for(int threads, std::chrono::duration<double> time, const MakeWork& make_work) {
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0}, failures{0};
    // Sized before the threads start and not resized after, so each thread appends to its own
    // element without a lock.
    std::vector<std::vector<double>> times(static_cast<std::size_t>(threads));
    std::vector<std::thread> pool;
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            try {
                const CallOnce call_once = make_work(t);
                auto& mine = times[static_cast<std::size_t>(t)];
                for (std::size_t i = 0; !stop; ++i) {
                    const auto before = Clock::now();
                    // A failed call still counts in calls and its time still enters the quantiles.
                    if (!call_once(i)) {
                        ++failures;
                    }
                    mine.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - before).count());
                    ++calls;
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "benchmark call failed: %s\n", e.what());
                std::_Exit(1);
            }
        });
    }
    std::this_thread::sleep_for(time);
    stop = true;
    for (auto& th : pool) {
        th.join();
    }
    // Taken after the joins, so calls still running when stop was raised are covered by the time
    // they are divided by.
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    RunFigures f;
    f.calls = calls.load();
    f.failures = failures.load();
    f.per_second = static_cast<double>(f.calls) / elapsed.count();
    std::vector<double> all;
    for (const auto& v : times) {
        all.insert(all.end(), v.begin(), v.end());
    }
    f.median_ms = quantile(all, 0.5);
    f.p99_ms = quantile(all, 0.99);
    return f;
}

}  // namespace velmor::bench

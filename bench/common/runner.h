#pragma once
// Runs one call after another on concurrent threads for a set time and measures them.
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace velmor::bench {

struct RunFigures {
    long calls = 0;
    long failures = 0;
    double per_second = 0;  // calls over the measured time
    double median_ms = 0;   // of a single call
    double p99_ms = 0;      // 99 of 100 calls took no longer
};

// One thread's work: a call for the i-th time on this thread; false when the call failed.
using CallOnce = std::function<bool(std::size_t i)>;
// Makes the work of thread t (its own connection or attachment) on that thread.
using MakeWork = std::function<CallOnce(int t)>;

// The value below which the fraction q of the values lies (the nearest rank; 0 when empty).
double quantile(std::vector<double> values, double q);

// Runs the work on `threads` threads for `time`. An exception leaving a call ends the process
// with its message on stderr: a benchmark must not report figures of failing calls silently.
RunFigures run_for(int threads, std::chrono::duration<double> time, const MakeWork& make_work);

}  // namespace velmor::bench

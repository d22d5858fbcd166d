#pragma once
// CPU seconds (user + system) a process has used: figures that stay meaningful on a loaded
// machine, where wall-clock times do not.
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace velmor::bench {

// CPU seconds in the program's own code and in the kernel on its behalf.
struct CpuSeconds {
    double user = 0;
    double system = 0;
    double total() const { return user + system; }
};

// Of this process, every thread included.
inline CpuSeconds own_cpu() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {seconds(u.ru_utime), seconds(u.ru_stime)};
}

inline double own_cpu_seconds() {
    return own_cpu().total();
}

// Of a running process by its id, from /proc; 0 when it cannot be read.
inline CpuSeconds process_cpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    // The name in parentheses may hold spaces: the fields are counted after its ')'.
    std::size_t at = stat.rfind(')');
    if (at == std::string::npos) {
        return {};
    }
    // utime and stime are fields 14 and 15; the state after ')' is field 3.
    for (int field = 2; field < 14 && at != std::string::npos; ++field) {
        at = stat.find(' ', at + 1);
    }
    if (at == std::string::npos) {
        return {};
    }
    char* end = nullptr;
    const double utime = std::strtod(stat.c_str() + at + 1, &end);
    const double stime = std::strtod(end, nullptr);
    const auto tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return {utime / tick, stime / tick};
}

inline double process_cpu_seconds(pid_t pid) {
    return process_cpu(pid).total();
}

}  // namespace velmor::bench

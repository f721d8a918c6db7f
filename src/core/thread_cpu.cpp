/*
 * Reads the calling thread's CPU clock and keeps two process-wide atomic nanosecond totals,
 * indexed by HelperThread, which finishing helper threads add to and the benchmark figures read
 * back as seconds.
 */
#include "core/thread_cpu.h"

#include <time.h>

#include <atomic>

namespace kalvira {

namespace {
std::atomic<std::uint64_t> gHelperNanoseconds[2];
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void addHelperCpu(HelperThread thread, double seconds) {
    gHelperNanoseconds[static_cast<int>(thread)] += static_cast<std::uint64_t>(seconds * 1e9);
}

double helperCpuSeconds(HelperThread thread) {
    return static_cast<double>(gHelperNanoseconds[static_cast<int>(thread)].load()) * 1e-9;
}

}  // namespace kalvira

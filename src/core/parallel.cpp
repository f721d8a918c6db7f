#include "core/parallel.h"

#include <atomic>

namespace kalvira {

namespace {
std::atomic<int> configuredThreads{0};
}

void setThreadCount(int threads) { configuredThreads.store(std::max(0, threads)); }

int threadCount() {
    const int set = configuredThreads.load();
    if (set > 0) return set;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace kalvira

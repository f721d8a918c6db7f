#pragma once
// The threads of the commands that run on several threads (generation and the dependence test):
// one setting, and a parallel loop over independent items whose result does not depend on the
// number of threads (each item writes only its own outputs).
#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kalvira {

// Threads of the parallel commands: 0 (the default) means one per core. The command line's
// --threads, the window's additional options and the Python module set it before a command.
void setThreadCount(int threads);
// The threads a parallel step uses: the setting, or one per core (at least 1) for 0.
int threadCount();

// Runs fn(begin, end) over [0, n) in chunks on up to `threads` threads, on the calling thread alone
// when n < minParallel. Every index is handled exactly once; a thread that cannot be started
// leaves its chunk to the calling thread.
template <class Fn>
void parallelChunks(std::size_t n, std::size_t minParallel, Fn&& fn, int threads = threadCount()) {
    if (n == 0) return;
    std::size_t count = static_cast<std::size_t>(std::max(1, threads));
    if (n < minParallel || count <= 1 || n < 2) {
        fn(std::size_t(0), n);
        return;
    }
    count = std::min(count, n);
    const std::size_t chunk = (n + count - 1) / count;
    std::vector<std::thread> pool;
    std::vector<std::pair<std::size_t, std::size_t>> leftOver;
    pool.reserve(count);
    for (std::size_t t = 1; t < count; ++t) {
        const std::size_t b = t * chunk, e = std::min(n, b + chunk);
        if (b >= e) continue;
        try {
            pool.emplace_back([&fn, b, e]() { fn(b, e); });
        } catch (const std::system_error&) {
            leftOver.emplace_back(b, e);
        }
    }
    fn(std::size_t(0), std::min(n, chunk));
    for (const auto& [b, e] : leftOver) fn(b, e);
    for (std::thread& th : pool) th.join();
}

}  // namespace kalvira

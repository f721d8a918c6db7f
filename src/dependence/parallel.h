#pragma once
// A small parallel loop for work whose items are independent and whose result does not depend on
// the number of threads (each item writes only its own outputs).
#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace kalvira {

// Number of threads the dependence elimination may use: 0 (the default) means
// hardware_concurrency. Tests set it to compare runs on one and on several threads.
void setDependenceThreads(unsigned threads);
unsigned dependenceThreads();

// Runs fn(begin, end) over [0, n) in chunks on up to dependenceThreads() threads, on the calling
// thread alone when n < minParallel. Every index is handled exactly once; a thread that cannot be
// started leaves its chunk to the calling thread.
template <class Fn>
void parallelChunks(std::size_t n, std::size_t minParallel, Fn&& fn) {
    std::size_t threads = std::max(1u, dependenceThreads());
    if (n == 0) return;
    if (n < minParallel || threads <= 1 || n < 2) {
        fn(std::size_t(0), n);
        return;
    }
    threads = std::min(threads, n);
    const std::size_t chunk = (n + threads - 1) / threads;
    std::vector<std::thread> pool;
    std::vector<std::pair<std::size_t, std::size_t>> leftOver;
    pool.reserve(threads);
    for (std::size_t t = 1; t < threads; ++t) {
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

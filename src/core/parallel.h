#pragma once
// The threads of the commands that run on several threads (generation and the dependence test):
// one setting, one pool, and a parallel loop over independent items whose result does not depend
// on the number of threads (each item writes only its own outputs).
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>

namespace kalvira {

// Threads of the parallel commands: 0 (the default) means one per core. The command line's
// --threads, the window's additional options and the Python module set it before a command.
void setThreadCount(int threads);
// The threads a parallel step uses: the setting, or one per core (at least 1) for 0.
int threadCount();

// Runs job(0) .. job(count-1) on up to `threads` threads (the caller's included), on oneTBB:
// start() hands the items to the helper threads and returns at once, so that the caller can do
// other work meanwhile; finish() joins in and returns when every item is done (it rethrows what
// an item threw). With one thread, or one item, everything runs on the caller in finish().
class WorkerPool {
  public:
    explicit WorkerPool(int threads = threadCount());
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void start(std::size_t count, std::function<void(std::size_t)> job);
    void finish();

  private:
    struct Arena;
    int threads_;
    std::unique_ptr<Arena> arena_;
    std::function<void(std::size_t)> job_;
    std::size_t count_ = 0;
    bool running_ = false;  // handed to the helpers (finish waits for them)
};

// Runs fn(begin, end) over [0, n) in chunks on up to `threads` threads, on the calling thread alone
// when n < minParallel. Every index is handled exactly once, in one call of fn.
template <class Fn>
void parallelChunks(std::size_t n, std::size_t minParallel, Fn&& fn, int threads = threadCount()) {
    if (n == 0) return;
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(1, threads)), n);
    if (n < minParallel || count <= 1) {
        fn(std::size_t(0), n);
        return;
    }
    const std::size_t chunk = (n + count - 1) / count;
    WorkerPool pool(static_cast<int>(count));
    pool.start(count, [&fn, chunk, n](std::size_t t) {
        const std::size_t b = t * chunk, e = std::min(n, b + chunk);
        if (b < e) fn(b, e);
    });
    pool.finish();
}

namespace core {

// Runs job(0) .. job(count-1) on up to `threads` threads (the caller's included) and returns when
// every item is done; items are taken in any order, so each keeps its own result.
inline void parallelItems(std::size_t count, const std::function<void(std::size_t)>& job,
                          int threads = threadCount()) {
    WorkerPool pool(threads);
    pool.start(count, job);
    pool.finish();
}

}  // namespace core

}  // namespace kalvira

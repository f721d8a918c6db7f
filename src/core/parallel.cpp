/*
 * Runs the items of an indexed job either on a oneTBB arena or on the calling thread. start()
 * stores the job and the count and, when there is an arena and at least two items, hands one
 * parallel_for to the arena's task group and returns at once. finish() then waits for that group
 * inside the arena, or runs every item in order on the caller. The running tasks call job_, so
 * finish() must come before job_ is replaced or cleared; start() and the destructor both call it.
 */
#include "core/parallel.h"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <atomic>
#include <thread>

namespace kalvira {

namespace {
std::atomic<int> configuredThreads{0};
}

// Negative counts become 0, which threadCount() reads as one thread per core.
void setThreadCount(int threads) { configuredThreads.store(std::max(0, threads)); }

int threadCount() {
    const int set = configuredThreads.load();
    if (set > 0) return set;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

struct WorkerPool::Arena {
    explicit Arena(int threads) : arena(threads) {}
    oneapi::tbb::task_arena arena;
    oneapi::tbb::task_group group;
};

WorkerPool::WorkerPool(int threads) : threads_(std::max(1, threads)) {
    // With one thread no arena is made, so every job runs on the caller in finish().
    if (threads_ > 1) arena_ = std::make_unique<Arena>(threads_);
}

WorkerPool::~WorkerPool() {
    // Items still running use the job: wait for them (what they threw is of no use any more).
    try {
        finish();
    } catch (...) {
    }
}

void WorkerPool::start(std::size_t count, std::function<void(std::size_t)> job) {
    // The items of an earlier start() still call job_, so they are completed before job_ is
    // replaced.
    finish();
    job_ = std::move(job);
    count_ = count;
    // No arena, or 0 or 1 items: nothing is handed out and finish() runs them, for example job(0)
    // alone for a count of 1.
    if (!arena_ || count < 2) return;
    running_ = true;
    // The tasks are run, and later waited for, inside the same arena so that they use its threads
    // and its thread limit.
    arena_->arena.execute([this, count] {
        arena_->group.run([this, count] {
            oneapi::tbb::parallel_for(std::size_t{0}, count, [this](std::size_t i) { job_(i); });
        });
    });
}

void WorkerPool::finish() {
    // count_ is cleared first, so a second finish() runs nothing.
    const std::size_t count = count_;
    count_ = 0;
    if (running_) {
        running_ = false;
        arena_->arena.execute([this] { arena_->group.wait(); });
    } else {
        for (std::size_t i = 0; i < count; ++i) job_(i);
    }
    job_ = nullptr;
}

}  // namespace kalvira

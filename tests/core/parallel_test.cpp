// The one pool of the parallel steps: every item runs exactly once, whatever the thread count.
#include "core/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace kalvira {
namespace {

TEST(Parallel, ChunksCoverEveryIndexOnceForEveryThreadCount) {
    struct Case {
        std::size_t n, minParallel;
        int threads;
    };
    const Case cases[] = {{0, 1, 4},   {1, 1, 4},    {7, 1, 1},   {7, 1, 3},
                          {7, 100, 3}, {1000, 8, 2}, {1000, 8, 8}};
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> seen(c.n);
        std::atomic<int> calls{0};
        parallelChunks(
            c.n, c.minParallel,
            [&](std::size_t b, std::size_t e) {
                ASSERT_LT(b, e);
                ++calls;
                for (std::size_t i = b; i < e; ++i) ++seen[i];
            },
            c.threads);
        for (std::size_t i = 0; i < c.n; ++i)
            ASSERT_EQ(seen[i].load(), 1) << c.n << " " << c.threads << " " << i;
        // Below the threshold, or on one thread, one call does everything.
        if (c.n > 0 && (c.n < c.minParallel || c.threads == 1)) {
            EXPECT_EQ(calls.load(), 1);
        }
    }
}

TEST(Parallel, PoolRunsEveryItemOnceWhileTheCallerWorksAndCanBeReused) {
    for (int threads : {1, 2, 8}) {
        WorkerPool pool(threads);
        for (int round = 0; round < 3; ++round) {
            std::vector<std::atomic<int>> seen(500);
            pool.start(seen.size(), [&](std::size_t i) { ++seen[i]; });
            long callerWork = 0;  // the caller goes on meanwhile
            for (int k = 0; k < 1000; ++k) callerWork += k;
            pool.finish();
            EXPECT_EQ(callerWork, 499500);
            for (const auto& s : seen) ASSERT_EQ(s.load(), 1) << threads;
        }
        // An item that throws: finish() hands the exception on, and the pool stays usable.
        pool.start(20, [](std::size_t i) {
            if (i == 13) throw std::runtime_error("item 13");
        });
        EXPECT_THROW(pool.finish(), std::runtime_error);
        std::atomic<int> after{0};
        pool.start(4, [&](std::size_t) { ++after; });
        pool.finish();
        EXPECT_EQ(after.load(), 4);
    }
}

}  // namespace
}  // namespace kalvira

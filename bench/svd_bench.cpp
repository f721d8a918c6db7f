// svdcmp next to Eigen's SVDs on the same random matrices. svdcmp works in place, so each run
// copies the matrix first (outside the timed region); Eigen computes thin U and V like svdcmp.
#include <benchmark/benchmark.h>

#include <Eigen/SVD>
#include <random>
#include <vector>

#include "bench_support.h"
#include "core/progress_reporter.h"
#include "numerics/matrix.h"

namespace {

using kalvira::Matrix;

using kalvira::bench::SilentReporter;

// The seed depends only on the shape, so svdcmp and both Eigen solvers factor the same matrix. For
// example, 100 x 100 gives seed 100 * 7919 + 100 = 792000.
Eigen::MatrixXd randomMatrix(int m, int n) {
    std::mt19937_64 rng(static_cast<unsigned long>(m) * 7919u + static_cast<unsigned long>(n));
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Eigen::MatrixXd a(m, n);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) a(i, j) = dist(rng);
    return a;
}

// Matrix is indexed from 1 and Eigen from 0, so element (i, j) goes to dst[i + 1][j + 1]. dst must
// have at least as many rows and columns as src.
void copyInto(const Eigen::MatrixXd& src, Matrix& dst) {
    for (int i = 0; i < src.rows(); ++i)
        for (int j = 0; j < src.cols(); ++j) dst[i + 1][j + 1] = src(i, j);
}

// svdcmp overwrites `a`, so each iteration refills it from a0 while timing is paused. Only the
// decomposition itself is timed. `w` holds n + 1 doubles to match the 1-based indexing of `a`.
void BM_svdcmp(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const Eigen::MatrixXd a0 = randomMatrix(m, n);
    Matrix a(m, n), v(n, n);
    std::vector<double> w(n + 1);
    SilentReporter reporter;
    for (auto _ : state) {
        state.PauseTiming();
        copyInto(a0, a);
        state.ResumeTiming();
        const int result = kalvira::svdcmp(a.get(), m, n, w.data(), v.get(), 0, reporter);
        // DoNotOptimize keeps the result and the singular values alive, so the compiler cannot
        // drop the call as unused.
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(w.data());
    }
}

// Svd is an Eigen SVD class; its constructor does the whole decomposition. a0 is only read, so no
// copy is needed inside the loop.
template <typename Svd>
void BM_eigen(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const Eigen::MatrixXd a0 = randomMatrix(m, n);
    for (auto _ : state) {
        Svd svd(a0, Eigen::ComputeThinU | Eigen::ComputeThinV);
        benchmark::DoNotOptimize(svd.singularValues().data());
    }
}

// Each shape is rows x columns with at least as many rows as columns.
void shapes(benchmark::internal::Benchmark* b) {
    b->Args({100, 100})->Args({300, 200})->Args({1000, 300})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_svdcmp)->Apply(shapes);
// Name replaces the template argument with a short name in the report.
BENCHMARK(BM_eigen<Eigen::BDCSVD<Eigen::MatrixXd>>)->Name("BM_eigen_BDCSVD")->Apply(shapes);
BENCHMARK(BM_eigen<Eigen::JacobiSVD<Eigen::MatrixXd>>)->Name("BM_eigen_JacobiSVD")->Apply(shapes);

}  // namespace

BENCHMARK_MAIN();

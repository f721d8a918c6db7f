// Moments of a large image and invariant values on many moment tables.
#include <benchmark/benchmark.h>

#include <random>

#include "evaluation/invariant_values.h"
#include "evaluation/moments.h"

namespace kalvira {
namespace {

Field randomImage(int side) {
    Field f;
    f.shape = {side, side, 1};
    f.values.resize(static_cast<std::size_t>(side) * side);
    std::mt19937 g(1);
    for (double& v : f.values) v = static_cast<double>(g() % 256);
    return f;
}

// Moments up to order 10 of a side x side image with the given number of threads.
void BM_Moments(benchmark::State& state) {
    const Field f = randomImage(static_cast<int>(state.range(0)));
    MomentTable t;
    std::string error;
    for (auto _ : state) {
        computemoments(f, 10, true, static_cast<int>(state.range(1)), t, error);
        benchmark::DoNotOptimize(t.m.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_Moments)->Args({4096, 1})->Args({4096, 2})->Unit(benchmark::kMillisecond)->UseRealTime();

// 1000 invariants (products of 3 moments, 12 terms each: the size of affine invariants of weight 4
// to 6) on 10000 moment tables of order 6.
void BM_Evaluate(benchmark::State& state) {
    CompiledInvariants c;
    c.dims = 2;
    c.order = 6;
    c.termBegin.push_back(0);
    c.factorBegin.push_back(0);
    std::mt19937 g(2);
    for (int o = 0; o < 1000; ++o) {
        for (int t = 0; t < 12; ++t) {
            c.coef.push_back(static_cast<double>(static_cast<int>(g() % 7) - 3));
            for (int k = 0; k < 3; ++k) c.factor.push_back(static_cast<std::uint32_t>(g() % 49));
            c.factorBegin.push_back(static_cast<std::uint32_t>(c.factor.size()));
        }
        c.termBegin.push_back(static_cast<std::uint32_t>(c.coef.size()));
        c.degree.push_back(3);
        c.weight.push_back(6);
    }
    std::vector<double> tables(10000 * 49), values(1000);
    for (double& v : tables) v = std::uniform_real_distribution<double>(-1, 1)(g);
    std::string error;
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            evaluateinvariants(c, &tables[static_cast<std::size_t>(i) * 49], 1.0, false, values.data(),
                               error);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_Evaluate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kalvira

BENCHMARK_MAIN();

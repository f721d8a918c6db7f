// "Eliminate reducible" on generated sequences of 2D scalar invariants (rotation and affine, minimum
// moment order 2) up to 6 edges. The sequences are generated once into a temporary folder; every
// iteration reduces the invariant file of one edge count. The counters irreducible and tested are
// the command's statistics.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench_support.h"
#include "core/progress_reporter.h"
#include "generation/generation_driver.h"
#include "reducibility/reducibility_driver.h"

namespace {

using namespace kalvira;

using kalvira::bench::SilentReporter;

constexpr int kMaxEdges = 6;

GenerationParameters parameters(int transformation) {
    GenerationParameters p;
    p.transformation = static_cast<Transformation>(transformation);
    p.dimensionality = Dimensionality::Dim2D;
    p.minimumMomentOrder = 2;
    p.lowerRanksIncluded = 0;
    return p;
}

// Template of the sequence files of each edge count, generated on first use.
const std::string& sequence(int transformation, int edges) {
    static std::map<int, std::map<int, std::string>> templates;
    static const std::filesystem::path root = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("kalvira-reducibility-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        return dir;
    }();
    auto& seq = templates[transformation];
    if (seq.empty())
        seq = kalvira::bench::generateSequence(parameters(transformation), root.string(), kMaxEdges);
    return seq[edges];
}

void BM_EliminateReducible(benchmark::State& state) {
    const int transformation = static_cast<int>(state.range(0));
    const int edges = static_cast<int>(state.range(1));
    const ReducibilityFiles files = reducibilityfiles(sequence(transformation, edges));
    const GenerationParameters p = parameters(transformation);
    SilentReporter r;
    ReducibilityCounts counts;
    for (auto _ : state) {
        if (reduceinvariants(files, p, r, &counts) != 0) {
            state.SkipWithError("reduction failed");
            break;
        }
    }
    state.counters["irreducible"] = counts.irreducible;
    state.counters["tested"] = counts.tested;
    state.SetLabel(transformation == toInt(Transformation::Affine) ? "affine 2D scalar"
                                                                   : "rotation 2D scalar");
}

void edgeCounts(benchmark::internal::Benchmark* b) {
    for (int t : {toInt(Transformation::Rotation), toInt(Transformation::Affine)})
        for (int e = 1; e <= kMaxEdges; ++e) b->Args({t, e});
}

BENCHMARK(BM_EliminateReducible)->Apply(edgeCounts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

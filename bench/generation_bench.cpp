// Speed of the generation run: graphs examined and invariants written per second, with one
// thread and with more (the output is the same; only the expansion of admissible colourings runs
// in parallel).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench_support.h"
#include "core/generation_parameters.h"
#include "core/parallel.h"
#include "core/progress_reporter.h"
#include "generation/generation_driver.h"

namespace {

using namespace kalvira;

using kalvira::bench::SilentReporter;

// Only the transformation, dimensionality, edge count and contravariant rank are set; the
// covariant rank and every other field keep the defaults of GenerationParameters.
GenerationParameters parameters(Transformation transformation, Dimensionality dimensionality, int edges,
                                int contravariantRank) {
    GenerationParameters p;  // the window's defaults: minimum order 2, "also simultaneous"
    p.transformation = transformation;
    p.dimensionality = dimensionality;
    p.edgeCount = edges;
    p.inputContravariantRank = contravariantRank;
    return p;
}

// state.range(0) is the thread count (the Arg(1) and Arg(2) below). Every iteration runs the whole
// generation again into the same files, so each iteration does the same work.
void runGeneration(benchmark::State& state, const GenerationParameters& p) {
    setThreadCount(static_cast<int>(state.range(0)));
    std::random_device rd;
    // A random number in the folder name keeps runs that happen at the same time from writing into
    // each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("kalvira-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    const std::string t = (dir / "t").string();
    GenerationCounters counters;
    // These are sums over all iterations; kIsRate divides them by the elapsed time, which gives
    // graphs and invariants per second.
    double graphs = 0, written = 0;
    for (auto _ : state) {
        SilentReporter reporter;
        if (allgraphs(reporter, t + ".txt", t + "g.txt", t + "_statistics.txt", t + "_momval.txt", p, 1,
                      &counters) != 0)
            state.SkipWithError("generation failed");
        graphs += counters.graphs;
        written += counters.written;
    }
    state.counters["graphs/s"] = benchmark::Counter(graphs, benchmark::Counter::kIsRate);
    state.counters["written/s"] = benchmark::Counter(written, benchmark::Counter::kIsRate);
    // These come from the last iteration only; they match every other iteration's because each run
    // gives the same output.
    state.counters["graphs"] = counters.graphs;
    state.counters["written"] = counters.written;
    std::filesystem::remove_all(dir);
    // Sets the thread count back to 0 so the next benchmark does not keep this one's setting.
    setThreadCount(0);
}

void BM_Affine2DScalar6Edges(benchmark::State& state) {
    runGeneration(state, parameters(Transformation::Affine, Dimensionality::Dim2D, 6, 0));
}
void BM_Rotation3DScalar6Edges(benchmark::State& state) {
    runGeneration(state, parameters(Transformation::Rotation, Dimensionality::Dim3D, 6, 0));
}
void BM_Rotation2DVectorField4Edges(benchmark::State& state) {
    runGeneration(state, parameters(Transformation::Rotation, Dimensionality::Dim2D, 4, 1));
}

}  // namespace

// UseRealTime reports wall-clock time, which is what a second thread can shorten.
BENCHMARK(BM_Affine2DScalar6Edges)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotation3DScalar6Edges)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotation2DVectorField4Edges)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

// The walk through the graphs without free edges of a run, with and without passing over the
// subtrees that can have no admissible colouring: time, colourings walked (examined one by one) and
// colourings passed over (counted), per table and edge count. The sum of both is the run's
// "graphs" counter for these layers, whichever the setting.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/generation_parameters.h"
#include "generation/edge_colouring.h"
#include "generation/graph_enumeration.h"
#include "generation/graph_walk.h"

namespace {

using namespace kalvira;

GenerationParameters parameters(Transformation transformation, Dimensionality dimensionality, int edges) {
    GenerationParameters p;  // the window's defaults: minimum order 2, "also simultaneous"
    p.transformation = transformation;
    p.dimensionality = dimensionality;
    p.edgeCount = edges;
    return p;
}

// state.range(0): edges, range(1): 1 with skipping.
void walkLayer(benchmark::State& state, Transformation transformation, Dimensionality dimensionality) {
    const GenerationParameters p =
        parameters(transformation, dimensionality, static_cast<int>(state.range(0)));
    const bool skipping = state.range(1) != 0;
    const int w = edgeWidth(p), n = p.edgeCount;
    std::vector<std::int32_t> jm(static_cast<std::size_t>(n) * w), j(jm.size()), colours(jm.size());
    graphbounds(jm, n, w, p.transformation);
    const WalkRules rules(p);
    std::uint64_t walked = 0, skipped = 0;
    for (auto _ : state) {
        walked = skipped = 0;
        ChunkSkeleton skeleton(jm, n, w);
        int m = 0;
        std::vector<std::int32_t> a;
        for (bool first = true; skeleton.next(m, a); first = false) {
            ChunkWalk walk(rules, jm, m, a, first, skipping);
            while (walk.next(j, skipped) == 1) {
                if (firstcoloredge(j, colours, p) != 1) continue;
                do ++walked;
                while (nextcoloredge(j, colours, p) == 1);
            }
        }
    }
    state.counters["walked"] = static_cast<double>(walked);
    state.counters["skipped"] = static_cast<double>(skipped);
    state.counters["skipped_per_walked"] =
        walked > 0 ? static_cast<double>(skipped) / static_cast<double>(walked) : 0.0;
}

void affine2D(benchmark::State& state) { walkLayer(state, Transformation::Affine, Dimensionality::Dim2D); }
void affine3D(benchmark::State& state) { walkLayer(state, Transformation::Affine, Dimensionality::Dim3D); }

BENCHMARK(affine2D)->ArgsProduct({{8, 9, 10, 11, 12}, {1}})->Args({10, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(affine3D)->ArgsProduct({{5, 6, 7}, {1}})->Args({6, 0})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The walk through the graphs without free edges of a run, with and without passing over the
// subtrees that can have no admissible colouring: time, colourings walked (examined one by one) and
// colourings passed over (counted), per table and edge count. The sum of both is the run's
// "graphs" counter for these layers, whichever the setting. The tables with field ends also pass over
// the colourings that fail alike inside a walked graph (skipcolourings). `plainWalk` does the same
// for the plain path (every layer, free edges included), one colouring at a time as a run on one
// thread without checkpoints walks them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/generation_parameters.h"
#include "generation/admissibility.h"
#include "generation/edge_colouring.h"
#include "generation/enumeration.h"
#include "generation/graph_enumeration.h"
#include "generation/graph_walk.h"

namespace {

using namespace kalvira;

GenerationParameters parameters(Transformation transformation, Dimensionality dimensionality, int edges,
                                int contra, int co) {
    GenerationParameters p;  // the window's defaults: minimum order 2, "also simultaneous"
    p.transformation = transformation;
    p.dimensionality = dimensionality;
    p.edgeCount = edges;
    p.inputContravariantRank = contra;
    p.inputCovariantRank = co;
    return p;
}

// state.range(0): edges, range(1): 1 with skipping.
void walkLayer(benchmark::State& state, Transformation transformation, Dimensionality dimensionality,
               int contra = 0, int co = 0) {
    const GenerationParameters p =
        parameters(transformation, dimensionality, static_cast<int>(state.range(0)), contra, co);
    const bool skipping = state.range(1) != 0;
    const int w = edgeWidth(p), n = p.edgeCount;
    std::vector<std::int32_t> jm(static_cast<std::size_t>(n) * w), j(jm.size()), colours(jm.size());
    graphbounds(jm, n, w, p.transformation);
    const WalkRules rules(p);
    std::uint64_t walked = 0, skipped = 0, admissible = 0;
    for (auto _ : state) {
        walked = skipped = admissible = 0;
        ChunkSkeleton skeleton(jm, n, w);
        int m = 0;
        std::vector<std::int32_t> a;
        for (bool first = true; skeleton.next(m, a); first = false) {
            ChunkWalk walk(rules, jm, m, a, first, skipping);
            while (walk.next(j, skipped) == 1) {
                if (firstcoloredge(j, colours, p) != 1) continue;
                do {
                    ++walked;
                    if (contra + co == 0) continue;
                    int order = 0;
                    if (admissiblecolouring(j, colours, p, order) == 1)
                        ++admissible;
                    else if (skipping)
                        skipped += skipcolourings(j, colours, p);
                } while (nextcoloredge(j, colours, p) == 1);
            }
        }
    }
    state.counters["walked"] = static_cast<double>(walked);
    state.counters["skipped"] = static_cast<double>(skipped);
    state.counters["skipped_per_walked"] =
        walked > 0 ? static_cast<double>(skipped) / static_cast<double>(walked) : 0.0;
    if (contra + co > 0) {
        state.counters["admissible"] = static_cast<double>(admissible);
        state.counters["walked_per_admissible"] =
            admissible > 0 ? static_cast<double>(walked) / static_cast<double>(admissible) : 0.0;
    }
}

void affine2D(benchmark::State& state) { walkLayer(state, Transformation::Affine, Dimensionality::Dim2D); }
void affine3D(benchmark::State& state) { walkLayer(state, Transformation::Affine, Dimensionality::Dim3D); }

// Field ends: the colourings of the walked graphs are walked (and passed over) too.
void affine3DCovariant(benchmark::State& state) {
    walkLayer(state, Transformation::Affine, Dimensionality::Dim3D, 0, 1);
}
void affine3DMixed(benchmark::State& state) {
    walkLayer(state, Transformation::Affine, Dimensionality::Dim3D, 1, 1);
}
void affine2DVector(benchmark::State& state) {
    walkLayer(state, Transformation::Affine, Dimensionality::Dim2D, 1, 0);
}

// The plain path over every layer of a run with free edges. state.range(0): edges, range(1): 0 walks
// every graph and colouring, 1 passes over graphs only (in the layer without free edges), 2 passes
// over graphs and colourings (what a run does).
void plainWalk(benchmark::State& state, GenerationParameters p) {
    p.edgeCount = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    const WalkRules rules(p);
    std::uint64_t walked = 0, skipped = 0, admissible = 0;
    for (auto _ : state) {
        walked = skipped = admissible = 0;
        generation::detail::Enumeration enumeration(p, mode > 0 ? &rules : nullptr);
        Fault fault;
        if (enumeration.start(fault) < 0) break;
        do {
            ++walked;
            int order = 0;
            if (admissiblecolouring(enumeration.edges(), enumeration.colours(), p, order) == 1)
                ++admissible;
            else if (mode == 2)
                enumeration.passOverColourings();
            const int next = enumeration.advance(fault);
            skipped += enumeration.takeSkipped();
            if (next != 1) break;
        } while (true);
    }
    state.counters["walked"] = static_cast<double>(walked);
    state.counters["skipped"] = static_cast<double>(skipped);
    state.counters["admissible"] = static_cast<double>(admissible);
    state.counters["walked_per_admissible"] =
        admissible > 0 ? static_cast<double>(walked) / static_cast<double>(admissible) : 0.0;
}

GenerationParameters withResult(Dimensionality dimensionality, int contra, int co, int resultContra,
                                int resultCo, bool lower, int minimumOrder) {
    GenerationParameters p = parameters(Transformation::Affine, dimensionality, 0, contra, co);
    p.resultContravariantRank = resultContra;
    p.resultCovariantRank = resultCo;
    p.lowerRanksIncluded = lower;
    p.minimumMomentOrder = minimumOrder;
    return p;
}

// Affine 2D vector field, vector result (minimum order 0); affine 3D vector field, vector result
// (minimum order 1); affine 2D mixed field, result of rank (1, 1) and the lower ranks (minimum order 1).
void affine2DVectorResult(benchmark::State& state) {
    plainWalk(state, withResult(Dimensionality::Dim2D, 1, 0, 1, 0, false, 0));
}
void affine3DVectorResult(benchmark::State& state) {
    plainWalk(state, withResult(Dimensionality::Dim3D, 1, 0, 1, 0, false, 1));
}
void affine2DMixedLowerRanks(benchmark::State& state) {
    plainWalk(state, withResult(Dimensionality::Dim2D, 1, 1, 1, 1, true, 1));
}

BENCHMARK(affine2D)->ArgsProduct({{8, 9, 10, 11, 12}, {1}})->Args({10, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(affine3D)->ArgsProduct({{5, 6, 7}, {1}})->Args({6, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(affine3DCovariant)->ArgsProduct({{5}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(affine3DMixed)->ArgsProduct({{5}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(affine2DVector)->ArgsProduct({{8}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(affine2DVectorResult)->ArgsProduct({{8}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(affine3DVectorResult)->ArgsProduct({{6}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(affine2DMixedLowerRanks)
    ->ArgsProduct({{7}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

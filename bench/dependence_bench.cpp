// "Eliminate dependent" on generated sequences of 2D scalar invariants (rotation and affine, minimum
// moment order 2, all invariants of 1 up to N edges as "Add edge" accumulates them), N up to 6. The
// sequences are generated once into a temporary folder; every iteration runs the command on the
// invariant file of one edge count with the default options (5 tests, computed tolerances), the
// random generator restarted so that every iteration does the same work. The counters are the
// command's: records read, invariants tested (repeats dropped), distinct moments G and independent
// invariants.
//
// BM_EliminateDependent: derivatives computed. BM_EliminateDependentReadDerivatives: derivatives
// read from the file written beforehand. BM_Differentiate and BM_RankTests time the two stages.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench_support.h"
#include "core/progress_reporter.h"
#include "dependence/dependence_driver.h"
#include "dependence/derivatives.h"
#include "dependence/moment_list.h"
#include "dependence/program_random.h"
#include "dependence/rank_tests.h"
#include "formats/invariant_reader.h"
#include "generation/generation_driver.h"
#include "reducibility/reduction_list.h"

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
    p.dependentSource = DependentSource::All;
    return p;
}

const std::filesystem::path& root() {
    static const std::filesystem::path dir = [] {
        auto d =
            std::filesystem::temp_directory_path() / ("kalvira-dependence-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(root(), ec);
        });
        return d;
    }();
    return dir;
}

// Template of the sequence files of each edge count, generated on first use.
const std::string& sequence(int transformation, int edges) {
    static std::map<int, std::map<int, std::string>> templates;
    auto& seq = templates[transformation];
    if (seq.empty())
        seq = kalvira::bench::generateSequence(parameters(transformation), root().string(), kMaxEdges);
    return seq[edges];
}

void label(benchmark::State& state, int transformation, const DependenceCounts& c) {
    state.counters["records"] = c.records;
    state.counters["tested"] = c.tested;
    state.counters["G"] = c.moments;
    state.counters["independent"] = c.independent;
    state.SetLabel(transformation == toInt(Transformation::Affine) ? "affine 2D scalar"
                                                                   : "rotation 2D scalar");
}

void run(benchmark::State& state, DerivativesMode derivativesOnDisk) {
    const int transformation = static_cast<int>(state.range(0));
    const int edges = static_cast<int>(state.range(1));
    const DependenceFiles files = dependencefiles(sequence(transformation, edges), DependentSource::All);
    const GenerationParameters p = parameters(transformation);
    AdditionalOptions o;
    SilentReporter r;
    DependenceCounts counts;
    if (derivativesOnDisk == DerivativesMode::Read) {
        o.derivativesOnDisk = DerivativesMode::Write;
        resetProgramRandom();
        if (independentinvariants(files, p, o, r) != 0) {
            state.SkipWithError("no invariants to test");
            return;
        }
    }
    o.derivativesOnDisk = derivativesOnDisk;
    for (auto _ : state) {
        resetProgramRandom();
        if (independentinvariants(files, p, o, r, &counts) != 0) {
            state.SkipWithError("no invariants to test");
            break;
        }
    }
    label(state, transformation, counts);
}

void BM_EliminateDependent(benchmark::State& state) { run(state, DerivativesMode::None); }
void BM_EliminateDependentReadDerivatives(benchmark::State& state) { run(state, DerivativesMode::Read); }

// The invariants of one sequence file in the order of the file, with their component counts.
struct Loaded {
    std::vector<Invariant> f;
    std::vector<int> components;
    MomentList lmi;
};

Loaded load(int transformation, int edges) {
    Loaded l;
    formats::InvlcList list;
    ListExtremes ext;
    SilentReporter r;
    const std::string T = sequence(transformation, edges);
    readinvariantlist(T + ".txt", T + "g.txt", parameters(transformation), r, list, ext);
    for (formats::invlc& n : list) {
        l.f.push_back(n.inv);
        l.components.push_back(dependencecomponents(n.inv, n.hasGraph));
    }
    buildmomentlist(l.f, l.lmi, r);
    return l;
}

void BM_Differentiate(benchmark::State& state) {
    const int transformation = static_cast<int>(state.range(0));
    const Loaded l = load(transformation, static_cast<int>(state.range(1)));
    std::size_t derivatives = 0;
    for (auto _ : state) {
        derivatives = 0;
        for (std::size_t j = 0; j < l.f.size(); ++j) {
            auto d = differentiateall(l.f[j], l.lmi, l.components[j]);
            derivatives += d.size();
            benchmark::DoNotOptimize(d);
        }
    }
    state.counters["nonzero"] = static_cast<double>(derivatives);
    state.counters["G"] = l.lmi.G;
}

void BM_RankTests(benchmark::State& state) {
    const int transformation = static_cast<int>(state.range(0));
    const Loaded l = load(transformation, static_cast<int>(state.range(1)));
    if (l.lmi.G == 0) {
        state.SkipWithError("no invariants to test");
        return;
    }
    DerivativeTable dm;
    dm.reset(static_cast<int>(l.f.size()), l.lmi.G);
    for (std::size_t j = 0; j < l.f.size(); ++j)
        dm.rows[j] = differentiateall(l.f[j], l.lmi, l.components[j]);
    RankTestSetup s;
    s.dm = &dm;
    s.lmi = &l.lmi;
    s.v = static_cast<int>(l.f.size());
    s.components = l.components;
    s.tests = 5;
    SilentReporter r;
    RankTestResult result;
    for (auto _ : state) {
        resetProgramRandom();
        runranktests(s, result, r);
    }
    state.counters["tested"] = s.v;
    state.counters["G"] = l.lmi.G;
    state.counters["independent"] = result.rnks.empty() ? 0 : result.rnks[result.chosen];
}

void edgeCounts(benchmark::internal::Benchmark* b) {
    for (int t : {toInt(Transformation::Rotation), toInt(Transformation::Affine)})
        for (int e = 4; e <= kMaxEdges; ++e) b->Args({t, e});
}

BENCHMARK(BM_EliminateDependent)->Apply(edgeCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EliminateDependentReadDerivatives)->Apply(edgeCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Differentiate)->Apply(edgeCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RankTests)->Apply(edgeCounts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

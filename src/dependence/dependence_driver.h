#pragma once
// "Eliminate dependent": reads the invariants of the current sequence (all of them or the
// irreducible ones), orders them from simple to complex, and keeps those that are not polynomial
// functions of earlier ones, by the rank of their Jacobian with respect to the moments at random
// moment values. Writes the independent invariants, their graphs and their record numbers in the
// input file (labels), optionally the derivative file, and a statistics record.
#include <functional>
#include <string>
#include <vector>

#include "core/additional_options.h"
#include "core/generation_parameters.h"
#include "core/output_file.h"
#include "core/progress_reporter.h"
#include "dependence/derivatives.h"
#include "dependence/exact_rank_test.h"
#include "dependence/moment_list.h"
#include "dependence/rank_tests.h"
#include "generation/invariant.h"

namespace kalvira {

// The files of one run: the template followed by ".txt" and "g.txt" (or "irred.txt" and "girred.txt"
// from the irreducible invariants), "indep.txt", "gindep.txt", "deriv.txt", "labels.txt",
// "_statistics.txt" and "_momval.txt".
struct DependenceFiles {
    std::string invariants, graphs, independent, independentGraphs, derivatives, labels, statistics,
        momentValues;
};
DependenceFiles dependencefiles(const std::string& nameTemplate, DependentSource dependentSource);

// What a run found, for the caller's record.
struct DependenceCounts {
    int records = 0;      // records read from the invariant file (skipped and repeated ones included)
    int tested = 0;       // invariants kept and tested (v)
    int moments = 0;      // distinct moments (G)
    int independent = 0;  // invariants written (M)
    double toleranceSvd = 0.0, toleranceRref = 0.0;  // as the tests left them
    int numericRank = 0;  // rank of the chosen numeric test's matrix (row echelon form)
    int exactRank = -1;   // rank found by the exact test (-1: not run)
};

// The number of result components of an invariant, as the generation grouped its terms. When
// innerDim equals outerDim it is innerDim^(resultContraRank + resultCoRank). For a mixed
// dimensionality it depends on the kinds of the free ends (innerDim for a coordinate end, outerDim
// for a field end): the graph tells it when one was read; otherwise it is the one count
// innerDim^a * outerDim^(r-a) that splits the terms into components sorted as the generation leaves
// them (real terms strictly increasing by their factors, filler terms after them). Gives 0 when the
// count cannot be told or does not divide the terms.
int dependencecomponents(const Invariant& inv, bool graphRead);

// For tests: a function called before each invariant is differentiated (possibly on a worker
// thread, so it must be safe to call from several at once). One that throws std::bad_alloc makes
// that differentiation fail as a lack of memory would. Empty (the default) calls nothing.
using DifferentiationProbe = std::function<void(int invariant)>;

// The elimination on the given files with the parameters' dimensions, ranks, transformation,
// lower-ranks choice, homogeneity (the order) and makeMomentValues, and the options' number of
// tests, derivative choice, tolerances and rank test: the numeric tests always run and report; with
// RankTest::Exact the exact test then decides the independent invariants (a warning when its rank
// differs from the numeric one). Returns 0 after a normal end, -1 after a stop or a
// failure (message shown; the output files opened so far are left empty and no statistics are
// appended).
int independentinvariants(const DependenceFiles& files, const GenerationParameters& p,
                          const AdditionalOptions& o, ProgressReporter& r, DependenceCounts* counts = nullptr,
                          const DifferentiationProbe& probe = {});

// The steps of independentinvariants between reading and writing, each on values in memory.

// One invariant kept by the reading: its record number in the file and whether a graph was read.
struct KeptInvariant {
    int label = 0;
    Invariant inv;
    bool hasGraph = false;
};

// The header of the run's derivative file: innerDim, field ranks, result ranks.
inline RunHeader runheader(const GenerationParameters& p) {
    return {innerDim(p.dimensionality), p.inputContravariantRank, p.inputCovariantRank,
            p.resultContravariantRank, p.resultCovariantRank};
}

// Orders the invariants from simple to complex (stable: equal invariants keep their file order).
void sortforelimination(std::vector<KeptInvariant>& f, const GenerationParameters& p);

// Validation: every invariant must have the run's dimensions and field ranks and split into whole
// components (their counts go to `components`). Returns 0, or -1 after a message naming the
// invariant of `file`.
int eliminationcomponents(const std::vector<KeptInvariant>& f, const GenerationParameters& p,
                          const std::string& file, ProgressReporter& r, std::vector<int>& components);

// The distinct moments of the invariants. Returns 0, or -1 after a message (also when there is no
// moment to test).
int eliminationmoments(const std::vector<KeptInvariant>& f, const std::string& file, MomentList& lmi,
                       ProgressReporter& r);

// The derivatives by every moment: read from derivativesFile (o.derivativesOnDisk 2) or computed,
// and then written to `deriv` (opened here) when o.derivativesOnDisk is 1; `probe` is called before
// each differentiation. Returns 0, or -1.
int eliminationderivatives(const std::vector<KeptInvariant>& f, const std::vector<int>& components,
                           const MomentList& lmi, const GenerationParameters& p, const AdditionalOptions& o,
                           const std::string& derivativesFile, ReplacingFile& deriv, DerivativeTable& dm,
                           ProgressReporter& r, const DifferentiationProbe& probe = {});

// The rank tests: the numeric ones always (they report), then with RankTest::Exact the exact one,
// which decides. `chosen` receives the positions (1-based, in f) of the independent invariants.
int independentpositions(const std::vector<KeptInvariant>& f, const std::vector<int>& components,
                         const MomentList& lmi, const DerivativeTable& dm, const GenerationParameters& p,
                         const AdditionalOptions& o, const std::string& momentValuesFile, ProgressReporter& r,
                         RankTestResult& result, ExactRankResult& exact, std::vector<int>& chosen);

// The command: builds the file names with makefilenames, writes the new template into
// p.nameTemplate and runs independentinvariants.
CommandStatus eliminatedependent(GenerationParameters& p, std::string& lastSequenceName,
                                 const AdditionalOptions& o, ProgressReporter& r);

}  // namespace kalvira

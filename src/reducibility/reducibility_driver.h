#pragma once
// "Eliminate reducible": reads the invariants of the current sequence, removes the products of
// other invariants and the linear combinations of products and other invariants of the same kind,
// and writes the irreducible invariants and their graphs beside the input, with a statistics record.
#include <cstdio>
#include <string>
#include <vector>

#include "core/additional_options.h"
#include "core/generation_parameters.h"
#include "core/progress_reporter.h"
#include "reducibility/linear_dependence.h"
#include "reducibility/reduction_list.h"

namespace kalvira {

// The files of one run: the template followed by ".txt", "g.txt", "irred.txt", "girred.txt" and
// "_statistics.txt".
struct ReducibilityFiles {
    std::string invariants, graphs, irreducible, irreducibleGraphs, statistics;
};
ReducibilityFiles reducibilityfiles(const std::string& nameTemplate);

struct ReducibilityCounts {
    int tested = 0;       // invariants read, repeats included
    int irreducible = 0;  // invariants chosen by the writer, whatever their result ranks
};

// The elimination on the given files with the parameters' dimensions, ranks, transformation,
// homogeneity and non-complete choice. Returns 0 after a normal end, -1 after a stop or a failure
// (message shown; the output files opened so far are left empty and no statistics are appended).
// rankTest chooses the linear-dependence test (RankTest::Exact or RankTest::Numeric).
int reduceinvariants(const ReducibilityFiles& files, const GenerationParameters& p, ProgressReporter& r,
                     ReducibilityCounts* counts = nullptr, RankTest rankTest = RankTest::Exact);

// The steps of reduceinvariants between opening and closing the files, each on values in memory.

// Reads the invariant list (and its graphs) and, when non-complete sets are eliminated, marks them.
// Returns 0, or -1 after a message.
int readreductionlist(const ReducibilityFiles& files, const GenerationParameters& p, ProgressReporter& r,
                      formats::InvlcList& list, ListExtremes& ext);

// The positions in `list` of the irreducible invariants in the order they are written: neither a
// product, nor dependent in their class (prfl from lineardependencetest), nor marked; ordered by
// compareinvariants with the parameters' homogeneity (equal ones keep their list order).
std::vector<int> irreducibleorder(const formats::InvlcList& list, const std::vector<ClassRecord>& prfl,
                                  const GenerationParameters& p);

// Writes the invariants of `order` whose result ranks are the parameters' to out, with their graphs
// to gout when it is given, and marks every one of them; a progress line per entry of the list.
// Returns how many were chosen (written or not).
int writeirreducible(formats::InvlcList& list, const std::vector<int>& order, const GenerationParameters& p,
                     std::FILE* out, std::FILE* gout, ProgressReporter& r);

// The command (a CommandDriver, run by runcommand): builds the file names, writes the new template
// into p.nameTemplate and runs reduceinvariants with the rank test of the additional options.
CommandStatus eliminatereducible(GenerationParameters& p, std::string& lastSequenceName,
                                 const AdditionalOptions& o, ProgressReporter& r);

}  // namespace kalvira

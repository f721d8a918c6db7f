#pragma once
// "Eliminate reducible": reads the invariants of the current sequence, removes the products of
// other invariants and the linear combinations of products and other invariants of the same kind,
// and writes the irreducible invariants and their graphs beside the input, with a statistics record.
#include <string>

#include "core/additional_options.h"
#include "core/generation_parameters.h"
#include "core/progress_reporter.h"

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
// rankTest chooses the linear-dependence test (RankTestExact or RankTestNumeric).
int reduceinvariants(const ReducibilityFiles& files, const GenerationParameters& p, ProgressReporter& r,
                     ReducibilityCounts* counts = nullptr, int rankTest = RankTestExact);

// The command (a CommandDriver, run by runcommand): builds the file names, writes the new template
// into p.nameTemplate and runs reduceinvariants with the rank test of the additional options.
CommandStatus eliminatereducible(GenerationParameters& p, std::string& lastSequenceName,
                                 const AdditionalOptions& o, ProgressReporter& r);

}  // namespace kalvira

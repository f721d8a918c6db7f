#pragma once
// The generation run ("Start new sequence", "Add edge"): every graph, every colouring, admissible
// ones expanded, zeros and repeats dropped, the rest appended to the invariant and graph files.
#include <cstdint>
#include <string>

#include "core/additional_options.h"
#include "core/generation_parameters.h"
#include "core/progress_reporter.h"

namespace kalvira {

struct GenerationCounters {
    std::uint32_t graphs = 0, zeros = 0, identical = 0, written = 0;
};

// One generation run. newSequence 1 deletes the invariant, graph and statistics files first.
// Returns 0 after a normal end, -1 after a stop or a failure. counters (optional) receives the
// four counters.
int allgraphs(ProgressReporter& reporter, const std::string& invariantFile, const std::string& graphFile,
              const std::string& statisticsFile, const std::string& momentValuesFile,
              const GenerationParameters& p, int newSequence, GenerationCounters* counters = nullptr);

// "Start new sequence" (a CommandDriver, run by runcommand): validates, builds the names, creates the
// folder, writes the new template into p.nameTemplate and runs the generation.
CommandStatus startnewsequence(GenerationParameters& p, std::string& lastSequenceName,
                               const AdditionalOptions& o, ProgressReporter& reporter);

// "Add edge": copies the files of p.edgeCount edges to the names of p.edgeCount + 1, raises
// p.edgeCount, writes the new template and appends the invariants with one edge more.
CommandStatus addedge(GenerationParameters& p, std::string& lastSequenceName, const AdditionalOptions& o,
                      ProgressReporter& reporter);

}  // namespace kalvira

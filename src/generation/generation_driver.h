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

// One generation run. newSequence 1 starts the invariant, graph and statistics files anew, 0 adds
// to what they hold. The files are written under temporary names and replace the old ones only at
// the normal end; a stopped or failed run leaves them as they were and keeps its records under the
// partial names (SequenceFiles::partialName). Returns 0 after a normal end, -1 after a stop or a
// failure. counters (optional) receives the four counters.
int allgraphs(ProgressReporter& reporter, const std::string& invariantFile, const std::string& graphFile,
              const std::string& statisticsFile, const std::string& momentValuesFile,
              const GenerationParameters& p, int newSequence, GenerationCounters* counters = nullptr);

// "Start new sequence" (a CommandDriver, run by runcommand): validates, builds the names, creates the
// folder, writes the new template into p.nameTemplate and runs the generation.
CommandStatus startnewsequence(GenerationParameters& p, std::string& lastSequenceName,
                               const AdditionalOptions& o, ProgressReporter& reporter);

// "Add edge": the files of p.edgeCount + 1 edges are those of p.edgeCount edges followed by the
// invariants with one edge more; raises p.edgeCount and writes the new template.
CommandStatus addedge(GenerationParameters& p, std::string& lastSequenceName, const AdditionalOptions& o,
                      ProgressReporter& reporter);

}  // namespace kalvira

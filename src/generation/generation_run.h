#pragma once
// One generation run on open outputs: the walk, the identity test and the records in enumeration
// order, the checkpoints, then the moment-values template and the statistics. The commands
// (generation_driver.cpp) open the outputs and hand them here.
#include <string>

#include "core/output_file.h"
#include "core/progress_reporter.h"
#include "generation/checkpoint.h"
#include "generation/generation_driver.h"

namespace kalvira::generation::detail {

// The caption of the run's messages.
constexpr const char* kRunCaption = "Error in generation of invariants";

// The files of one generation run. Each is written to a temporary file beside its name, which
// starts with what the run continues (Add edge: the files of the sequence so far) and gets the
// name only at the normal end, all together, the statistics file last (its record says that the
// generation finished). A stopped or failed run keeps its invariant and graph records under the
// partial names (SequenceFiles::partialName); the complete files stay as they were.
struct GenerationOutputs {
    GenerationOutputs(const std::string& invariantFile, const std::string& graphFile,
                      const std::string& statisticsFile, std::string momentValuesFile);

    ReplacingFile invariants, graphs, statistics;  // statistics not open: none is written
    std::string momentValues;

    // What a run that did not finish leaves: its records under the partial names, nothing else.
    void keepPartial();
    void discard();
};

// The run on outputs whose temporary files are open (the statistics file may be not), from its start
// or (resume given) from a checkpoint whose records the temporary files already hold. Returns 0
// after a normal end, -1 after a stop or a failure (shown); countersOut (optional) gets the counters.
int rungeneration(ProgressReporter& reporter, GenerationOutputs& outputs, const GenerationParameters& p,
                  GenerationCounters* countersOut, const Checkpoint* resume = nullptr);

}  // namespace kalvira::generation::detail

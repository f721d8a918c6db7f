#pragma once
// The whole chain of commands in one run, for the command line's `pipeline`, Python's
// kalvira.pipeline and kalvira.invariant_set: generate with one edge, add edges up to the wanted
// count, eliminate reducible and dependent invariants, then (optionally) the LaTeX document, the
// pictures and the PDF.
#include <functional>
#include <string>
#include <vector>

#include "core/additional_options.h"
#include "core/generation_parameters.h"
#include "core/progress_reporter.h"

namespace kalvira {

struct PipelineStage {
    std::string title;  // "generate with 1 edge", "add edge 2", ..., "draw graphs"
    std::function<CommandStatus()> run;
};

// How far the chain goes.
struct PipelineSteps {
    int lastSource = 2;    // 0: stop after the generation, 1: after "reduce", 2: after "independent"
    bool document = true;  // the LaTeX document and the pictures of p.latexSource
    bool pdf = false;      // and the PDF of the document
};

// The stages for p.edgeCount edges; they run on p, lastSequenceName, o and r, which must outlive
// them. p.edgeCount is set to the first stage's count here; each stage moves it on.
std::vector<PipelineStage> pipelinestages(GenerationParameters& p, std::string& lastSequenceName,
                                          const AdditionalOptions& o, ProgressReporter& r,
                                          const PipelineSteps& steps = PipelineSteps());

}  // namespace kalvira

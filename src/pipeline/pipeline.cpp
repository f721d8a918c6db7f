/*
 * Builds the ordered, titled stages of one pipeline run. Each stage is a closure over the caller's
 * parameters, sequence name, options and reporter, and the caller runs the stages in order.
 */
#include "pipeline/pipeline.h"

#include <algorithm>

#include "dependence/dependence_driver.h"
#include "generation/generation_driver.h"
#include "output/output_commands.h"
#include "reducibility/reducibility_driver.h"

namespace kalvira {

std::vector<PipelineStage> pipelinestages(GenerationParameters& p, std::string& lastSequenceName,
                                          const AdditionalOptions& o, ProgressReporter& r,
                                          const PipelineSteps& steps) {
    const int edges = p.edgeCount;
    std::vector<PipelineStage> stages;
    // For example, 4 edges give "generate with 1 edge" and then "add edge 2" to "add edge 4"; 0
    // edges keep edgeCount 0, give the title "generate with 0 edges" and add no further edge
    // stages.
    p.edgeCount = std::min(edges, 1);
    // The closures hold references, so each call sees p as the earlier stages left it.
    stages.push_back(
        {"generate with " + std::to_string(p.edgeCount) + (p.edgeCount == 1 ? " edge" : " edges"),
         [&] { return startnewsequence(p, lastSequenceName, o, r); }});
    for (int n = 1; n < edges; ++n)
        stages.push_back(
            {"add edge " + std::to_string(n + 1), [&] { return addedge(p, lastSequenceName, o, r); }});
    // A lastSource of 0 stops after the generation and the added edges.
    if (steps.lastSource >= 1)
        stages.push_back(
            {"eliminate reducible", [&] { return eliminatereducible(p, lastSequenceName, o, r); }});
    if (steps.lastSource >= 2)
        stages.push_back(
            {"eliminate dependent", [&] { return eliminatedependent(p, lastSequenceName, o, r); }});
    if (steps.document) {
        stages.push_back({"create LaTeX", [&] { return createlatex(p, lastSequenceName, o, r); }});
        stages.push_back({"draw graphs", [&] { return drawgraphs(p, lastSequenceName, o, r); }});
        // The PDF stage exists only together with the document stages.
        if (steps.pdf) stages.push_back({"compile PDF", [&] { return compiledocument(p, r); }});
    }
    return stages;
}

}  // namespace kalvira

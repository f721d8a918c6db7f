#pragma once
// The "Create Latex" and "Draw graphs" commands: build the file names from the template, write
// the new template back, choose the input by latexSource and run the writer.
#include <string>

#include "core/additional_options.h"
#include "core/generation_parameters.h"
#include "core/progress_reporter.h"

namespace kalvira {

// "Create Latex": reads T + ".txt"/"irred.txt"/"indep.txt" and the matching graph file (latexSource
// 0, 1, 2) and writes T + ".tex"/"irred.tex"/"indep.tex". Uses o.charactersInLine and o.linesInPage.
CommandStatus createlatex(GenerationParameters& p, std::string& lastSequenceName, const AdditionalOptions& o,
                          ProgressReporter& reporter);

// "Draw graphs": reads T + "g.txt"/"girred.txt"/"gindep.txt" and writes one picture per graph into
// the folder T + "/", named graph_all1.eps, graph_irred1.eps or graph_indep1.eps and so on. Uses
// the drawing options of o (sizes, radius, distance, thickness, border, node numbers, colours).
CommandStatus drawgraphs(GenerationParameters& p, std::string& lastSequenceName, const AdditionalOptions& o,
                         ProgressReporter& reporter);

// The PDF of the document that "Create Latex" wrote for p.nameTemplate (already built by
// createlatex) and p.latexSource: compilepdf in a temporary folder, only the PDF left beside the
// document. Done also when TeX is missing (a warning says what to install); Failed when the
// document is missing or does not compile; Cancelled after a stop.
CommandStatus compiledocument(const GenerationParameters& p, ProgressReporter& reporter);

}  // namespace kalvira
